// How much memory the process can still take: what the machine has available,
// and what the memory limits of the control groups it runs in (a container, a
// systemd slice) leave of it.
//
// The readers are pure: they take the texts of the files they would read
// from a function, so that every case can be given as a table of texts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumra {

// What is known when no figure can be read: no limit.
inline constexpr std::uint64_t kUnknownMemory = UINT64_MAX;

// Bytes of memory the process can still take without swapping or being
// killed, or kUnknownMemory when it cannot tell.
using MemoryReader = std::uint64_t (*)();

// The text of the file at an absolute path, or nothing when it cannot be read.
using FileText = std::function<std::optional<std::string>(const std::string& path)>;

// The MemAvailable line of a meminfo text, in bytes; `fallback` when the text
// has no such line or its value is not a count of kB.
std::uint64_t mem_available_from(std::string_view meminfo, std::uint64_t fallback);

// The least headroom, limit minus usage (0 when usage is above the limit), of
// the process's memory cgroup and each of its ancestors, or kUnknownMemory
// when none has a limit.  The cgroup is the "0::/path" line of
// /proc/self/cgroup (cgroup v2) or the line whose controllers include
// "memory" (v1); both count on a hybrid system.  Its hierarchy is mounted
// where /proc/self/mountinfo says (a "cgroup2" file system, or a "cgroup" one
// with the memory option), else at /sys/fs/cgroup (v2) or
// /sys/fs/cgroup/memory (v1).  The limit is the lower of memory.max and
// memory.high against memory.current in v2 ("max" is none), and
// memory.limit_in_bytes against memory.usage_in_bytes in v1; a limit of 2^60
// bytes or more is none.  Usage leaves out the inactive file pages, which the
// kernel reclaims first: the "inactive_file" line of memory.stat in v2,
// "total_inactive_file" in v1 (none without the file or the line).  A missing
// or malformed limit is none, and a limit whose usage cannot be read leaves
// the whole limit as headroom.
std::uint64_t cgroup_headroom(const FileText& text_of);

// The lower of the MemAvailable of /proc/meminfo (`fallback` without one)
// and cgroup_headroom.
std::uint64_t available_memory_from(const FileText& text_of, std::uint64_t fallback);

// available_memory_from on this process's own files, with what sysinfo
// reports free (free and buffer memory) as the fallback; kUnknownMemory when
// nothing can be read.
std::uint64_t system_available_memory();

}  // namespace lumra
