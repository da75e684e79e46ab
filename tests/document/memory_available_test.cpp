// The memory the process can still take: MemAvailable and the headroom of its
// control groups, read from tables of stand-in file texts.
#include "document/memory_available.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

namespace lumra {
namespace {

// Both are exact powers of two, so the sizes in the tables below are byte counts, for example 1536
// * kMiB is one and a half kGiB.
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

using Files = std::map<std::string, std::string>;

// Reads the stand-in files; a path not in the table cannot be read.
FileText stand_in(const Files& files)
{
    // The lambda holds files by reference, so the map must outlive the returned FileText. Each
    // call here uses it within the same full expression, or while the case table is still alive. A
    // path that is found returns its text as a copy.
    return [&files](const std::string& path) -> std::optional<std::string> {
        const auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
}

// Writes a number the way the control files hold it: decimal text followed by a line feed.
std::string bytes(std::uint64_t n) { return std::to_string(n) + "\n"; }

TEST(MemAvailable, ReadsTheMeminfoLineElseTheFallback)
{
    // An odd value that no row's text would produce, so a row expecting it shows the fallback was
    // taken.
    constexpr std::uint64_t kFallback = 777;
    // Only a line beginning exactly "MemAvailable:", then whitespace, a decimal number, whitespace
    // and kB counts; the number is multiplied by 1024. A tab separator and a missing final line
    // feed are accepted. A missing or different unit, kB joined to the number, a sign, a prefix
    // before the name, or a missing number all give the fallback. A 16-digit number is refused,
    // while the 15-digit one is accepted.
    const struct {
        const char* meminfo;
        std::uint64_t bytes;
    } cases[] = {
        {"MemTotal:       24682084 kB\nMemFree:        22143468 kB\n"
         "MemAvailable:   22879412 kB\nBuffers:           17144 kB\n",
         std::uint64_t{22879412} * 1024},
        {"MemAvailable:\t5 kB", 5 * 1024},
        {"MemAvailable: 0 kB\n", 0},
        {"MemAvailable: 999999999999999 kB\n", std::uint64_t{999999999999999} * 1024},
        // Linux before 3.14 has no MemAvailable line.
        {"MemTotal:       24682084 kB\nMemFree:        22143468 kB\n", kFallback},
        {"", kFallback},
        {"XMemAvailable:   100 kB\n", kFallback},
        {"MemAvailable:   lots kB\n", kFallback},
        {"MemAvailable:   100\n", kFallback},
        {"MemAvailable:   100 MB\n", kFallback},
        {"MemAvailable:   100kB\n", kFallback},
        {"MemAvailable:   -100 kB\n", kFallback},
        {"MemAvailable:   1000000000000000 kB\n", kFallback},
        {"MemAvailable:", kFallback},
    };
    // Each row passes the same fallback, so a wrong branch shows up as either 777 or a parsed
    // value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meminfo);
        EXPECT_EQ(mem_available_from(c.meminfo, kFallback), c.bytes);
    }
}

// The mounts of a systemd machine with the unified hierarchy alone.
const char* const kV2Mounts =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "26 22 0:23 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
    "27 26 0:24 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:8 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";

// The mounts of a machine with the v1 hierarchies (and, hybrid, the unified one).
const char* const kV1Mounts =
    "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime shared:12 - cgroup cgroup rw,memory\n"
    "40 31 0:37 / /sys/fs/cgroup/systemd rw,relatime - cgroup cgroup rw,xattr,name=systemd\n"
    "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// What v1 reads back for no limit.
const char* const kV1NoLimit = "9223372036854771712\n";

// A v2 line: hierarchy 0, an empty controller list, then the cgroup path, which the v2 rows
// resolve under the cgroup2 mount.
const char* const kSession = "0::/user.slice/user-1000.slice/session-2.scope\n";
// The parent of the session scope under /sys/fs/cgroup, where most v2 rows keep their files.
const std::string kUser = "/sys/fs/cgroup/user.slice/user-1000.slice";

// At each level from the process's cgroup up to the root, the headroom is the limit minus the
// usage, and the smallest headroom wins. The limit is the lower of memory.max and memory.high in
// v2, and memory.limit_in_bytes in v1. max, the v1 no-limit value, and unparsable text all count
// as no limit. Usage at or above the limit gives 0. A missing or malformed usage counts the whole
// limit. With no limit anywhere, or with no usable cgroup line, the result is kUnknownMemory.
TEST(CgroupHeadroom, TheLeastHeadroomOfTheCgroupAndItsAncestors)
{
    // Worked rows: in the first, the session has no limit, the user level has 4 - 1 = 3 GiB and
    // user.slice has 8 - 6 = 2 GiB, so the result is 2 GiB. In the v1 row, ab12 has 2 GiB - 512
    // MiB = 1536 MiB and its ancestors have no limit. In the first hybrid row, v1 gives 6 - 2 = 4
    // GiB and the unified hierarchy has usage but no limit, so the result is 4 GiB.
    const struct {
        // Printed by SCOPED_TRACE, so a failing row is named.
        const char* name;
        // Every path the code may read. Any path not listed reads as missing.
        Files files;
        // Expected bytes, or kUnknownMemory when no limit applies.
        std::uint64_t headroom;
    } cases[] = {
        {"v2, limits at several levels: the smallest headroom wins",
         {{"/proc/self/cgroup", kSession},
          {"/proc/self/mountinfo", kV2Mounts},
          {kUser + "/session-2.scope/memory.max", "max\n"},
          {kUser + "/session-2.scope/memory.current", bytes(kGiB)},
          {kUser + "/memory.max", bytes(4 * kGiB)},
          {kUser + "/memory.current", bytes(kGiB)},
          {"/sys/fs/cgroup/user.slice/memory.max", bytes(8 * kGiB)},
          {"/sys/fs/cgroup/user.slice/memory.current", bytes(6 * kGiB)}},
         2 * kGiB},
        {"v2, the cgroup itself the tightest",
         {{"/proc/self/cgroup", kSession},
          {"/proc/self/mountinfo", kV2Mounts},
          {kUser + "/session-2.scope/memory.max", bytes(600 * kMiB)},
          {kUser + "/session-2.scope/memory.current", bytes(100 * kMiB)},
          {kUser + "/memory.max", bytes(4 * kGiB)},
          {kUser + "/memory.current", bytes(kGiB)}},
         500 * kMiB},
        {"v2, max everywhere",
         {{"/proc/self/cgroup", kSession},
          {"/proc/self/mountinfo", kV2Mounts},
          {kUser + "/session-2.scope/memory.max", "max\n"},
          {kUser + "/session-2.scope/memory.high", "max\n"},
          {kUser + "/session-2.scope/memory.current", bytes(kGiB)},
          {kUser + "/memory.max", "max\n"},
          {kUser + "/memory.current", bytes(kGiB)}},
         kUnknownMemory},
        {"v2, memory.high lower than memory.max",
         {{"/proc/self/cgroup", kSession},
          {"/proc/self/mountinfo", kV2Mounts},
          {kUser + "/session-2.scope/memory.max", bytes(8 * kGiB)},
          {kUser + "/session-2.scope/memory.high", bytes(4 * kGiB)},
          {kUser + "/session-2.scope/memory.current", bytes(3 * kGiB)}},
         kGiB},
        {"v2, memory.high alone",
         {{"/proc/self/cgroup", kSession},
          {"/proc/self/mountinfo", kV2Mounts},
          {kUser + "/session-2.scope/memory.max", "max\n"},
          {kUser + "/session-2.scope/memory.high", bytes(3 * kGiB)},
          {kUser + "/session-2.scope/memory.current", bytes(kGiB)}},
         2 * kGiB},
        {"v2, usage over the limit",
         {{"/proc/self/cgroup", kSession},
          {"/proc/self/mountinfo", kV2Mounts},
          {kUser + "/memory.high", bytes(kGiB)},
          {kUser + "/memory.current", bytes(kGiB + 4096)},
          {"/sys/fs/cgroup/user.slice/memory.max", bytes(8 * kGiB)},
          {"/sys/fs/cgroup/user.slice/memory.current", bytes(kGiB)}},
         0},
        {"v2, usage at the limit",
         {{"/proc/self/cgroup", kSession},
          {"/proc/self/mountinfo", kV2Mounts},
          {kUser + "/memory.max", bytes(kGiB)},
          {kUser + "/memory.current", bytes(kGiB)}},
         0},
        {"v2 in a container: its own cgroup namespace shows the root",
         {{"/proc/self/cgroup", "0::/\n"},
          {"/proc/self/mountinfo",
           "612 611 0:64 / /sys/fs/cgroup ro,nosuid,nodev,noexec,relatime - cgroup2 cgroup rw\n"},
          {"/sys/fs/cgroup/memory.max", bytes(2 * kGiB)},
          {"/sys/fs/cgroup/memory.current", bytes(512 * kMiB)}},
         1536 * kMiB},
        {"v2, the container's cgroup mounted as the hierarchy's root",
         {{"/proc/self/cgroup", "0::/system.slice/docker-ab12.scope\n"},
          {"/proc/self/mountinfo",
           "612 611 0:64 /system.slice/docker-ab12.scope /sys/fs/cgroup rw - cgroup2 cgroup rw\n"},
          {"/sys/fs/cgroup/memory.max", bytes(2 * kGiB)},
          {"/sys/fs/cgroup/memory.current", bytes(kGiB)},
          // Not reached through this mount, so not read.
          {"/sys/fs/cgroup/system.slice/docker-ab12.scope/memory.max", bytes(kMiB)}},
         kGiB},
        {"v2, a mount point with an escaped space",
         {{"/proc/self/cgroup", "0::/app\n"},
          {"/proc/self/mountinfo", "27 26 0:24 / /mnt/cgroup\\040two rw - cgroup2 cgroup2 rw\n"},
          {"/mnt/cgroup two/app/memory.max", bytes(3 * kGiB)},
          {"/mnt/cgroup two/app/memory.current", bytes(kGiB)}},
         2 * kGiB},
        {"v2, no mountinfo: the usual mount point",
         {{"/proc/self/cgroup", kSession},
          {kUser + "/memory.max", bytes(3 * kGiB)},
          {kUser + "/memory.current", bytes(2 * kGiB)}},
         kGiB},
        {"v2, no cgroup2 mount in mountinfo: the usual mount point",
         {{"/proc/self/cgroup", kSession},
          {"/proc/self/mountinfo", "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"},
          {kUser + "/memory.max", bytes(3 * kGiB)},
          {kUser + "/memory.current", bytes(2 * kGiB)}},
         kGiB},
        {"v1",
         {{"/proc/self/cgroup", "4:memory:/docker/ab12\n3:cpuset:/\n1:name=systemd:/docker/ab12\n"},
          {"/proc/self/mountinfo", kV1Mounts},
          {"/sys/fs/cgroup/memory/docker/ab12/memory.limit_in_bytes", bytes(2 * kGiB)},
          {"/sys/fs/cgroup/memory/docker/ab12/memory.usage_in_bytes", bytes(512 * kMiB)},
          {"/sys/fs/cgroup/memory/docker/memory.limit_in_bytes", kV1NoLimit},
          {"/sys/fs/cgroup/memory/docker/memory.usage_in_bytes", bytes(4 * kGiB)},
          {"/sys/fs/cgroup/memory/memory.limit_in_bytes", kV1NoLimit},
          {"/sys/fs/cgroup/memory/memory.usage_in_bytes", bytes(9 * kGiB)}},
         1536 * kMiB},
        {"v1, no limit anywhere",
         {{"/proc/self/cgroup", "4:memory:/docker/ab12\n"},
          {"/proc/self/mountinfo", kV1Mounts},
          {"/sys/fs/cgroup/memory/docker/ab12/memory.limit_in_bytes", kV1NoLimit},
          {"/sys/fs/cgroup/memory/docker/ab12/memory.usage_in_bytes", bytes(512 * kMiB)},
          {"/sys/fs/cgroup/memory/memory.limit_in_bytes", kV1NoLimit},
          {"/sys/fs/cgroup/memory/memory.usage_in_bytes", bytes(9 * kGiB)}},
         kUnknownMemory},
        {"v1, the memory controller shares its hierarchy",
         {{"/proc/self/cgroup", "3:cpu,memory,pids:/batch\n"},
          {"/proc/self/mountinfo",
           "35 31 0:32 / /sys/fs/cgroup/cpu,memory,pids rw - cgroup cgroup rw,cpu,memory,pids\n"},
          {"/sys/fs/cgroup/cpu,memory,pids/batch/memory.limit_in_bytes", bytes(kGiB)},
          {"/sys/fs/cgroup/cpu,memory,pids/batch/memory.usage_in_bytes", bytes(256 * kMiB)}},
         768 * kMiB},
        {"v1, no mountinfo: the usual mount point",
         {{"/proc/self/cgroup", "4:memory:/build\n"},
          {"/sys/fs/cgroup/memory/build/memory.limit_in_bytes", bytes(kGiB)},
          {"/sys/fs/cgroup/memory/build/memory.usage_in_bytes", bytes(256 * kMiB)}},
         768 * kMiB},
        {"v1, usage over the limit",
         {{"/proc/self/cgroup", "4:memory:/build\n"},
          {"/proc/self/mountinfo", kV1Mounts},
          {"/sys/fs/cgroup/memory/build/memory.limit_in_bytes", bytes(kGiB)},
          {"/sys/fs/cgroup/memory/build/memory.usage_in_bytes", bytes(2 * kGiB)}},
         0},
        {"hybrid: the memory controller in v1, the unified hierarchy without limits",
         {{"/proc/self/cgroup", "4:memory:/user.slice\n1:name=systemd:/user.slice\n0::/user.slice\n"},
          {"/proc/self/mountinfo", kV1Mounts},
          {"/sys/fs/cgroup/memory/user.slice/memory.limit_in_bytes", bytes(6 * kGiB)},
          {"/sys/fs/cgroup/memory/user.slice/memory.usage_in_bytes", bytes(2 * kGiB)},
          {"/sys/fs/cgroup/unified/user.slice/memory.current", bytes(2 * kGiB)}},
         4 * kGiB},
        {"hybrid: both hierarchies limit, the smaller headroom wins",
         {{"/proc/self/cgroup", "4:memory:/user.slice\n0::/user.slice\n"},
          {"/proc/self/mountinfo", kV1Mounts},
          {"/sys/fs/cgroup/memory/user.slice/memory.limit_in_bytes", bytes(6 * kGiB)},
          {"/sys/fs/cgroup/memory/user.slice/memory.usage_in_bytes", bytes(2 * kGiB)},
          {"/sys/fs/cgroup/unified/user.slice/memory.max", bytes(3 * kGiB)},
          {"/sys/fs/cgroup/unified/user.slice/memory.current", bytes(2 * kGiB)}},
         kGiB},
        {"no /proc/self/cgroup", {{"/proc/self/mountinfo", kV2Mounts}}, kUnknownMemory},
        {"an empty /proc/self/cgroup", {{"/proc/self/cgroup", ""}}, kUnknownMemory},
        {"no cgroup line for memory",
         {{"/proc/self/cgroup", "3:cpuset:/\n2:cpu:/batch\n1:name=systemd:/batch\n"},
          {"/proc/self/mountinfo", kV1Mounts},
          {"/sys/fs/cgroup/memory/batch/memory.limit_in_bytes", bytes(kGiB)},
          {"/sys/fs/cgroup/memory/batch/memory.usage_in_bytes", bytes(0)}},
         kUnknownMemory},
        {"cgroup lines that are no such lines",
         {{"/proc/self/cgroup", "garbage\n0:/user.slice\n4:memory:relative/path\n"},
          {kUser + "/memory.max", bytes(kGiB)}},
         kUnknownMemory},
        {"missing limit files",
         {{"/proc/self/cgroup", kSession},
          {"/proc/self/mountinfo", kV2Mounts},
          {kUser + "/memory.current", bytes(kGiB)}},
         kUnknownMemory},
        {"a limit whose usage cannot be read: the whole limit",
         {{"/proc/self/cgroup", kSession},
          {"/proc/self/mountinfo", kV2Mounts},
          {kUser + "/memory.max", bytes(3 * kGiB)}},
         3 * kGiB},
        {"malformed limits count as none",
         {{"/proc/self/cgroup", kSession},
          {"/proc/self/mountinfo", kV2Mounts},
          {kUser + "/session-2.scope/memory.max", "12abc\n"},
          {kUser + "/session-2.scope/memory.high", "-5\n"},
          {kUser + "/session-2.scope/memory.current", bytes(0)},
          {kUser + "/memory.max", ""},
          {kUser + "/memory.high", "99999999999999999999999\n"},
          {kUser + "/memory.current", bytes(0)},
          {"/sys/fs/cgroup/user.slice/memory.max", "1.5G\n"},
          {"/sys/fs/cgroup/user.slice/memory.current", bytes(0)}},
         kUnknownMemory},
        {"a malformed usage: the whole limit",
         {{"/proc/self/cgroup", kSession},
          {"/proc/self/mountinfo", kV2Mounts},
          {kUser + "/memory.max", bytes(3 * kGiB)},
          {kUser + "/memory.current", "lots\n"}},
         3 * kGiB},
        {"a limit with no line feed",
         {{"/proc/self/cgroup", kSession},
          {"/proc/self/mountinfo", kV2Mounts},
          {kUser + "/memory.max", std::to_string(3 * kGiB)},
          {kUser + "/memory.current", bytes(kGiB)}},
         2 * kGiB},
    };
    // The cgroup path is joined to the mount point taken from mountinfo, after the mount's own
    // root field is removed from it. A \040 in the mount point reads as a space. Without
    // mountinfo, or without a matching mount, /sys/fs/cgroup is used for v2 and
    // /sys/fs/cgroup/memory for v1. For example, a mount whose root is the cgroup itself puts that
    // cgroup's files directly under /sys/fs/cgroup: 2 - 1 = 1 GiB.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cgroup_headroom(stand_in(c.files)), c.headroom);
    }
}

// A memory.stat text of v2 with these anonymous and inactive file bytes.
std::string v2_stat(std::uint64_t anon, std::uint64_t inactive_file)
{
    // Only the inactive_file line carries the second argument. file, active_file and active_anon
    // hold other values, so reading any other line would give a different headroom in the rows
    // below.
    return "anon " + std::to_string(anon) + "\nfile " + std::to_string(inactive_file + kMiB) +
           "\ninactive_anon 4096\nactive_anon " + std::to_string(anon) +
           "\ninactive_file " + std::to_string(inactive_file) + "\nactive_file " +
           std::to_string(kMiB) + "\n";
}

// Each level subtracts the inactive file bytes from its own memory.stat before taking limit minus
// usage. v2 reads inactive_file and v1 reads total_inactive_file, each matched by its exact name.
// When there is no such line, or it is malformed, the whole usage counts. When the inactive bytes
// exceed usage, the headroom is the whole limit.
TEST(CgroupHeadroom, InactiveFilePagesDoNotCountAsUsage)
{
    // The session scope path, which several rows give its own limit and memory.stat.
    const std::string scope = kUser + "/session-2.scope";
    // Worked rows: in the container, 2 GiB - (2 GiB - 1536 MiB) = 1536 MiB. Across two levels, the
    // scope has 3 - (3 - 2) = 2 GiB and the user level has 4 - (4 - 1) = 1 GiB, so 1 GiB. Where
    // the user level has no memory.stat, 4 - 3.5 = 0.5 GiB, so 512 MiB. In the hybrid row, v1
    // gives 6 - (6 - 4) = 4 GiB and v2 gives 5 - (5 - 3) = 3 GiB, so 3 GiB.
    const struct {
        const char* name;
        Files files;
        std::uint64_t headroom;
    } cases[] = {
        {"v2 in a container whose page cache has grown to its limit",
         {{"/proc/self/cgroup", "0::/\n"},
          {"/proc/self/mountinfo", kV2Mounts},
          {"/sys/fs/cgroup/memory.max", bytes(2 * kGiB)},
          {"/sys/fs/cgroup/memory.current", bytes(2 * kGiB)},
          {"/sys/fs/cgroup/memory.stat", v2_stat(256 * kMiB, 1536 * kMiB)}},
         1536 * kMiB},
        {"v2, every level counts its own inactive file pages",
         {{"/proc/self/cgroup", kSession},
          {"/proc/self/mountinfo", kV2Mounts},
          {scope + "/memory.max", bytes(3 * kGiB)},
          {scope + "/memory.current", bytes(3 * kGiB)},
          {scope + "/memory.stat", v2_stat(kGiB, 2 * kGiB)},
          {kUser + "/memory.high", bytes(4 * kGiB)},
          {kUser + "/memory.current", bytes(4 * kGiB)},
          {kUser + "/memory.stat", v2_stat(3 * kGiB, kGiB)}},
         kGiB},
        {"v2, a level without memory.stat counts all its usage",
         {{"/proc/self/cgroup", kSession},
          {"/proc/self/mountinfo", kV2Mounts},
          {scope + "/memory.max", bytes(3 * kGiB)},
          {scope + "/memory.current", bytes(3 * kGiB)},
          {scope + "/memory.stat", v2_stat(kGiB, 2 * kGiB)},
          {kUser + "/memory.max", bytes(4 * kGiB)},
          {kUser + "/memory.current", bytes(3 * kGiB + 512 * kMiB)}},
         512 * kMiB},
        {"v2 reads inactive_file, not v1's total_inactive_file",
         {{"/proc/self/cgroup", "0::/app\n"},
          {"/sys/fs/cgroup/app/memory.max", bytes(2 * kGiB)},
          {"/sys/fs/cgroup/app/memory.current", bytes(2 * kGiB)},
          {"/sys/fs/cgroup/app/memory.stat", "anon 4096\ntotal_inactive_file 1073741824\n"}},
         0},
        {"v2, more inactive file pages than usage: the whole limit",
         {{"/proc/self/cgroup", "0::/app\n"},
          {"/sys/fs/cgroup/app/memory.max", bytes(2 * kGiB)},
          {"/sys/fs/cgroup/app/memory.current", bytes(kGiB)},
          {"/sys/fs/cgroup/app/memory.stat", v2_stat(0, 3 * kGiB)}},
         2 * kGiB},
        {"v2, a malformed or look-alike line counts nothing",
         {{"/proc/self/cgroup", "0::/app\n"},
          {"/sys/fs/cgroup/app/memory.max", bytes(2 * kGiB)},
          {"/sys/fs/cgroup/app/memory.current", bytes(2 * kGiB)},
          {"/sys/fs/cgroup/app/memory.stat",
           "inactive_files 1073741824\ninactive_file lots\nxinactive_file 1073741824\n"}},
         0},
        {"v1 reads total_inactive_file, which counts the cgroups below",
         {{"/proc/self/cgroup", "4:memory:/docker/ab12\n"},
          {"/proc/self/mountinfo", kV1Mounts},
          {"/sys/fs/cgroup/memory/docker/ab12/memory.limit_in_bytes", bytes(2 * kGiB)},
          {"/sys/fs/cgroup/memory/docker/ab12/memory.usage_in_bytes", bytes(2 * kGiB)},
          {"/sys/fs/cgroup/memory/docker/ab12/memory.stat",
           "cache 1610612736\nrss 536870912\ninactive_file 268435456\n"
           "hierarchical_memory_limit 2147483648\ntotal_inactive_file 1073741824\n"}},
         kGiB},
        {"v1 without total_inactive_file counts all its usage",
         {{"/proc/self/cgroup", "4:memory:/build\n"},
          {"/sys/fs/cgroup/memory/build/memory.limit_in_bytes", bytes(kGiB)},
          {"/sys/fs/cgroup/memory/build/memory.usage_in_bytes", bytes(768 * kMiB)},
          {"/sys/fs/cgroup/memory/build/memory.stat", "inactive_file 536870912\n"}},
         256 * kMiB},
        {"hybrid: each hierarchy by its own name",
         {{"/proc/self/cgroup", "4:memory:/user.slice\n0::/user.slice\n"},
          {"/proc/self/mountinfo", kV1Mounts},
          {"/sys/fs/cgroup/memory/user.slice/memory.limit_in_bytes", bytes(6 * kGiB)},
          {"/sys/fs/cgroup/memory/user.slice/memory.usage_in_bytes", bytes(6 * kGiB)},
          {"/sys/fs/cgroup/memory/user.slice/memory.stat", "total_inactive_file 4294967296\n"},
          {"/sys/fs/cgroup/unified/user.slice/memory.max", bytes(5 * kGiB)},
          {"/sys/fs/cgroup/unified/user.slice/memory.current", bytes(5 * kGiB)},
          {"/sys/fs/cgroup/unified/user.slice/memory.stat", v2_stat(2 * kGiB, 3 * kGiB)}},
         3 * kGiB},
    };
    // Every row starts from a fresh lambda over its own table, so no files leak between rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cgroup_headroom(stand_in(c.files)), c.headroom);
    }
}

// The result is the lower of MemAvailable and the cgroup headroom. The 8000000 kB here is about
// 7.6 GiB.
TEST(AvailableMemory, TheLowerOfMemAvailableAndTheCgroupHeadroom)
{
    const std::string meminfo = "MemTotal: 16000000 kB\nMemAvailable: 8000000 kB\n";
    // A 3 GiB limit with 1 GiB in use gives 2 GiB of headroom, which is below MemAvailable and
    // wins.
    const Files limited = {{"/proc/meminfo", meminfo},
                           {"/proc/self/cgroup", "0::/app\n"},
                           {"/sys/fs/cgroup/app/memory.max", bytes(3 * kGiB)},
                           {"/sys/fs/cgroup/app/memory.current", bytes(kGiB)}};
    // A headroom of 29 GiB is above MemAvailable, so MemAvailable is returned.
    const Files roomy = {{"/proc/meminfo", meminfo},
                         {"/proc/self/cgroup", "0::/app\n"},
                         {"/sys/fs/cgroup/app/memory.max", bytes(30 * kGiB)},
                         {"/sys/fs/cgroup/app/memory.current", bytes(kGiB)}};
    // The root cgroup has no limit files, so only MemAvailable is left.
    const Files unlimited = {{"/proc/meminfo", meminfo}, {"/proc/self/cgroup", "0::/\n"}};
    // Without meminfo the fallback of 5 GiB takes MemAvailable's place, and the 2 GiB headroom is
    // still lower.
    const Files no_meminfo = {{"/proc/self/cgroup", "0::/app\n"},
                              {"/sys/fs/cgroup/app/memory.max", bytes(3 * kGiB)},
                              {"/sys/fs/cgroup/app/memory.current", bytes(kGiB)}};
    constexpr std::uint64_t kFallback = 5 * kGiB;
    EXPECT_EQ(available_memory_from(stand_in(limited), kFallback), 2 * kGiB);
    EXPECT_EQ(available_memory_from(stand_in(roomy), kFallback), std::uint64_t{8000000} * 1024);
    EXPECT_EQ(available_memory_from(stand_in(unlimited), kFallback), std::uint64_t{8000000} * 1024);
    EXPECT_EQ(available_memory_from(stand_in(no_meminfo), kFallback), 2 * kGiB);
    // With nothing readable, the fallback is returned unchanged.
    EXPECT_EQ(available_memory_from(stand_in({}), kFallback), kFallback);
    // Passing kUnknownMemory as the fallback gets it back when nothing can be read, so a caller
    // can tell "no information" apart from a measured value.
    EXPECT_EQ(available_memory_from(stand_in({}), kUnknownMemory), kUnknownMemory);
}

TEST(AvailableMemory, TheMachineReportsSome)
{
    // Reads the real machine, so only bounds are checked: some memory is reported, and the value
    // is strictly below kUnknownMemory.
    const std::uint64_t bytes = system_available_memory();
    EXPECT_GT(bytes, 0u);
    EXPECT_LT(bytes, kUnknownMemory);
}

}  // namespace
}  // namespace lumra
