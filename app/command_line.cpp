/*
 * Turns the argument list into a CommandLine and builds the version and help texts.
 * parse_command_line reads the arguments left to right, and the mode flags overwrite one another.
 * Anything it does not recognise is kept as a file. The first version, help or update option
 * returns at once with whatever was gathered so far, files included.
 */
#include "app/command_line.h"

namespace lumra {

CommandLine parse_command_line(const std::vector<std::string>& args)
{
    CommandLine cl;
    for (const std::string& a : args) {
        if (a == "-V" || a == "--version") {
            cl.action = StartAction::PrintVersion;
            return cl;
        }
        // For example, "a.md -e -v" gives Viewer with files {a.md}, and "-h -V" gives PrintHelp.
        if (a == "-v" || a == "--viewer") {
            cl.mode = Mode::Viewer;
        } else if (a == "-e" || a == "--editor" || a == "--edit") {
            cl.mode = Mode::Editor;
        } else if (a == "-h" || a == "--help") {
            cl.action = StartAction::PrintHelp;
            return cl;
        } else if (a == "--update") {
            cl.action = StartAction::Update;
            return cl;
        } else if (a == "--check-update") {
            cl.action = StartAction::CheckUpdate;
            return cl;
        } else if (a == "--bg-update-check") {
            cl.action = StartAction::BgUpdateCheck;
            return cl;
        } else {
            // An unknown option such as "--foo" is kept as a file of that name.
            cl.files.push_back(a);
        }
    }
    return cl;
}

std::string version_text(const std::string& version)
{
    return "lumra " + version + "\n";
}

std::string help_text(const std::string& version)
{
    return "lumra " + version +
           " - lightweight markdown viewer and editor\n"
           "\n"
           "Usage: lumra [options] [file.md ...]\n"
           "\n"
           "Options:\n"
           "  -v, --viewer        open in the viewer (the default)\n"
           "  -e, --editor,\n"
           "      --edit          open in the editor, source beside the render\n"
           "  -V, --version       print version and exit\n"
           "  -h, --help          show this help and exit\n"
           "      --check-update  check whether a newer release is available\n"
           "      --update        download and install the latest release\n";
}

}  // namespace lumra
