// The private fallback page that one window's prints share.
#include "app/print_file.h"
#include "support/desktop.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace lumra {
namespace {

using test::make_temp_dir;
using test::read_file;
using test::write_file;

// Counts the entries of `dir` whose names begin with "lumra-print-". `rfind` with position 0 only
// matches at the start, so this is a prefix test, and each match adds 1.
int pages_in(const std::string& dir)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        n += entry.path().filename().string().rfind("lumra-print-", 0) == 0;
    return n;
}

// `lstat` does not follow a link, so a symlink fails `S_ISREG`. The mode must be exactly 0600,
// with no other bits, and the owner must be the effective user.
bool is_private_page(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) == 0600 &&
           st.st_uid == geteuid();
}

// Reusing the same `page` slot across three writes must give back one path each time. The first
// text is the longest, so a page that was not truncated would still hold its tail after
// "<p>c</p>".
TEST(FallbackPage, EveryPrintOfAWindowRewritesOnePage)
{
    const std::string tmp = make_temp_dir("print-reuse");
    std::string page;
    std::string first, second, third;
    ASSERT_EQ(write_print_page("<p>a long first page</p>", "", tmp, &first, &page),
              PrintWrite::Written);
    ASSERT_EQ(write_print_page("<p>b</p>", "", tmp, &second, &page), PrintWrite::Written);
    ASSERT_EQ(write_print_page("<p>c</p>", "", tmp, &third, &page), PrintWrite::Written);
    EXPECT_EQ(first.rfind(tmp + "/lumra-print-", 0), 0u) << first;
    EXPECT_EQ(second, first);
    EXPECT_EQ(third, first);
    EXPECT_EQ(read_file(first), "<p>c</p>") << "the page is truncated before it is rewritten";
    EXPECT_TRUE(is_private_page(first));
    EXPECT_EQ(pages_in(tmp), 1);

    // A fresh, empty slot stands for a second window. It must get its own file and leave the first
    // window's page as it was.
    std::string other_window;
    std::string other;
    ASSERT_EQ(write_print_page("<p>d</p>", "", tmp, &other, &other_window), PrintWrite::Written);
    EXPECT_NE(other, first) << "each window has a page of its own";
    EXPECT_EQ(read_file(first), "<p>c</p>");
}

struct Replacement {
    const char* name;
    // Puts something else at the remembered page's path; `victim` is a file
    // that must come through unchanged.
    std::function<void(const std::string& page, const std::string& victim)> replace;
    // Marks cases that only root can set up, because they give the file to another owner.
    bool needs_root = false;
};

// Each case swaps what sits at the remembered path for something that is not the private page. The
// next write must then make a new page and leave both the old path and `victim` exactly as they
// were.
TEST(FallbackPage, ARememberedPageReplacedByAnythingElseIsLeftAlone)
{
    const Replacement cases[] = {
        {"a link to another file",
         [](const std::string& page, const std::string& victim) {
             unlink(page.c_str());
             symlink(victim.c_str(), page.c_str());
         }},
        {"a second name of another file",
         [](const std::string& page, const std::string& victim) {
             unlink(page.c_str());
             link(victim.c_str(), page.c_str());
         }},
        {"the page opened to other users",
         [](const std::string& page, const std::string&) { chmod(page.c_str(), 0644); }},
        {"a FIFO", [](const std::string& page,
                      const std::string&) { unlink(page.c_str()), mkfifo(page.c_str(), 0600); }},
        {"nothing", [](const std::string& page, const std::string&) { unlink(page.c_str()); }},
        {"another user's file",
         [](const std::string& page, const std::string&) {
             unlink(page.c_str());
             write_file(page, "someone's notes");
             chmod(page.c_str(), 0600);
             const passwd* nobody = getpwnam("nobody");
             if (nobody && chown(page.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) unlink(page.c_str());
         },
         true},
    };
    for (const Replacement& c : cases) {
        // Root-only cases are skipped unless the process is root and a "nobody" account exists to
        // own the file.
        if (c.needs_root && (geteuid() != 0 || !getpwnam("nobody"))) continue;
        const std::string tmp = make_temp_dir("print-replaced");
        const std::string victim = tmp + "/victim.txt";
        write_file(victim, "keep me");
        std::string page;
        std::string first, second;
        ASSERT_EQ(write_print_page("<p>1</p>", "", tmp, &first, &page), PrintWrite::Written)
            << c.name;
        c.replace(first, victim);
        struct stat before{};
        // The replaced entry's inode is recorded now. If the next write deleted, renamed over or
        // recreated that entry, the inode would change.
        lstat(first.c_str(), &before);
        // Reading a FIFO would wait for a writer.
        const bool fifo = S_ISFIFO(before.st_mode);
        const std::string left = fifo ? "" : read_file(first);

        ASSERT_EQ(write_print_page("<p>2</p>", "", tmp, &second, &page), PrintWrite::Written)
            << c.name;
        EXPECT_NE(second, first) << c.name;
        EXPECT_EQ(read_file(second), "<p>2</p>") << c.name;
        EXPECT_TRUE(is_private_page(second)) << c.name;
        EXPECT_EQ(read_file(victim), "keep me") << c.name;
        struct stat after{};
        lstat(first.c_str(), &after);
        // An equal inode shows the entry at the old path was neither replaced nor removed by the
        // second write.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        if (!fifo) {
            EXPECT_EQ(read_file(first), left) << c.name;
        }

        // After the fallback, `page` holds the fresh page, so the following write must reuse it
        // rather than make a third file.
        std::string third;
        ASSERT_EQ(write_print_page("<p>3</p>", "", tmp, &third, &page), PrintWrite::Written);
        EXPECT_EQ(third, second) << c.name << ": the fresh page is the one reused next";
    }
}

}  // namespace
}  // namespace lumra
