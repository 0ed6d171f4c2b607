// The program's command line: zentrope [--] [FILE], --help and --version, read from the raw
// argument bytes before the QApplication exists, so that help and version need no display.
// Qt's own options (-platform, -style, -display ...) are stepped over with their values and left
// for the QApplication to take.
#pragma once

#include <string>

struct CommandLine {
    enum class Action {
        Run,      // start the window, opening file when there is one
        Help,     // print HelpText(), exit 0
        Version,  // print VersionText(), exit 0
        Usage,    // print error and UsageLine() on standard error, exit 2
    };
    Action action = Action::Run;
    std::string file;   // the file to open, as an absolute path; empty for none
    std::string error;  // what is wrong, for Usage (French, the path made safe to print)
};

// Reads argv[1..argc-1]. A file must exist and be a regular file (a link to one will do).
CommandLine ParseCommandLine(int argc, const char* const* argv);

std::string HelpText();
std::string VersionText();
std::string UsageLine();
