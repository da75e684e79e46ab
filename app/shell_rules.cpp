/*
 * Rules the shell follows without needing a window: a tab's title from its path, the window title
 * built from the shell's state, which tab becomes active after one closes, and which command each
 * key press means.
 */
#include "app/shell_rules.h"

#include "document/utf8.h"

namespace lumra {

std::string title_from_path(const std::string& path)
{
    const std::string_view whole = path;
    // Either separator counts, so "a/b\\c.md" gives "c.md".
    const size_t sep = whole.find_last_of("/\\");
    return to_valid_utf8(sep == std::string_view::npos ? whole : whole.substr(sep + 1));
}

std::string compose_window_title(const TitleState& s)
{
    std::string t = "Lumra";
    if (s.has_tab) {
        t += " - " + s.tab_title;
        if (s.dirty) t += " *";
    }
    if (s.mode == Mode::Editor) t += "  [editor]";
    if (!s.update_version.empty())
        t += "  (update " + s.update_version + " available, run: lumra --update)";
    return to_valid_utf8(t);
}

CloseOutcome next_active_after_close(int closed, int active, int count_before)
{
    CloseOutcome out;
    // Tabs after the closed one shift down by one; for example, closing tab 1 of 4 while tab 3 is
    // active makes the active index 2 and switches to 2.
    const int remaining = count_before - 1;
    if (remaining <= 0) return out;
    if (closed < active) {
        out.active_index = active - 1;
        out.activate = active - 1;
    } else if (closed > active) {
        out.active_index = active;
        out.activate = active;
    } else {
        out.active_index = -1;
        // The tab that slid into the closed one's place gets focus, or the new last tab when the
        // closed one was last: closing active tab 3 of 4 activates 2, and closing active tab 1 of
        // 4 activates 1.
        out.activate = closed < remaining ? closed : remaining - 1;
    }
    return out;
}

namespace {

KeyCommand caret_command(SDL_Keycode key, bool ctrl, bool shift)
{
    switch (key) {
    case SDLK_HOME:
        // forward is false for Home and true for End, so false means the start of the line or
        // document.
        return {ctrl ? KeyAction::CaretDocEdge : KeyAction::CaretLineEdge, false, shift};
    case SDLK_END:
        return {ctrl ? KeyAction::CaretDocEdge : KeyAction::CaretLineEdge, true, shift};
    case SDLK_LEFT:
        return {ctrl ? KeyAction::CaretWord : KeyAction::CaretChar, false, shift};
    case SDLK_RIGHT:
        return {ctrl ? KeyAction::CaretWord : KeyAction::CaretChar, true, shift};
    case SDLK_UP:
        return {KeyAction::CaretLine, false, shift};
    case SDLK_DOWN:
        return {KeyAction::CaretLine, true, shift};
    default:
        return {};
    }
}

}  // namespace

KeyCommand map_key(SDL_Keycode key, SDL_Keymod mod, bool editor_has_keys)
{
    const bool ctrl = (mod & SDL_KMOD_CTRL) != 0;
    const bool shift = (mod & SDL_KMOD_SHIFT) != 0;
    // The mode switches are checked first and work in both modes; F2 and F3 match whatever
    // modifiers are held.
    if (key == SDLK_F2 || (ctrl && !shift && key == SDLK_E)) return {KeyAction::EnterEditor};
    if (key == SDLK_F3 || (ctrl && shift && key == SDLK_E)) return {KeyAction::EnterViewer};
    if (ctrl) {
        switch (key) {
        case SDLK_S: return {KeyAction::Save};
        case SDLK_O: return {KeyAction::OpenFile};
        case SDLK_P: return {KeyAction::Print};
        case SDLK_W: return {KeyAction::CloseTab};
        case SDLK_TAB: return {shift ? KeyAction::PreviousTab : KeyAction::NextTab};
        default: break;
        }
    }
    // Escape leaves the editor, and every other key goes to the source view, so the copy,
    // select-all and caret bindings below apply only when the editor does not have the keys.
    if (editor_has_keys)
        return {key == SDLK_ESCAPE ? KeyAction::LeaveEditor : KeyAction::EditorKey};
    if (key == SDLK_ESCAPE) return {KeyAction::EscapePreview};
    if (ctrl && key == SDLK_C) return {KeyAction::CopySelection};
    if (ctrl && key == SDLK_A) return {KeyAction::SelectAll};
    return caret_command(key, ctrl, shift);
}

}  // namespace lumra
