// Where the printable page is written before the browser opens it.
#pragma once

#include <string>

namespace lumra {

enum class PrintWrite {
    Written,
    OpenFailed,   // the file could not be created or opened
    WriteFailed,  // a write, or closing the file, failed
};

// Writes `html` as "print.html" in `pref_dir` (a directory path ending in a
// separator, replacing an earlier page there), or, when `pref_dir` is empty,
// as a fresh private file (mode 0600, created exclusively, never through a
// planted link) named "lumra-print-XXXXXX.html" in `fallback_dir`.  *path
// gets the file's path in every case where one was chosen.
PrintWrite write_print_page(const std::string& html, const std::string& pref_dir,
                            const std::string& fallback_dir, std::string* path);

}  // namespace lumra
