// A source view on an offscreen renderer with the real editor font, and
// builders for synthesised SDL events.
#pragma once

#include "editor/edit_buffer.h"
#include "editor/editor_view.h"
#include "support/headless.h"

#include <gtest/gtest.h>

#include <string>

namespace lumra::test {

class EditorViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(screen.ok());
        ASSERT_TRUE(view.init(screen.renderer(), font_dir(), 15.0f));
        SDL_SetModState(SDL_KMOD_NONE);
    }

    // A rectangle at the origin whose wrap width is `cols` cells for a
    // buffer of fewer than 100 lines.
    SDL_FRect rect_for(int cols, float height = 600.0f) const {
        float gutter = view.char_width() * 2.0f + 20.0f;
        return SDL_FRect{0.0f, 0.0f, gutter + 20.0f + view.char_width() * cols + 0.5f, height};
    }

    // The left edge of the text area of `rect` for a short buffer.
    float text_left(const SDL_FRect& rect) const {
        return rect.x + view.char_width() * 2.0f + 30.0f;
    }

    // The vertical middle of a row, with no scroll.
    float row_y(const SDL_FRect& rect, int row) const {
        return rect.y + 8.0f + (row + 0.5f) * view.line_height();
    }

    EditBuffer load(const std::string& text) {
        EditBuffer b;
        b.set_text(text);
        return b;
    }

    // Counts the pixels of an area that differ from `c`.
    int pixels_not(SDL_Rect area, SDL_Color c) {
        SDL_Surface* s = SDL_RenderReadPixels(screen.renderer(), &area);
        if (!s) return -1;
        int count = 0;
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) {
                SDL_Color p{0, 0, 0, 0};
                SDL_ReadSurfacePixel(s, x, y, &p.r, &p.g, &p.b, &p.a);
                if (!same_color(p, c, 2)) ++count;
            }
        SDL_DestroySurface(s);
        return count;
    }

    HeadlessRenderer screen{800, 600};
    EditorView view;
};

inline SDL_Event key_event(SDL_Keycode key, SDL_Keymod mod = SDL_KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.key = key;
    e.key.mod = mod;
    e.key.down = true;
    return e;
}

inline SDL_Event text_event(const char* text) {
    SDL_Event e{};
    e.type = SDL_EVENT_TEXT_INPUT;
    e.text.text = text;
    return e;
}

inline SDL_Event button_event(Uint32 type, float x, float y, Uint8 button = SDL_BUTTON_LEFT,
                              Uint8 clicks = 1) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    return e;
}

inline SDL_Event motion_event(float x, float y) {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

inline SDL_Event wheel_event(float amount) {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_WHEEL;
    e.wheel.y = amount;
    return e;
}

}  // namespace lumra::test
