// Reading a whole document file into memory, refusing what is not one.
#pragma once

#include <cstdint>
#include <string>

namespace lumra {

// The largest file read whole: beyond it the text and the structures built
// from it would not fit in the memory of an ordinary machine.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

// Reads the regular file at `path` as raw bytes into *out.  Anything else
// (a directory, a FIFO, a device, a socket) is refused without waiting on it,
// and so is a file of more than kMaxFileBytes.  False, with *out empty and a
// reason in *error, when the file is refused or cannot be opened or read.
bool read_regular_file(const std::string& path, std::string* out, std::string* error);

}  // namespace lumra
