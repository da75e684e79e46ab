// Geometry of the window's panes and of the tab bar, from the render output
// size alone, so drawing and hit testing always agree.
#pragma once

#include "app/mode.h"

#include <SDL3/SDL_rect.h>

#include <vector>

namespace lumra {

inline constexpr float kTabBarHeight = 36.0f;  // with two or more tabs open
inline constexpr float kDividerWidth = 6.0f;
inline constexpr float kMinSplitRatio = 0.15f;
inline constexpr float kMaxSplitRatio = 0.85f;
inline constexpr float kPenButtonSize = 44.0f;
inline constexpr float kPenButtonMargin = 18.0f;

struct PaneLayout {
    float tab_bar_height = 0;
    SDL_FRect content{};
    SDL_FRect editor{};   // width 0 in viewer mode
    SDL_FRect divider{};  // width 0 in viewer mode
    SDL_FRect preview{};
    SDL_FRect pen_button{};
};

// The panes for an output of width x height with `tab_count` tabs open.
PaneLayout compute_panes(int width, int height, int tab_count, Mode mode, float split_ratio);

// Half-open: left and top edges inside, right and bottom edges outside.
bool point_in_rect(const SDL_FRect& r, float x, float y);

// The split ratio while the divider is dragged to x: x over the whole width,
// kept within the limits; an output without width keeps `current`.
float split_ratio_for_drag(float x, int width, float current);

// One drawn tab: left edge, width and left edge of its close box.
struct TabRect {
    float x = 0;
    float w = 0;
    float close_x = 0;
};

inline constexpr float kTabTop = 4.0f;
inline constexpr float kTabHeight = 32.0f;
inline constexpr float kCloseBoxWidth = 14.0f;
inline constexpr float kCloseBoxTop = 11.0f;
inline constexpr float kCloseBoxBottom = 25.0f;

// Tabs laid out left to right from x 4, one pixel apart, each as wide as its
// title texture plus 56 and at least 80; empty with fewer than two tabs.
std::vector<TabRect> layout_tab_bar(const std::vector<int>& title_widths);

// The index of the tab under the point, or -1 (also outside the bar).
int tab_hit_test(const std::vector<TabRect>& rects, float tab_bar_height, float x, float y);

// Whether the point lies on tab i's close box, edges included.
bool tab_close_hit_test(const std::vector<TabRect>& rects, int i, float x, float y);

}  // namespace lumra
