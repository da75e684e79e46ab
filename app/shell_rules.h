// The shell's rules that need no window: tab titles, the window title, the
// tab that follows a close, and the key bindings.
#pragma once

#include "app/mode.h"

#include <SDL3/SDL_keycode.h>

#include <string>

namespace lumra {

// The part of `path` after its last "/" or "\"; the whole path without
// either, empty when it ends in one.  Bytes that are not UTF-8 show as U+FFFD.
std::string title_from_path(const std::string& path);

struct TitleState {
    bool has_tab = false;
    std::string tab_title;
    bool dirty = false;
    Mode mode = Mode::Viewer;
    std::string update_version;  // empty: no newer release known
};

// "Lumra", " - " title, " *", "  [editor]", then the update notice; always
// valid UTF-8, since a window system may refuse a title that is not.
std::string compose_window_title(const TitleState& s);

// Closing tab `closed` of `count_before` tabs while `active` is active:
// `active_index` is what the active index becomes before the switch (-1
// when the closed tab was the active one, so its offset is stored nowhere),
// `activate` the tab to switch to afterwards, -1 when none remains.
struct CloseOutcome {
    int active_index = -1;
    int activate = -1;
};
CloseOutcome next_active_after_close(int closed, int active, int count_before);

enum class KeyAction {
    None,
    EnterEditor,
    EnterViewer,
    Save,
    OpenFile,
    Print,
    CloseTab,
    NextTab,
    PreviousTab,
    EditorKey,       // handed to the source view
    LeaveEditor,     // Escape while the source view has the keyboard
    EscapePreview,   // clears the preview selection, else quits
    CopySelection,
    SelectAll,
    CaretChar,
    CaretWord,
    CaretLine,
    CaretLineEdge,
    CaretDocEdge,
};

struct KeyCommand {
    KeyAction action = KeyAction::None;
    bool forward = false;  // caret moves: towards the end of the document
    bool extend = false;   // caret moves: Shift held
};

// The command a key press means.  Only Control and Shift are told apart, so
// Alt or GUI may be held too; `editor_has_keys` is editor mode with a tab.
KeyCommand map_key(SDL_Keycode key, SDL_Keymod mod, bool editor_has_keys);

}  // namespace lumra
