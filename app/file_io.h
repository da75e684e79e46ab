// Reading a document's raw bytes and replacing a document's file safely.
#pragma once

#include <string>

namespace lumra {

// Reads the whole file as raw bytes.  False (with errno's text in *error)
// when it cannot be opened or a read fails; *out is then left empty.
bool read_file_bytes(const std::string& path, std::string* out, std::string* error);

// Replaces the file at `path` with `bytes` so that a failure at any point
// leaves the old contents whole: the bytes go to a fresh file in the same
// directory, which is flushed, synced and renamed over the old one.  A
// symbolic link is followed and its target replaced; the old file's
// permission bits are kept (a new file gets 0666 less the umask).  False,
// with a reason in *error, when anything fails; the temporary file is then
// removed.
// Writes every byte to fd, retrying short writes and EINTR.
bool write_all(int fd, const std::string& bytes);

bool write_file_atomically(const std::string& path, const std::string& bytes,
                           std::string* error);

}  // namespace lumra
