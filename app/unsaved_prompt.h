// Asking before unsaved changes would be lost, and before a save would write
// over a file that changed since its tab read it.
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

// The text of the box below for the tab titled `title`: what has unsaved
// changes, then the question on a line of its own, broken as box_text breaks it.
std::string unsaved_changes_text(const std::string& title);

// Shows unsaved_changes_text in a message box with "Save", "Discard" and
// "Cancel" (Return saves, Escape cancels).  Where no box can be shown the
// answer is Cancel, so nothing is discarded, and the reason is logged.
UnsavedAnswer ask_unsaved_changes(SDL_Window* parent, const std::string& title);

enum class ChangedAnswer {
    SaveOver,  // write the tab's text over what the name reaches now
    Keep,      // write nothing; the tab keeps its unsaved changes
};

// Answers the question `message` about saving over a changed file; tests install their own.
using ChangedPrompt = std::function<ChangedAnswer(const std::string& message)>;

// `message` as the box below shows it, broken as box_text breaks it.
std::string save_over_changed_text(const std::string& message);

// Shows save_over_changed_text in a message box with "Save anyway" and
// "Don't save"; Return and Escape both keep.  Where no box can be shown the
// answer is Keep, so nothing is written, and the reason is logged with `path`.
ChangedAnswer ask_save_over_changed(SDL_Window* parent, const std::string& path, const std::string& message);

}  // namespace lumra
