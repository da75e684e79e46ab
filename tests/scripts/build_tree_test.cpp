// A build tree reconfigured against another dependency prefix, as after a
// dependency's version changes, or against a prefix after the system's
// libraries: a small project that takes the prefix and md4c's minimum version
// as lumra's build does, finding pkg-config modules, a CMake package and a
// library in stand-in prefixes and a stand-in system.
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace lumra::test {
namespace {

const char* const kProject = R"(cmake_minimum_required(VERSION 3.25)
project(prefix_probe LANGUAGES NONE)
include("${LUMRA_SOURCE}/cmake/deps_prefix.cmake")
include("${LUMRA_SOURCE}/cmake/minimum_versions.cmake")
find_package(PkgConfig REQUIRED)
pkg_check_modules(MD4C REQUIRED md4c>=${LUMRA_MIN_md4c})
pkg_check_modules(PROBE REQUIRED probe)
find_package(Probe REQUIRED CONFIG)
find_library(PROBE_EXTRA probe-extra HINTS "${LUMRA_DEPS_PREFIX}/lib")
)";

// A prefix holding libprobe, libprobe-extra and libmd4c, with probe.pc,
// md4c.pc and a ProbeConfig.cmake that name them.
void make_prefix(const std::string& p, const std::string& md4c_version = "0.5.3")
{
    for (const char* d : {"", "/lib", "/lib/pkgconfig", "/lib/cmake", "/lib/cmake/Probe", "/include"})
        mkdir((p + d).c_str(), 0755);
    write_file(p + "/lib/libprobe.so", "");
    write_file(p + "/lib/libprobe-extra.so", "");
    write_file(p + "/lib/pkgconfig/probe.pc", "prefix=" + p +
                                                  "\nlibdir=${prefix}/lib\nName: probe\nDescription: "
                                                  "stand-in\nVersion: 1.0\nLibs: -L${libdir} -lprobe\n");
    write_file(p + "/lib/libmd4c.so", "");
    write_file(p + "/lib/pkgconfig/md4c.pc", "prefix=" + p +
                                                 "\nlibdir=${prefix}/lib\nName: md4c\nDescription: stand-in\n"
                                                 "Version: " + md4c_version + "\nLibs: -L${libdir} -lmd4c\n");
    write_file(p + "/lib/cmake/Probe/ProbeConfig.cmake", "set(PROBE_FOUND_IN \"" + p + "\")\n");
}

// The value of `name` in the tree's CMakeCache.txt; empty when absent.
std::string cached(const std::string& tree, const std::string& name)
{
    for (const std::string& line : lines_of(read_file(tree + "/CMakeCache.txt"))) {
        const size_t colon = line.find(':');
        const size_t eq = line.find('=');
        if (colon != std::string::npos && eq != std::string::npos && line.substr(0, colon) == name)
            return line.substr(eq + 1);
    }
    return {};
}

int configure(const std::string& dir, const std::string& prefix, const EnvList& env = {})
{
    Child child;
    if (!child.start({LUMRA_CMAKE_COMMAND, "-S", dir + "/project", "-B", dir + "/tree",
                      "-DLUMRA_SOURCE=" + std::string(LUMRA_SOURCE_DIR), "-DLUMRA_DEPS_PREFIX=" + prefix},
                     env, dir + "/configure.log"))
        return -1;
    int status = -1;
    if (!child.wait(120000, &status)) return -1;
    return status;
}

TEST(BuildTree, AnotherDependencyPrefixIsWhatItFindsAndLinks)
{
    const std::string dir = make_temp_dir("build-tree");
    ASSERT_FALSE(dir.empty());
    mkdir((dir + "/project").c_str(), 0755);
    write_file(dir + "/project/CMakeLists.txt", kProject);
    const std::string old_prefix = dir + "/deps-1.0";
    const std::string new_prefix = dir + "/deps-1.1";
    make_prefix(old_prefix);
    make_prefix(new_prefix);

    ASSERT_EQ(configure(dir, old_prefix), 0) << read_file(dir + "/configure.log");
    ASSERT_EQ(cached(dir + "/tree", "pkgcfg_lib_PROBE_probe"), old_prefix + "/lib/libprobe.so");
    ASSERT_EQ(configure(dir, new_prefix), 0) << read_file(dir + "/configure.log");
    EXPECT_EQ(cached(dir + "/tree", "pkgcfg_lib_PROBE_probe"), new_prefix + "/lib/libprobe.so");
    EXPECT_EQ(cached(dir + "/tree", "Probe_DIR"), new_prefix + "/lib/cmake/Probe");
    EXPECT_EQ(cached(dir + "/tree", "PROBE_EXTRA"), new_prefix + "/lib/libprobe-extra.so");
    EXPECT_EQ(cached(dir + "/tree", "PROBE_LIBDIR"), new_prefix + "/lib");
    EXPECT_EQ(cached(dir + "/tree", "pkgcfg_lib_MD4C_md4c"), new_prefix + "/lib/libmd4c.so");
    // Configuring again with the same prefix keeps what was found.
    ASSERT_EQ(configure(dir, new_prefix), 0) << read_file(dir + "/configure.log");
    EXPECT_EQ(read_file(dir + "/configure.log").find("finding the dependencies again"), std::string::npos);
    EXPECT_EQ(cached(dir + "/tree", "Probe_DIR"), new_prefix + "/lib/cmake/Probe");
}

// The stand-in system's modules and packages are found through
// PKG_CONFIG_PATH and CMAKE_PREFIX_PATH, ahead of CMake's own; its md4c too
// old is refused on its own and passed over for a prefix's.
TEST(BuildTree, APrefixAfterTheSystemsLibrariesIsWhatItFindsAndLinks)
{
    const struct {
        const char* name;
        std::string system_md4c;
        bool system_first;  // the tree is configured against the system before the prefix
    } cases[] = {
        {"the system's md4c 0.5.3, then a prefix", "0.5.3", true},
        {"the system's md4c 0.5.2 is refused, then a prefix", "0.5.2", true},
        {"a prefix beside the system's md4c 0.5.2", "0.5.2", false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = make_temp_dir("build-tree-system" + std::to_string(index++));
        ASSERT_FALSE(dir.empty());
        mkdir((dir + "/project").c_str(), 0755);
        mkdir((dir + "/no-default-modules").c_str(), 0755);
        write_file(dir + "/project/CMakeLists.txt", kProject);
        const std::string system = dir + "/system";
        const std::string prefix = dir + "/deps-1.0";
        make_prefix(system, c.system_md4c);
        make_prefix(prefix);
        const EnvList env = {{"PKG_CONFIG_PATH", system + "/lib/pkgconfig"},
                             {"PKG_CONFIG_LIBDIR", dir + "/no-default-modules"},
                             {"CMAKE_PREFIX_PATH", system}};

        if (c.system_first) {
            const int status = configure(dir, "", env);
            const std::string log = read_file(dir + "/configure.log");
            if (c.system_md4c == "0.5.3") {
                ASSERT_EQ(status, 0) << log;
                ASSERT_EQ(cached(dir + "/tree", "pkgcfg_lib_MD4C_md4c"), system + "/lib/libmd4c.so");
                ASSERT_EQ(cached(dir + "/tree", "Probe_DIR"), system + "/lib/cmake/Probe");
                ASSERT_EQ(cached(dir + "/tree", "PROBE_EXTRA"), system + "/lib/libprobe-extra.so");
            } else {
                EXPECT_NE(status, 0) << log;
                EXPECT_NE(log.find("0.5.3"), std::string::npos) << log;
            }
        }
        ASSERT_EQ(configure(dir, prefix, env), 0) << read_file(dir + "/configure.log");
        EXPECT_EQ(cached(dir + "/tree", "pkgcfg_lib_MD4C_md4c"), prefix + "/lib/libmd4c.so");
        EXPECT_EQ(cached(dir + "/tree", "MD4C_VERSION"), "0.5.3");
        EXPECT_EQ(cached(dir + "/tree", "pkgcfg_lib_PROBE_probe"), prefix + "/lib/libprobe.so");
        EXPECT_EQ(cached(dir + "/tree", "PROBE_LIBDIR"), prefix + "/lib");
        EXPECT_EQ(cached(dir + "/tree", "Probe_DIR"), prefix + "/lib/cmake/Probe");
        EXPECT_EQ(cached(dir + "/tree", "PROBE_EXTRA"), prefix + "/lib/libprobe-extra.so");
    }
}

}  // namespace
}  // namespace lumra::test
