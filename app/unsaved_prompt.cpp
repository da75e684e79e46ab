/*
 * Asks the user in SDL warning boxes what to do about unsaved changes, or about a file that
 * changed on disk, and turns the pressed button's id into an answer. Where no box can be shown,
 * each question falls back to the answer that neither writes nor closes anything: Cancel, or Keep.
 */
#include "app/unsaved_prompt.h"

#include "app/box_text.h"

#include <SDL3/SDL.h>

namespace lumra {

namespace {

// The id of the button pressed in a warning box, or -1 when no box could be shown.
int show_warning(SDL_Window* parent, const char* title, const std::string& message,
                 const SDL_MessageBoxButtonData* buttons, int count)
{
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_WARNING;
    data.window = parent;
    data.title = title;
    data.message = message.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = -1;
    if (!SDL_ShowMessageBox(&data, &pressed)) return -1;
    return pressed;
}

}  // namespace

std::string unsaved_changes_text(const std::string& title)
{
    return box_text("\"" + title + "\" has unsaved changes.\n\nSave them before closing?");
}

std::string save_over_changed_text(const std::string& message) { return box_text(message); }

UnsavedAnswer ask_unsaved_changes(SDL_Window* parent, const std::string& title)
{
    // The ids 0, 1 and 2 are matched below; Enter chooses Save and Escape chooses Cancel.
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "Save"},
        {0, 1, "Discard"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "Cancel"},
    };
    const int pressed = show_warning(parent, "Unsaved changes", unsaved_changes_text(title), buttons, 3);
    if (pressed < 0) {
        SDL_Log("Cannot ask about unsaved changes in %s, so it stays open: %s", title.c_str(),
                SDL_GetError());
        return UnsavedAnswer::Cancel;
    }
    if (pressed == 0) return UnsavedAnswer::Save;
    if (pressed == 1) return UnsavedAnswer::Discard;
    // Any other id, Cancel included, keeps the tab open.
    return UnsavedAnswer::Cancel;
}

ChangedAnswer ask_save_over_changed(SDL_Window* parent, const std::string& path, const std::string& message)
{
    // Enter and Escape both choose "Don't save", so the changed file is written over only when
    // "Save anyway" is clicked.
    const SDL_MessageBoxButtonData buttons[] = {
        {0, 0, "Save anyway"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "Don't save"},
    };
    const int pressed = show_warning(parent, "File changed on disk", save_over_changed_text(message), buttons, 2);
    if (pressed < 0) {
        SDL_Log("Cannot ask whether to save over %s, so it is not saved: %s", path.c_str(), SDL_GetError());
        return ChangedAnswer::Keep;
    }
    // Any id other than 0 keeps the file on disk as it is.
    return pressed == 0 ? ChangedAnswer::SaveOver : ChangedAnswer::Keep;
}

}  // namespace lumra
