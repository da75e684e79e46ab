// Deterministic pseudo-random Markdown that mixes every construct the parser
// builds blocks from, for checks that must hold on many varied inputs.
#pragma once

#include <cstdint>
#include <string>

namespace lumra::test {

// A document of about `pieces` block-level pieces; the same seed gives the
// same text everywhere.
std::string random_markdown(uint32_t seed, int pieces);

// The 64-bit FNV-1a hash of text.
uint64_t fnv1a(const std::string& text);

}  // namespace lumra::test
