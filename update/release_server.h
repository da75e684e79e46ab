// Internals shared by the update checker's source files and its tests: the
// update commands against an explicit release server origin (the public
// functions of update/update.h pass the origin configured at build time;
// only the tests pass another one), and the checks on outside values.
#pragma once

#include <string>
#include <string_view>

namespace lumra {

// The origin the program was built with ("https://" and the host).
const char* configured_update_origin();

std::string fetch_latest_version_from(std::string_view origin);
int run_self_update_from(std::string_view origin);
int print_update_status_from(std::string_view origin);
int run_background_check_from(std::string_view origin);

// True for 1 to 64 bytes of [0-9A-Za-z.+~-], the only versions the program
// prints, stores or shows.
bool is_release_version(std::string_view v);

// The installation prefix for an executable at this path: its directory
// without a final "/lib/lumra", or empty when the directory has no such
// ending or nothing is left before it.
std::string install_prefix_for(std::string_view exe_path);

// The value as one shell word: between single quotes, each single quote
// inside written as '\''.
std::string shell_word(std::string_view value);

}  // namespace lumra
