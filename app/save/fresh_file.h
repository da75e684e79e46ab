// Fresh files named by a prefix and a random suffix, such as a save's
// temporary and its backup, and the leftovers that interrupted saves leave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumra {

// The number of random letters or digits that follow a fresh file's prefix.
inline constexpr size_t kFreshSuffixLength = 6;

// Creates a new file named `prefix` and kFreshSuffixLength random letters or
// digits in the folder `dir` (O_EXCL, mode 0600, opened for reading and
// writing) and holds it locked while it stays open, so that remove_leftovers leaves it alone.
// The descriptor, with the name in *name; -1 with errno set when none can be
// made.
int make_fresh_file(int dir, const std::string& prefix, std::string* name);

// The names in the folder `dir` of the effective user's regular files named
// as make_fresh_file names them for `prefix`.
std::vector<std::string> fresh_names(int dir, const std::string& prefix);

// Removes from the folder `dir` the effective user's regular files with such
// names, except those that a save in progress holds locked.
void remove_leftovers(int dir, const std::string& prefix);

// A short hash of `text` (FNV-1a), for names that stand for a longer text.
uint32_t name_hash(const std::string& text);

}  // namespace lumra
