// Helpers of the save tests: acting as another user, looking into folders,
// stopping a save at its steps and giving it another home.
#pragma once

#include "app/save/steps.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace lumra::test {

constexpr uid_t kNobody = 65534;

// A user to act as: the ids and the supplementary groups.
struct Identity {
    uid_t uid = kNobody;
    gid_t gid = kNobody;
    std::vector<gid_t> groups;
};

// Two members of one group, for cases where another user acts in a shared folder.
constexpr uid_t kSaver = 4201;
constexpr uid_t kMember = 4202;
constexpr gid_t kTeam = 4300;
inline const Identity kSaverId{kSaver, kSaver, {kTeam}};
inline const Identity kMemberId{kMember, kMember, {kTeam}};

// Runs body in a child process, as `who` when this process is root (root
// passes every permission check); the child's wait status.  It exits with
// 100 when the switch failed.
inline int run_child_as(const Identity& who, const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // A child of a process acting as another user (ActingAs) takes root back first.
        if (getuid() == 0 && geteuid() != 0 && (seteuid(0) != 0 || setegid(0) != 0)) _exit(100);
        if (geteuid() == 0 && (setgroups(who.groups.size(), who.groups.data()) != 0 ||
                               setgid(who.gid) != 0 || setuid(who.uid) != 0))
            _exit(100);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return status;
}

// The exit status of body run as `who`, or -1 when it did not exit.
inline int run_as(const Identity& who, const std::function<int()>& body)
{
    const int status = run_child_as(who, body);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int run_unprivileged(const std::function<int()>& body) { return run_as(Identity{}, body); }

// Makes this whole process act as `who` while it lives, where it runs as
// root: the effective ids and groups, by which the kernel checks every file
// access and the save its own rules.  Root's own come back at its end.
class ActingAs {
public:
    explicit ActingAs(const Identity& who)
    {
        if (geteuid() != 0) return;
        root_ = true;
        groups_.resize(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
        groups_.resize(static_cast<size_t>(std::max(getgroups(static_cast<int>(groups_.size()), groups_.data()), 0)));
        gid_ = getegid();
        acting_ = setgroups(who.groups.size(), who.groups.data()) == 0 && setegid(who.gid) == 0 &&
                  seteuid(who.uid) == 0;
    }
    ~ActingAs()
    {
        if (root_ && (seteuid(0) != 0 || setegid(gid_) != 0 || setgroups(groups_.size(), groups_.data()) != 0))
            std::abort();
    }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;
    bool acting() const { return acting_; }

private:
    std::vector<gid_t> groups_;
    gid_t gid_ = 0;
    bool root_ = false;
    bool acting_ = false;
};

inline mode_t mode_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Whether the file system of `path` keeps birth times, by which a backup is
// found under any name of its file.
inline bool keeps_birth_times(const std::string& path)
{
    struct statx s {};
    return statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &s) == 0 && (s.stx_mask & STATX_BTIME) != 0;
}

inline ino_t inode_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The names in a folder, without "." and "..".
inline std::vector<std::string> entries_of(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

inline int entries_in(const std::string& dir) { return static_cast<int>(entries_of(dir).size()); }

// The backups kept in the state folder `state`, as paths, without the files
// beside them that name the backed-up file.
inline std::vector<std::string> backups_in(const std::string& state)
{
    std::vector<std::string> paths;
    for (const std::string& name : entries_of(state + "/lumra"))
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".path") != 0)
            paths.push_back(state + "/lumra/" + name);
    return paths;
}

// Sets the environment variable `name` to `value` (null: unsets it) while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* was = std::getenv(name)) previous_ = was, had_ = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_) setenv(name_.c_str(), previous_.c_str(), 1);
        else unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string previous_;
    bool had_ = false;
};

// Points XDG_STATE_HOME, where saves keep their backups, at `dir` while it lives.
class StateHome {
public:
    explicit StateHome(const std::string& dir) : env_("XDG_STATE_HOME", dir.c_str()) {}

private:
    ScopedEnv env_;
};

// The step at which a saving child kills itself, with kill_at_step as its step hook.
inline SaveStep g_kill_step = SaveStep::BackupSync;

inline int kill_at_step(SaveStep step)
{
    if (step == g_kill_step) raise(SIGKILL);
    return 0;
}

// Sets one of the save's test hooks while it lives.
template <typename Hook, void (*set)(Hook)>
class ScopedHook {
public:
    explicit ScopedHook(Hook hook) { set(hook); }
    ~ScopedHook() { set(nullptr); }
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;
};

// The step hook, and a lookup standing in for the password database's home.
using StepHook = ScopedHook<SaveStepHook, set_save_step_hook>;
using HomeHook = ScopedHook<HomeLookup, set_home_lookup>;

}  // namespace lumra::test
