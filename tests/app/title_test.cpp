// The titles of a tab whose file name is not UTF-8, in a real App under the
// offscreen driver.
#include "app_support.h"

#include "support/desktop.h"

#include <gtest/gtest.h>

namespace lumra {
namespace {

using namespace lumra::test;

TEST(Titles, AFileNameThatIsNotUtf8ShowsReplacementCharactersInEveryTitle)
{
    const std::string dir = make_temp_dir("title");
    ASSERT_FALSE(dir.empty());
    write_file(dir + "/a.md", "# a\n");
    write_file(dir + "/caf\xe9.md", "# caf\n");
    std::unique_ptr<App> app = start_app({dir + "/a.md", dir + "/caf\xe9.md"}, Mode::Editor);
    ASSERT_TRUE(app);
    ASSERT_EQ(app->tabs.size(), 2u);
    EXPECT_EQ(app->tabs[1].path, dir + "/caf\xe9.md") << "the path stays the bytes that name the file";
    EXPECT_EQ(app->tabs[1].title, "caf\uFFFD.md");
    EXPECT_NE(app->tabs[1].title_tex, nullptr);
    EXPECT_EQ(window_title(*app), "Lumra - caf\uFFFD.md  [editor]");

    push_text("x");
    app->step();
    EXPECT_EQ(window_title(*app), "Lumra - caf\uFFFD.md *  [editor]");
    push_key(SDLK_ESCAPE);
    app->step();
    EXPECT_EQ(window_title(*app), "Lumra - caf\uFFFD.md *");
}

}  // namespace
}  // namespace lumra
