#include "app/unsaved_prompt.h"

#include <SDL3/SDL.h>

namespace lumra {

UnsavedAnswer ask_unsaved_changes(SDL_Window* parent, const std::string& title)
{
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "Save"},
        {0, 1, "Discard"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "Cancel"},
    };
    const std::string message = "Save the changes to \"" + title + "\" before closing?";
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_WARNING;
    data.window = parent;
    data.title = "Unsaved changes";
    data.message = message.c_str();
    data.numbuttons = 3;
    data.buttons = buttons;
    int pressed = -1;
    if (!SDL_ShowMessageBox(&data, &pressed)) {
        SDL_Log("Cannot ask about unsaved changes in %s, so it stays open: %s", title.c_str(),
                SDL_GetError());
        return UnsavedAnswer::Cancel;
    }
    if (pressed == 0) return UnsavedAnswer::Save;
    if (pressed == 1) return UnsavedAnswer::Discard;
    return UnsavedAnswer::Cancel;
}

}  // namespace lumra
