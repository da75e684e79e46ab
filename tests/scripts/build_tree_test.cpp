// A build tree reconfigured against another dependency prefix, as after a
// dependency's version changes: a small project that takes the prefix as
// lumra's build does, finding a pkg-config module, a CMake package and a
// library in two stand-in prefixes.
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace lumra::test {
namespace {

const char* const kProject = R"(cmake_minimum_required(VERSION 3.25)
project(prefix_probe LANGUAGES NONE)
include("${LUMRA_SOURCE}/cmake/deps_prefix.cmake")
find_package(PkgConfig REQUIRED)
pkg_check_modules(PROBE REQUIRED probe)
find_package(Probe REQUIRED CONFIG)
find_library(PROBE_EXTRA probe-extra HINTS "${LUMRA_DEPS_PREFIX}/lib")
)";

// A prefix holding libprobe and libprobe-extra, with probe.pc and a
// ProbeConfig.cmake that name it.
void make_prefix(const std::string& p)
{
    for (const char* d : {"", "/lib", "/lib/pkgconfig", "/lib/cmake", "/lib/cmake/Probe", "/include"})
        mkdir((p + d).c_str(), 0755);
    write_file(p + "/lib/libprobe.so", "");
    write_file(p + "/lib/libprobe-extra.so", "");
    write_file(p + "/lib/pkgconfig/probe.pc", "prefix=" + p +
                                                  "\nlibdir=${prefix}/lib\nName: probe\nDescription: "
                                                  "stand-in\nVersion: 1.0\nLibs: -L${libdir} -lprobe\n");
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

int configure(const std::string& dir, const std::string& prefix)
{
    Child child;
    if (!child.start({LUMRA_CMAKE_COMMAND, "-S", dir + "/project", "-B", dir + "/tree",
                      "-DLUMRA_SOURCE=" + std::string(LUMRA_SOURCE_DIR), "-DLUMRA_DEPS_PREFIX=" + prefix},
                     {}, dir + "/configure.log"))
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
    // Configuring again with the same prefix keeps what was found.
    ASSERT_EQ(configure(dir, new_prefix), 0) << read_file(dir + "/configure.log");
    EXPECT_EQ(read_file(dir + "/configure.log").find("finding the dependencies again"), std::string::npos);
    EXPECT_EQ(cached(dir + "/tree", "Probe_DIR"), new_prefix + "/lib/cmake/Probe");
}

}  // namespace
}  // namespace lumra::test
