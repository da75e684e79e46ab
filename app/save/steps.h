// The named steps of a save, where a test can stop or fail it, and the home
// a test gives the saving user in place of the password database's.
#pragma once

#include <string>

namespace lumra {

enum class SaveStep {
    Lock,          // the file to write in place is open; it is locked and looked at again next
    BackupSync,    // the old text is copied to the backup, which is synced next
    MidWrite,      // half of the new text is written over the old
    Truncate,      // all of the new text is written; the file is cut to its length next
    FileSync,      // the file holds the new text; it is synced next
    Restore,       // the write failed; the old text is copied back from the backup next
    Temporary,     // the temporary is made; the new text is written to it next
    Rename,        // the temporary holds the new text; it takes the file's place next
    // The names of the temporary and the file are exchanged next (a new
    // file: the temporary is renamed to a name that must stay free); EINVAL
    // stands for a file system that offers neither.
    Exchange,
    FolderSync,    // the rename is done; the folder is synced next
};

// Called before each step while set; a non-zero errno value returned makes
// that step fail with it.  Only tests set one.
using SaveStepHook = int (*)(SaveStep step);
void set_save_step_hook(SaveStepHook hook);

// Runs the hook for `step`: true to go on, false with errno set to fail the step.
bool save_step(SaveStep step);

// The effective user's home folder as the password database names it; empty
// when none is known.  A test sets a lookup to stand for the database.
using HomeLookup = std::string (*)();
void set_home_lookup(HomeLookup lookup);
std::string own_home();

}  // namespace lumra
