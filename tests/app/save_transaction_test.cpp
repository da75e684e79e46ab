// A save is one transaction on the file it checked: another member of a
// shared folder who acts at any step of it, by rename or in place, never
// makes it lose their text or the saver's, never gets the saver's text under
// their ACL, and never gets a success reported for a name that no longer
// reaches the written file.
#include "save_support.h"

#include "app/save/save.h"
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumra {
namespace {

using namespace lumra::test;

constexpr char kTeamText[] = "team text\n";
constexpr char kTheirText[] = "their text\n";
constexpr char kTheirLine[] = "their line\n";
constexpr char kMine[] = "mine\n";
constexpr char kAcl[] = "system.posix_acl_access";

// What the member does at the hook's step, once, and what the step then returns.
SaveStep g_at = SaveStep::Temporary;
std::function<void()> g_act;
int g_answer = 0;

int act_at_step(SaveStep step)
{
    if (step != g_at) return 0;
    if (g_act) {
        const std::function<void()> act = std::move(g_act);
        g_act = nullptr;
        act();
    }
    return g_answer;
}

// An access ACL that lets `uid` read and write, as setfacl -m u:UID:rw writes it.
std::string acl_for(uid_t uid)
{
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    const uint32_t version = 2, none = 0xffffffffu;
    const Entry entries[] = {{0x01, 6, none}, {0x02, 6, uid}, {0x04, 4, none}, {0x10, 6, none}, {0x20, 0, none}};
    std::string value(reinterpret_cast<const char*>(&version), sizeof version);
    value.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return value;
}

bool append_file(const std::string& path, const char* text)
{
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const bool ok = fd >= 0 && write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
    if (fd >= 0) close(fd);
    return ok;
}

std::string acl_of(const std::string& path)
{
    char buf[256];
    const ssize_t n = lgetxattr(path.c_str(), kAcl, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// A folder root:4300 mode 2775 in which the saver keeps doc.md, and the
// member a file of theirs with an ACL that lets them read it.
class SaveTransactionTest : public testing::Test {
public:
    void SetUp() override
    {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to act for other users";
        shared = std::make_unique<SharedTempDir>("save-transaction");
        team = shared->path() + "/team";
        doc = team + "/doc.md";
        theirs = team + "/theirs.md";
        state = shared->path() + "/state";
        ASSERT_EQ(mkdir(team.c_str(), 0700), 0);
        ASSERT_EQ(chown(team.c_str(), 0, kTeam), 0);
        ASSERT_EQ(chmod(team.c_str(), 02775), 0);
        ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
        ASSERT_EQ(chown(state.c_str(), kSaver, kSaver), 0);
        ASSERT_EQ(run_as(kMemberId, [&] {
                      write_file(theirs, kTheirText);
                      const std::string acl = acl_for(kMember);
                      return setxattr(theirs.c_str(), kAcl, acl.data(), acl.size(), 0) == 0 ? 0 : 1;
                  }),
                  0);
        ASSERT_FALSE(acl_of(theirs).empty()) << "the file system takes no ACL";
    }
    // doc.md with the team's text, owned by `owner` with `mode`.
    void make_doc(uid_t owner, mode_t mode)
    {
        write_file(doc, kTeamText);
        ASSERT_EQ(chown(doc.c_str(), owner, kTeam), 0);
        ASSERT_EQ(chmod(doc.c_str(), mode), 0);
    }
    // The saver saves kMine over what their tab read, with the member acting at the hook's step.
    bool save(std::string* error, SaveCheck* check)
    {
        const StateHome home(state);
        const ActingAs as(kSaverId);
        EXPECT_TRUE(as.acting());
        const FileRecord then = record_of(doc);
        check->expected = &then;
        const StepHook hook(act_at_step);
        const bool saved = write_file_atomically(doc, kMine, error, nullptr, check);
        check->expected = nullptr;
        g_act = nullptr;
        g_answer = 0;
        return saved;
    }
    // The name of the saver's temporary in the folder.
    std::string temporary() const
    {
        for (const std::string& name : entries_of(team))
            if (name.starts_with(".doc.md.lumra-save-")) return team + "/" + name;
        return std::string();
    }
    void as_member(const std::function<bool()>& act) const
    {
        EXPECT_EQ(run_as(kMemberId, [&] { return act() ? 0 : 1; }), 0) << "the member's act failed";
    }
    // Their own file renamed over doc.md.
    void rename_theirs_over() const
    {
        as_member([&] { return rename(theirs.c_str(), doc.c_str()) == 0; });
    }

    std::unique_ptr<SharedTempDir> shared;
    std::string team, doc, theirs, state;
};

struct StepCase {
    const char* what;
    bool in_place;       // doc.md is the member's, mode 0664, so it is written in place
    bool exists = true;  // false: there is no doc.md; the save makes it
    SaveStep at;
    int answer;          // what the step returns: EINVAL where no exchange is offered
    void (*act)(const SaveTransactionTest&);
    const char* error;   // the start of the reason the save fails with
    const char* doc_after;
};

constexpr char kChanged[] = "another program changed it while it was saved, so its text is kept";

const StepCase kCases[] = {
    {"their file renamed over the name once the temporary is made", false, true, SaveStep::Temporary, 0,
     [](const SaveTransactionTest& t) { t.rename_theirs_over(); }, kChanged, kTheirText},
    {"their file renamed over the name just before the exchange", false, true, SaveStep::Exchange, 0,
     [](const SaveTransactionTest& t) { t.rename_theirs_over(); }, kChanged, kTheirText},
    {"their file renamed over the name where no exchange is offered", false, true, SaveStep::Exchange, EINVAL,
     [](const SaveTransactionTest& t) { t.rename_theirs_over(); }, kChanged, kTheirText},
    {"the temporary swapped for their file", false, true, SaveStep::Rename, 0,
     [](const SaveTransactionTest& t) {
         const std::string temp = t.temporary();
         t.as_member([&] {
             return !temp.empty() && rename(temp.c_str(), (t.team + "/stolen.md").c_str()) == 0 &&
                    rename(t.theirs.c_str(), temp.c_str()) == 0;
         });
     },
     "the file was replaced while it was saved", kTeamText},
    {"the temporary swapped for their file where no exchange is offered", false, true, SaveStep::Exchange, EINVAL,
     [](const SaveTransactionTest& t) {
         const std::string temp = t.temporary();
         t.as_member([&] {
             return !temp.empty() && rename(temp.c_str(), (t.team + "/stolen.md").c_str()) == 0 &&
                    rename(t.theirs.c_str(), temp.c_str()) == 0;
         });
     },
     kChanged, kTeamText},
    {"a file made at a new file's name", false, false, SaveStep::Temporary, 0,
     [](const SaveTransactionTest& t) { t.as_member([&] { return link(t.theirs.c_str(), t.doc.c_str()) == 0; }); },
     "another program made a file of that name while it was saved", kTheirText},
    {"a line appended before the lock", true, true, SaveStep::Lock, 0,
     [](const SaveTransactionTest& t) { t.as_member([&] { return append_file(t.doc, kTheirLine); }); }, kChanged,
     "team text\ntheir line\n"},
    {"a line appended during the write", true, true, SaveStep::MidWrite, 0,
     [](const SaveTransactionTest& t) { t.as_member([&] { return append_file(t.doc, kTheirLine); }); },
     "another program wrote to it while it was saved, so its text is kept", "team text\ntheir line\n"},
    {"their file renamed over the name during the write", true, true, SaveStep::MidWrite, 0,
     [](const SaveTransactionTest& t) { t.rename_theirs_over(); }, "the file was replaced while it was saved",
     kTheirText},
};

// Another member acting at each step of both ways: the save fails with its
// reason, the other program's text keeps the name, and no file carries the
// saver's text under the member's ACL.
TEST_F(SaveTransactionTest, AnotherMemberActingAtAnyStepLosesNoText)
{
    for (const StepCase& c : kCases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.exists) make_doc(c.in_place ? kMember : kSaver, c.in_place ? 0664 : 0640);
        g_at = c.at;
        g_answer = c.answer;
        g_act = [&] { c.act(*this); };
        std::string error;
        SaveCheck check;
        EXPECT_FALSE(save(&error, &check));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(read_file(doc), c.doc_after);
        for (const std::string& name : entries_of(team))
            if (read_file(team + "/" + name) == kMine) {
                // Their ACL, whose mask a chmod may have narrowed: the saver's file had none.
                EXPECT_EQ(acl_of(team + "/" + name), "") << name << " carries the member's ACL";
            }
    }
}

// Where the file system offers no exchange, a save that nobody disturbs
// renames its temporary over the file, which stays what it was.
TEST_F(SaveTransactionTest, WithoutAnExchangeTheSaveRenames)
{
    make_doc(kSaver, 0640);
    g_at = SaveStep::Exchange;
    g_answer = EINVAL;
    std::string error;
    SaveCheck check;
    ASSERT_TRUE(save(&error, &check)) << error;
    EXPECT_EQ(read_file(doc), kMine);
    EXPECT_EQ(mode_of(doc), 0640u);
    EXPECT_TRUE(check.touched);
    EXPECT_EQ(entries_of(team).size(), 2u) << "a temporary stayed behind";
}

// A name that stops reaching the written file before the save returns is a
// failure, by either way.
TEST_F(SaveTransactionTest, ANameThatStopsReachingTheWrittenFileFails)
{
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "by rename");
        SetUp();
        make_doc(in_place ? kMember : kSaver, in_place ? 0664 : 0640);
        g_at = in_place ? SaveStep::FileSync : SaveStep::FolderSync;
        g_act = [&] { rename_theirs_over(); };
        std::string error;
        SaveCheck check;
        EXPECT_FALSE(save(&error, &check));
        EXPECT_EQ(error.rfind("the file was replaced while it was saved", 0), 0u) << error;
        EXPECT_EQ(read_file(doc), kTheirText);
    }
}

// Through another user's link, a save with no record of where its name led
// creates nothing where the link points.
TEST_F(SaveTransactionTest, AnotherUsersLinkToAMissingFileIsNotFollowedWithoutARecord)
{
    const std::string home = shared->path() + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(chown(home.c_str(), kSaver, kSaver), 0);
    as_member([&] { return symlink((home + "/authorized_keys").c_str(), doc.c_str()) == 0; });
    std::string error;
    {
        const ActingAs as(kSaverId);
        EXPECT_FALSE(write_file_atomically(doc, kMine, &error));
    }
    EXPECT_EQ(error.rfind("it now reaches another file, through a symbolic link of another user, at " + home +
                              "/authorized_keys",
                          0),
              0u)
        << error;
    EXPECT_TRUE(entries_of(home).empty());
}

}  // namespace
}  // namespace lumra
