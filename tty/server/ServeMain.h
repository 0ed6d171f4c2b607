// ServeMain: `zentrope-tty --serve [ADDR:]PORT [options] FILE|FOLDER`, the server's command line.
// The server's own options are taken out here; the film options (--format, --lines, --delay,
// --encoding, --loop) are the terminal program's, parsed by its parser.
#pragma once

#include "Server.h"

#include "Film.h"

#include <optional>
#include <string>
#include <vector>

namespace zentrope::server {

// True when the arguments ask for the server (a --serve before any "--").
bool WantsServe(const std::vector<std::string>& args);

struct ServeCommand {
    ServeSettings settings;
    std::string path;
    film::OpenOptions open;
    std::optional<std::uint64_t> delayMs;
    bool help = false;
};

struct ParsedServeCommand {
    std::optional<ServeCommand> command;  // nullopt: bad usage
    std::string error;
};

ParsedServeCommand ParseServeCommand(const std::vector<std::string>& args);
std::string ServeUsageText();

// Runs the server; returns the exit code (0 stopped by a signal, 1 film or bind failure, 2 usage).
int ServeMain(const std::vector<std::string>& args);

}  // namespace zentrope::server
