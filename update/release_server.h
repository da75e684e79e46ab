// The update commands against an explicit release server origin.  The
// public functions of update/update.h call these with the origin configured
// at build time; only the update checker's own tests pass another one.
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

}  // namespace lumra
