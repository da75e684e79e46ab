// Runs the update commands the way the program's command line does, against
// the origin in LUMRA_TEST_ORIGIN, so tests can check whole runs without the
// window and without the configured release server.
#include "update/release_server.h"
#include "update/update.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

int main(int argc, char** argv)
{
    const char* env = std::getenv("LUMRA_TEST_ORIGIN");
    const std::string origin = env && *env ? env : "https://updates.invalid";
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--update") return lumra::run_self_update_from(origin);
        if (arg == "--check-update") return lumra::print_update_status_from(origin);
        if (arg == "--bg-update-check") return lumra::run_background_check_from(origin);
        if (arg == "--start-check") {
            lumra::maybe_spawn_update_check();
            return 0;
        }
        if (arg == "--cached-notice") {
            std::printf("%s\n", lumra::cached_update_version().c_str());
            return 0;
        }
    }
    std::fprintf(stderr, "usage: %s --update|--check-update|--bg-update-check|--start-check|--cached-notice\n",
                 argv[0]);
    return 2;
}
