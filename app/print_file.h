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
// as a private file (mode 0600, never through a planted link) named
// "lumra-print-XXXXXX.html" in `fallback_dir`.  One window reuses one such
// page, whose path it keeps in *fallback_page (empty before its first
// print), so that prints do not pile up: the page is rewritten while it is
// still a private regular file of this user with no other name, else (and
// without `fallback_page`) a fresh one is created exclusively and kept.
// *path gets the file's path in every case where one was chosen.
PrintWrite write_print_page(const std::string& html, const std::string& pref_dir,
                            const std::string& fallback_dir, std::string* path,
                            std::string* fallback_page = nullptr);

}  // namespace lumra
