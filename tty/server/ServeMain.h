// ServeMain: `zentrope-tty --serve [ADDR:]PORT [options] FILE|FOLDER`, the server's command line.
// The server's own options are taken out here; the film options (--format, --lines, --delay,
// --encoding, --loop) are the terminal program's, parsed by its parser.
#pragma once

#include "Server.h"

#include "Film.h"

#include <optional>
#include <string>
#include <vector>

namespace tty::server {

// True when the arguments ask for the server (a --serve before any "--").
bool WantsServe(const std::vector<std::string>& args);

struct ServeCommand {
    ServeSettings settings;
    std::string path;
    film::OpenOptions open;
    bool help = false;
};

struct ParsedServeCommand {
    std::optional<ServeCommand> command;  // nullopt: bad usage
    std::string error;
};

ParsedServeCommand ParseServeCommand(const std::vector<std::string>& args);
std::string ServeUsageText();

// Runs the server; returns the exit code (0 stopped by SIGINT, SIGTERM or SIGHUP, 1 film or bind
// failure, 2 usage). Another signal that ends a process ends it, as that signal, once every
// viewer is given back.
int ServeMain(const std::vector<std::string>& args);

}  // namespace tty::server
