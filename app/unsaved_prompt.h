// Asking what to do with unsaved changes before a tab or the window closes.
#pragma once

#include <SDL3/SDL_video.h>

#include <functional>
#include <string>

namespace lumra {

enum class UnsavedAnswer {
    Save,
    Discard,
    Cancel,
};

// Answers for the tab titled `title`; tests install their own.
using UnsavedPrompt = std::function<UnsavedAnswer(const std::string& title)>;

// Shows a message box with "Save", "Discard" and "Cancel" (Return saves,
// Escape cancels).  Where no box can be shown the answer is Cancel, so
// nothing is discarded, and the reason is logged.
UnsavedAnswer ask_unsaved_changes(SDL_Window* parent, const std::string& title);

}  // namespace lumra
