// The update checker: the program's version, the release server's manifest,
// the "--update", "--check-update" and "--bg-update-check" commands, and the
// daily background check with its small per-user cache.
//
// The program never speaks HTTP itself: it runs curl (preferred) or wget,
// HTTPS only, with time-outs, and without a shell between it and the tool.
// A version taken from the release server is at most 64 bytes of
// [0-9A-Za-z.+~-] (anything else reads as no version at all); an install
// script past 16 MiB counts as a failed download and never runs.
#pragma once

#include <string>
#include <string_view>

namespace lumra {

// The program's version, "1.2.1"; the string lives for the whole run.
const char* version();

// Compares two versions component by component ("." separated, the value of
// each component is its leading decimal digits, a missing one counts as 0,
// only the first six are compared).  Returns 1 when a is newer, -1 when b is
// newer, 0 when they are equal.
int version_compare(std::string_view a, std::string_view b);

// The latest release's version from the release manifest (field "version",
// else "tag_name", without a leading "v"), or an empty string when no
// download tool exists, the download fails or gives nothing usable.
std::string fetch_latest_version();

// "--update": installs the latest release by running its install script.
// Returns the exit status for main (0 on success or when up to date).
int run_self_update();

// "--check-update": prints whether a newer release exists.  Returns 0 (up to
// date), 10 (a newer release exists) or 1 (no version could be fetched).
int print_update_status();

// Called once by the window's start-up, right after cached_update_version:
// starts a detached "--bg-update-check" copy of the program when the last
// check is at least 86400 seconds old.  Never waits and never fails.
void maybe_spawn_update_check();

// "--bg-update-check": fetches the latest version and records the answer in
// the update cache.  Always returns 0.
int run_background_check();

// The newer version recorded by the last background check, or an empty
// string when there is none (or it is not newer than this program).
std::string cached_update_version();

}  // namespace lumra
