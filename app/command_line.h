// Reading lumra's command line, before any library starts.
#pragma once

#include "app/mode.h"

#include <string>
#include <vector>

namespace lumra {

// What the process does after reading its arguments.
enum class StartAction {
    Run,            // open the window (or hand the files to a running one)
    PrintVersion,
    PrintHelp,
    Update,         // --update
    CheckUpdate,    // --check-update
    BgUpdateCheck,  // --bg-update-check
};

struct CommandLine {
    StartAction action = StartAction::Run;
    Mode mode = Mode::Viewer;
    std::vector<std::string> files;  // in command-line order, unchanged
};

// Reads the arguments after the program name in order.  The first argument
// that ends the process (version, help, an update command) decides the
// action and the rest is not read; the later of -v and -e wins; every
// argument that is no option, also one that begins with "-", is a file.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The --version line and the --help text, each ending in a line feed.
std::string version_text(const std::string& version);
std::string help_text(const std::string& version);

}  // namespace lumra
