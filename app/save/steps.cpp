/*
 * Keeps the hooks that tests set in two file-level pointers: save_step fails a step with the errno
 * its hook returns, and own_home uses the lookup or else the password database.
 */
#include "app/save/steps.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace lumra {

namespace {

SaveStepHook g_hook = nullptr;
HomeLookup g_home_lookup = nullptr;

}  // namespace

void set_save_step_hook(SaveStepHook hook) { g_hook = hook; }

bool save_step(SaveStep step)
{
    const int failure = g_hook ? g_hook(step) : 0;
    if (failure == 0) return true;
    errno = failure;
    return false;
}

void set_home_lookup(HomeLookup lookup) { g_home_lookup = lookup; }

std::string own_home()
{
    if (g_home_lookup) return g_home_lookup();
    const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // On ERANGE the buffer doubles and is retried while it is under 1 MiB, so a 16384-byte start
    // tries 32768, 65536, and up to 1048576 bytes.
    while (getpwuid_r(geteuid(), &entry, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    return found && found->pw_dir ? std::string(found->pw_dir) : std::string();
}

}  // namespace lumra
