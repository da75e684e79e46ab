// The shell's rules that need no window: command line, panes, tab bar, title,
// the tab after a close and the key map.
#include "app/command_line.h"
#include "app/layout.h"
#include "app/shell_rules.h"

#include <gtest/gtest.h>

namespace lumra {
namespace {

// One row of the table: the arguments in order, and the action, mode and file list the parser
// should give for them.
struct CommandLineCase {
    std::vector<std::string> args;
    StartAction action;
    Mode mode;
    std::vector<std::string> files;
};

// The rows pin these rules. The last of -v/-e and their long forms decides the mode. The first
// action flag decides the action and ends reading, so {"a.md", "--version", "b.md"} keeps only
// "a.md" and {"-h", "-V"} gives help. Anything else, even "-x", "-" or "--nope", is a file, and a
// repeated file is kept twice.
TEST(CommandLine, ReadsArgumentsInOrder)
{
    const CommandLineCase cases[] = {
        {{}, StartAction::Run, Mode::Viewer, {}},
        {{"-e"}, StartAction::Run, Mode::Editor, {}},
        {{"--edit", "a.md"}, StartAction::Run, Mode::Editor, {"a.md"}},
        {{"--editor", "-v"}, StartAction::Run, Mode::Viewer, {}},
        {{"-v", "-e"}, StartAction::Run, Mode::Editor, {}},
        {{"--viewer", "x", "y"}, StartAction::Run, Mode::Viewer, {"x", "y"}},
        {{"a.md", "--version", "b.md"}, StartAction::PrintVersion, Mode::Viewer, {"a.md"}},
        {{"-V"}, StartAction::PrintVersion, Mode::Viewer, {}},
        {{"-h", "-V"}, StartAction::PrintHelp, Mode::Viewer, {}},
        {{"--help"}, StartAction::PrintHelp, Mode::Viewer, {}},
        {{"--update", "--version"}, StartAction::Update, Mode::Viewer, {}},
        {{"--check-update"}, StartAction::CheckUpdate, Mode::Viewer, {}},
        {{"--bg-update-check"}, StartAction::BgUpdateCheck, Mode::Viewer, {}},
        {{"-x", "-", "--nope"}, StartAction::Run, Mode::Viewer, {"-x", "-", "--nope"}},
        {{"a.md", "a.md"}, StartAction::Run, Mode::Viewer, {"a.md", "a.md"}},
    };
    for (const CommandLineCase& c : cases) {
        const CommandLine cl = parse_command_line(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        // Joins the arguments with spaces so a failing row names its own command line.
        SCOPED_TRACE(joined);
        EXPECT_EQ(cl.action, c.action);
        // The mode is compared only when the action is Run; the other rows list Viewer, but their
        // mode is never checked.
        if (c.action == StartAction::Run) {
            EXPECT_EQ(cl.mode, c.mode);
        }
        EXPECT_EQ(cl.files, c.files);
    }
}

TEST(CommandLine, VersionAndHelpText)
{
    // The version line is the program name, a space, the version and a newline.
    EXPECT_EQ(version_text("1.2.1"), "lumra 1.2.1\n");
    // The help text is compared byte for byte, so changing any option's wording or its column
    // alignment means changing this string too; --bg-update-check is parsed but does not appear
    // here.
    EXPECT_EQ(help_text("1.2.1"),
              "lumra 1.2.1 - lightweight markdown viewer and editor\n\nUsage: lumra [options] "
              "[file.md ...]\n\nOptions:\n  -v, --viewer        open in the viewer (the "
              "default)\n  -e, --editor,\n      --edit          open in the editor, source "
              "beside the render\n  -V, --version       print version and exit\n  -h, --help "
              "         show this help and exit\n      --check-update  check whether a newer "
              "release is available\n      --update        download and install the latest "
              "release\n");
}

// EXPECT_FLOAT_EQ allows a few ulps of difference, so sizes that come from halving a float width
// still match whole numbers.
void expect_rect(const SDL_FRect& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.w, w);
    EXPECT_FLOAT_EQ(r.h, h);
}

// One tab gives no tab bar: the preview fills the window and the editor and divider have zero
// width. The pen button is 44 square and sits 18 in from the right and bottom: 900-18-44 = 838 and
// 700-18-44 = 638.
TEST(Panes, ViewerModeGivesThePreviewTheContentArea)
{
    const PaneLayout one = compute_panes(900, 700, 1, Mode::Viewer, 0.5f);
    EXPECT_FLOAT_EQ(one.tab_bar_height, 0);
    expect_rect(one.content, 0, 0, 900, 700);
    expect_rect(one.preview, 0, 0, 900, 700);
    expect_rect(one.editor, 0, 0, 0, 700);
    expect_rect(one.divider, 0, 0, 0, 700);
    expect_rect(one.pen_button, 838, 638, 44, 44);

    // Two tabs add a 36-high bar and push the content down to 700-36 = 664 high. The pen button
    // stays at the window corner, not the content's. Zero tabs, like one, give no bar.
    const PaneLayout two = compute_panes(900, 700, 2, Mode::Viewer, 0.5f);
    EXPECT_FLOAT_EQ(two.tab_bar_height, 36);
    expect_rect(two.preview, 0, 36, 900, 664);
    expect_rect(two.pen_button, 838, 638, 44, 44);
    EXPECT_FLOAT_EQ(compute_panes(900, 700, 0, Mode::Viewer, 0.5f).tab_bar_height, 0);
}

// The 6-wide divider is taken out first and the rest is split at the ratio: (806-6)/2 = 400, so
// the divider starts at 400 and the preview at 406.
TEST(Panes, EditorModeSplitsAroundTheDivider)
{
    const PaneLayout p = compute_panes(806, 500, 1, Mode::Editor, 0.5f);
    expect_rect(p.editor, 0, 0, 400, 500);
    expect_rect(p.divider, 400, 0, 6, 500);
    expect_rect(p.preview, 406, 0, 400, 500);

    // (900-6)/2 = 447, so the divider sits at 447 and the preview at 453, all 36 down because
    // three tabs show the bar.
    const PaneLayout q = compute_panes(900, 700, 3, Mode::Editor, 0.5f);
    expect_rect(q.editor, 0, 36, 447, 664);
    expect_rect(q.divider, 447, 36, 6, 664);
    expect_rect(q.preview, 453, 36, 447, 664);
    expect_rect(q.pen_button, 838, 638, 44, 44);

    // The pen button follows the window size: 1200-62 = 1138 and 900-62 = 838.
    const PaneLayout resized = compute_panes(1200, 900, 1, Mode::Editor, 0.5f);
    expect_rect(resized.pen_button, 1138, 838, 44, 44);
}

// The left and top edges are inside and the right and bottom edges are outside: {10, 20, 30, 40}
// covers x in [10, 40) and y in [20, 60).
TEST(Panes, PointsAreHalfOpen)
{
    const SDL_FRect r = {10, 20, 30, 40};
    EXPECT_TRUE(point_in_rect(r, 10, 20));
    EXPECT_TRUE(point_in_rect(r, 39.9f, 59.9f));
    EXPECT_FALSE(point_in_rect(r, 40, 30));
    EXPECT_FALSE(point_in_rect(r, 20, 60));
    // A zero-width rect holds no point, which keeps the zero-width editor and divider of viewer
    // mode from being hit.
    EXPECT_FALSE(point_in_rect({0, 0, 0, 10}, 0, 5));
}

// The ratio is x/w clamped to [0.15, 0.85]. 300/900 = 1/3 is kept, 90/900 = 0.1 is raised to 0.15,
// and -30 and 2000 go to the ends. A width of zero or below returns the current ratio unchanged,
// with no division.
TEST(Panes, DividerDragIsClampedToTheWholeWidth)
{
    struct Case { float x; int w; float current; float want; };
    const Case cases[] = {
        {450, 900, 0.5f, 0.5f},   {-30, 900, 0.5f, 0.15f}, {2000, 900, 0.5f, 0.85f},
        {90, 900, 0.3f, 0.15f},   {300, 900, 0.5f, 1.0f / 3}, {300, 0, 0.42f, 0.42f},
        {300, -5, 0.42f, 0.42f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(split_ratio_for_drag(c.x, c.w, c.current), c.want);
}

// Tabs start at x = 4 with a 1-wide gap between them. Each is its title width plus 56, but at
// least 80: 20 gives 80 and 200 gives 256. The close button starts 28 before the right edge:
// 4+80-28 = 56 and 85+256-28 = 313.
TEST(TabBar, TabsFromTitleWidths)
{
    const std::vector<TabRect> r = layout_tab_bar({20, 200});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_FLOAT_EQ(r[0].x, 4);
    EXPECT_FLOAT_EQ(r[0].w, 80);
    EXPECT_FLOAT_EQ(r[0].close_x, 56);
    EXPECT_FLOAT_EQ(r[1].x, 85);
    EXPECT_FLOAT_EQ(r[1].w, 256);
    EXPECT_FLOAT_EQ(r[1].close_x, 313);

    // Zero or one title gives no tabs, which matches the missing bar below two tabs. Empty titles
    // still get the 80 minimum, so the third tab starts at 4+81+81.
    EXPECT_TRUE(layout_tab_bar({}).empty());
    EXPECT_TRUE(layout_tab_bar({100}).empty());
    const std::vector<TabRect> untitled = layout_tab_bar({0, 0, 0});
    EXPECT_FLOAT_EQ(untitled[2].x, 4 + 81 + 81);
    EXPECT_FLOAT_EQ(untitled[2].w, 80);
}

// Tab rects are half open: tab 0 covers x [4, 84) and tab 1 covers [85, 341), both within y [0,
// 36). The gap at 84, the margin at 3, and points above or below the bar all give -1; a bar height
// of 0 matches nothing.
TEST(TabBar, HitTests)
{
    const std::vector<TabRect> r = layout_tab_bar({20, 200});
    struct Case { float x, y; int tab; };
    const Case cases[] = {
        {4, 0, 0},   {83.9f, 35.9f, 0}, {84, 10, -1}, {85, 10, 1},  {340.9f, 10, 1},
        {341, 10, -1}, {500, 10, -1},   {10, 36, -1}, {10, -1, -1}, {3, 10, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(tab_hit_test(r, 36, c.x, c.y), c.tab) << c.x << "," << c.y;
    EXPECT_EQ(tab_hit_test(r, 0, 10, 0), -1);

    // Unlike the tabs, the close box includes both ends: x from close_x to close_x+14 and y from
    // 11 to 25, so 56..70 for tab 0. An index outside the list, 2 or -1, gives false.
    EXPECT_TRUE(tab_close_hit_test(r, 0, 56, 11));
    EXPECT_TRUE(tab_close_hit_test(r, 0, 70, 25));
    EXPECT_FALSE(tab_close_hit_test(r, 0, 70.1f, 20));
    EXPECT_FALSE(tab_close_hit_test(r, 0, 60, 10.9f));
    EXPECT_FALSE(tab_close_hit_test(r, 0, 60, 25.1f));
    EXPECT_TRUE(tab_close_hit_test(r, 1, 320, 18));
    EXPECT_FALSE(tab_close_hit_test(r, 2, 320, 18));
    EXPECT_FALSE(tab_close_hit_test(r, -1, 56, 18));
}

// The last component is taken after either '/' or '\', so Windows-style and mixed paths work. A
// trailing separator or an empty path gives an empty title.
TEST(Titles, TabTitleIsTheLastPathComponent)
{
    EXPECT_EQ(title_from_path("docs/a.md"), "a.md");
    EXPECT_EQ(title_from_path("a.md"), "a.md");
    EXPECT_EQ(title_from_path("C:\\notes\\b.md"), "b.md");
    EXPECT_EQ(title_from_path("x/y\\z.md"), "z.md");
    EXPECT_EQ(title_from_path("dir/"), "");
    EXPECT_EQ(title_from_path(""), "");
}

// The cases show the pieces in order. "Lumra" comes first, then " - name" when there is a file, "
// *" when it is modified, "  [editor]" in editor mode, and the update notice when a version string
// is set. Without a file the name and mark are left out.
TEST(Titles, WindowTitlePieces)
{
    struct Case { TitleState s; std::string want; };
    const Case cases[] = {
        {{}, "Lumra"},
        {{true, "a.md", false, Mode::Viewer, ""}, "Lumra - a.md"},
        {{true, "a.md", true, Mode::Viewer, ""}, "Lumra - a.md *"},
        {{true, "a.md", true, Mode::Editor, ""}, "Lumra - a.md *  [editor]"},
        {{false, "", false, Mode::Editor, ""}, "Lumra  [editor]"},
        {{true, "b.md", false, Mode::Editor, "2.0.0"},
         "Lumra - b.md  [editor]  (update 2.0.0 available, run: lumra --update)"},
        {{false, "", false, Mode::Viewer, "1.3"}, "Lumra  (update 1.3 available, run: lumra --update)"},
    };
    for (const Case& c : cases) EXPECT_EQ(compose_window_title(c.s), c.want);
}

// Each maximal invalid subpart becomes one U+FFFD. A sequence cut short after a valid start, such
// as e2 82, is one replacement. Bytes that cannot continue a sequence each get their own: the
// overlong c0 af gives two, the surrogate ed a0 80 gives three, and f4 90 80 80, past U+10FFFF,
// gives four. Valid multi-byte characters are kept.
TEST(Titles, BytesThatAreNotUtf8ShowAsReplacementCharacters)
{
    struct Case { std::string name; std::string want; };
    const Case cases[] = {
        {"caf\xe9.md", "caf\uFFFD.md"},                      // a Latin-1 name
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.md", "caf\u00e9 \u20ac \U0001F600.md"},  // kept
        {"\xc0\xaf.md", "\uFFFD\uFFFD.md"},                  // overlong "/"
        {"\xed\xa0\x80.md", "\uFFFD\uFFFD\uFFFD.md"},         // a surrogate
        {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},       // past U+10FFFF
        {"\xe2\x82.md", "\uFFFD.md"},                      // a cut character is one replacement
        {"end\xf0\x9f\x98", "end\uFFFD"},
        {"\x80\xbf\xfe\xff", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        // Each name is checked twice: as a tab title taken from a path, and inside the composed
        // window title.
        EXPECT_EQ(title_from_path("/d/" + c.name), c.want) << c.name;
        const std::string title = compose_window_title({true, title_from_path(c.name), true, Mode::Editor, ""});
        EXPECT_EQ(title, "Lumra - " + c.want + " *  [editor]") << c.name;
    }
    // The composing step cleans its own pieces too: a raw name and update version that never went
    // through title_from_path still give UTF-8.
    EXPECT_EQ(compose_window_title({true, "caf\xe9.md", false, Mode::Viewer, "2.\xff"}),
              "Lumra - caf\uFFFD.md  (update 2.\uFFFD available, run: lumra --update)")
        << "whatever its pieces hold, the window title is UTF-8";
}

// If the active tab survives, active_index is its index after the removal and activate equals it.
// If the active tab is closed, active_index is -1 and activate is the tab to switch to, counted in
// the shortened list. Closing middle tab 1 of 3 activates 1, the old right neighbour; closing last
// tab 2 of 3 activates 1; closing the only tab gives -1.
TEST(CloseTab, NextActiveTab)
{
    struct Case { int closed, active, count, active_index, activate; };
    const Case cases[] = {
        {0, 2, 3, 1, 1},    // a tab before the active one: the same tab stays active
        {2, 0, 3, 0, 0},    // a tab after it: nothing moves
        {1, 1, 3, -1, 1},   // the active middle tab: its right neighbour
        {2, 2, 3, -1, 1},   // the active last tab: the new last tab
        {0, 0, 2, -1, 0},
        {0, 0, 1, -1, -1},  // the only tab
    };
    for (const Case& c : cases) {
        const CloseOutcome o = next_active_after_close(c.closed, c.active, c.count);
        EXPECT_EQ(o.active_index, c.active_index) << c.closed << " " << c.active;
        EXPECT_EQ(o.activate, c.activate) << c.closed << " " << c.active;
    }
}

// Any GUI modifier maps to None, while Alt added to Ctrl still gives Save. Ctrl+C, Ctrl+A, plain
// Tab, Down and Escape depend on the editor flag. In the editor they give EditorKey, or
// LeaveEditor for Escape; in the viewer they give CopySelection, SelectAll, EscapePreview or caret
// moves.
TEST(KeyMap, ShortcutsThenTheKeyboardOwner)
{
    const SDL_Keymod ctrl = SDL_KMOD_LCTRL, rctrl = SDL_KMOD_RCTRL;
    const SDL_Keymod cs = SDL_KMOD_LCTRL | SDL_KMOD_RSHIFT;
    const SDL_Keymod shift = SDL_KMOD_LSHIFT;
    struct Case { SDL_Keycode key; SDL_Keymod mod; bool editor; KeyCommand want; };
    const Case cases[] = {
        {SDLK_F2, SDL_KMOD_NONE, false, {KeyAction::EnterEditor}},
        {SDLK_F2, shift, true, {KeyAction::EnterEditor}},
        {SDLK_E, ctrl, false, {KeyAction::EnterEditor}},
        {SDLK_E, cs, true, {KeyAction::EnterViewer}},
        {SDLK_F3, SDL_KMOD_LALT, true, {KeyAction::EnterViewer}},
        {SDLK_S, ctrl | SDL_KMOD_LALT, true, {KeyAction::Save}},
        {SDLK_S, rctrl, false, {KeyAction::Save}},
        {SDLK_O, ctrl, true, {KeyAction::OpenFile}},
        {SDLK_P, ctrl, false, {KeyAction::Print}},
        {SDLK_W, ctrl, true, {KeyAction::CloseTab}},
        {SDLK_TAB, ctrl, true, {KeyAction::NextTab}},
        {SDLK_TAB, cs, false, {KeyAction::PreviousTab}},
        {SDLK_TAB, SDL_KMOD_NONE, true, {KeyAction::EditorKey}},
        {SDLK_ESCAPE, SDL_KMOD_NONE, true, {KeyAction::LeaveEditor}},
        {SDLK_ESCAPE, shift, false, {KeyAction::EscapePreview}},
        {SDLK_C, ctrl, true, {KeyAction::EditorKey}},
        {SDLK_A, ctrl, true, {KeyAction::EditorKey}},
        {SDLK_C, ctrl, false, {KeyAction::CopySelection}},
        {SDLK_A, rctrl, false, {KeyAction::SelectAll}},
        {SDLK_S, SDL_KMOD_LGUI, false, {KeyAction::None}},
        {SDLK_E, SDL_KMOD_GUI, false, {KeyAction::None}},
        {SDLK_PAGEDOWN, SDL_KMOD_NONE, false, {KeyAction::None}},
        {SDLK_C, SDL_KMOD_NONE, false, {KeyAction::None}},
        {SDLK_HOME, SDL_KMOD_NONE, false, {KeyAction::CaretLineEdge, false, false}},
        {SDLK_END, shift, false, {KeyAction::CaretLineEdge, true, true}},
        {SDLK_HOME, ctrl, false, {KeyAction::CaretDocEdge, false, false}},
        {SDLK_END, cs, false, {KeyAction::CaretDocEdge, true, true}},
        {SDLK_LEFT, SDL_KMOD_NONE, false, {KeyAction::CaretChar, false, false}},
        {SDLK_RIGHT, shift, false, {KeyAction::CaretChar, true, true}},
        {SDLK_LEFT, ctrl, false, {KeyAction::CaretWord, false, false}},
        {SDLK_RIGHT, cs, false, {KeyAction::CaretWord, true, true}},
        {SDLK_UP, ctrl, false, {KeyAction::CaretLine, false, false}},
        {SDLK_DOWN, shift, false, {KeyAction::CaretLine, true, true}},
        {SDLK_DOWN, SDL_KMOD_NONE, true, {KeyAction::EditorKey}},
    };
    for (const Case& c : cases) {
        const KeyCommand k = map_key(c.key, c.mod, c.editor);
        SCOPED_TRACE(testing::Message() << "key " << c.key << " mod " << c.mod
                                        << " editor " << c.editor);
        // For caret moves, forward is true for End, Right and Down and extend is true when Shift
        // is held; adding Ctrl switches Home/End to the document edge and Left/Right to words.
        EXPECT_EQ(k.action, c.want.action);
        EXPECT_EQ(k.forward, c.want.forward);
        EXPECT_EQ(k.extend, c.want.extend);
    }
}

}  // namespace
}  // namespace lumra
