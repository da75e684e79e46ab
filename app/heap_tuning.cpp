#include "app/heap_tuning.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace lumra {

namespace {

constexpr const char* kHugePages = "glibc.malloc.hugetlb=1";
constexpr const char* kTunables = "GLIBC_TUNABLES";
// The note a restart leaves for the restarted process: "unset", or "set:"
// followed by the user's own value.
constexpr const char* kRestartNote = "LUMRA_HEAP_RESTART";
constexpr std::string_view kSetPrefix = "set:";

std::string note_for(const char* user_value)
{
    return user_value ? std::string(kSetPrefix) + user_value : std::string("unset");
}

// Reads a note into the user's value it records; false for a note that is no restart's.
bool read_note(std::string_view note, std::optional<std::string>* user_value)
{
    if (note == "unset") {
        user_value->reset();
        return true;
    }
    if (note.substr(0, kSetPrefix.size()) != kSetPrefix) return false;
    *user_value = std::string(note.substr(kSetPrefix.size()));
    return true;
}

void put_back(const std::optional<std::string>& user_value)
{
    if (user_value) setenv(kTunables, user_value->c_str(), 1);
    else unsetenv(kTunables);
}

}  // namespace

std::optional<std::string> tunables_with_huge_pages(const char* current)
{
    if (!current || !*current) return std::string(kHugePages);
    if (std::strstr(current, "glibc.malloc.hugetlb=")) return std::nullopt;
    return std::string(current) + ":" + kHugePages;
}

void restart_with_huge_page_heap(char** argv)
{
    const char* current = getenv(kTunables);
    const std::optional<std::string> user_value = current ? std::optional<std::string>(current) : std::nullopt;
    const std::optional<std::string> tunables = tunables_with_huge_pages(current);
    if (!tunables) return;
    if (setenv(kRestartNote, note_for(current).c_str(), 1) == 0 &&
        setenv(kTunables, tunables->c_str(), 1) == 0)
        execv("/proc/self/exe", argv);
    put_back(user_value);
    unsetenv(kRestartNote);
}

bool resume_after_heap_restart()
{
    const char* note = getenv(kRestartNote);
    if (!note) return false;
    std::optional<std::string> user_value;
    const char* current = getenv(kTunables);
    // Only the exact value a restart sets proves that this process is one.
    const bool restarted = read_note(note, &user_value) && current &&
                           tunables_with_huge_pages(user_value ? user_value->c_str() : nullptr) == current;
    if (restarted) put_back(user_value);
    unsetenv(kRestartNote);
    return restarted;
}

}  // namespace lumra
