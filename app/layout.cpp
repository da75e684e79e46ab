/*
 * Builds the window's geometry from the output size, tab count, mode and split ratio, and lays out
 * the tab bar from title widths. The hit tests read these same rectangles, so clicks match what is
 * drawn. split_ratio_for_drag yields the ratio that compute_panes takes next.
 */
#include "app/layout.h"

#include <algorithm>

namespace lumra {

PaneLayout compute_panes(int width, int height, int tab_count, Mode mode, float split_ratio)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    PaneLayout p;
    // With a single tab there is no bar, so content starts at y 0.
    p.tab_bar_height = tab_count >= 2 ? kTabBarHeight : 0.0f;
    const float t = p.tab_bar_height;
    p.content = {0, t, w, h - t};
    p.pen_button = {w - kPenButtonMargin - kPenButtonSize, h - kPenButtonMargin - kPenButtonSize,
                    kPenButtonSize, kPenButtonSize};
    if (mode == Mode::Editor) {
        // The divider's width is taken out before the ratio splits the rest. For example, width
        // 1006 at ratio 0.5 gives an editor 500 wide, a divider at 500 and a preview from 506,
        // also 500 wide.
        const float editor_w = (w - kDividerWidth) * split_ratio;
        p.editor = {0, t, editor_w, h - t};
        p.divider = {editor_w, t, kDividerWidth, h - t};
        const float preview_x = editor_w + kDividerWidth;
        p.preview = {preview_x, t, w - preview_x, h - t};
    } else {
        p.editor = {0, t, 0, h - t};
        p.divider = {0, t, 0, h - t};
        p.preview = p.content;
    }
    return p;
}

bool point_in_rect(const SDL_FRect& r, float x, float y)
{
    // With half-open edges, neighbouring rects such as editor and divider never both claim the
    // pixel on their shared edge.
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

float split_ratio_for_drag(float x, int width, float current)
{
    if (width <= 0) return current;
    return std::clamp(x / static_cast<float>(width), kMinSplitRatio, kMaxSplitRatio);
}

std::vector<TabRect> layout_tab_bar(const std::vector<int>& title_widths)
{
    std::vector<TabRect> rects;
    if (title_widths.size() < 2) return rects;
    rects.reserve(title_widths.size());
    float x = 4.0f;
    for (int tw : title_widths) {
        // A 100-pixel title gives a tab 156 wide whose close box starts at x + 128. Any title
        // under 24 pixels gets the minimum of 80.
        const float w = std::max(80.0f, static_cast<float>(tw) + 56.0f);
        rects.push_back({x, w, x + w - 28.0f});
        x += w + 1.0f;
    }
    return rects;
}

int tab_hit_test(const std::vector<TabRect>& rects, float tab_bar_height, float x, float y)
{
    // A point above or below the bar misses every tab without trying any rect.
    if (y < 0 || y >= tab_bar_height) return -1;
    for (size_t i = 0; i < rects.size(); ++i)
        if (x >= rects[i].x && x < rects[i].x + rects[i].w) return static_cast<int>(i);
    return -1;
}

bool tab_close_hit_test(const std::vector<TabRect>& rects, int i, float x, float y)
{
    if (i < 0 || i >= static_cast<int>(rects.size())) return false;
    const float cx = rects[static_cast<size_t>(i)].close_x;
    return x >= cx && x <= cx + kCloseBoxWidth && y >= kCloseBoxTop && y <= kCloseBoxBottom;
}

}  // namespace lumra
