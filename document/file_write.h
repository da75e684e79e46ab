// Writing a whole text to a file descriptor.
#pragma once

#include <string_view>

namespace lumra {

// Writes every byte of `bytes` to fd, going on after short writes and after
// a signal interrupts a write (EINTR).  False, with errno set, when a write
// fails or writes nothing (EIO).  Nothing to write is no failure.
bool write_all(int fd, std::string_view bytes);

}  // namespace lumra
