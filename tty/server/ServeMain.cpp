#include "ServeMain.h"

#include "Options.h"
#include "Signals.h"

#include <signal.h>
#include <sys/resource.h>

#include <charconv>
#include <iostream>
#include <stdexcept>

namespace tty::server {

namespace {

// The index slices read before serving: a first frame found in them (almost always) is there
// for the first viewer, and a film that holds none is refused before anyone connects.
constexpr int kOpeningSlices = 64;

std::optional<long> WholeNumber(const std::string& text, long low, long high) {
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < low ||
        value > high) {
        return std::nullopt;
    }
    return value;
}

// The path as it may be shown: control bytes never reach the terminal.
std::string Printable(const std::string& path) {
    std::string out;
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        out += (b < 0x20 || b == 0x7F) ? '?' : c;
    }
    return out;
}

// Every viewer costs a descriptor: take all the system allows this process.
void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}
}  // namespace

bool WantsServe(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--") return false;
        if (tty::SplitOption(a).name == "--serve") return true;
    }
    return false;
}

ParsedServeCommand ParseServeCommand(const std::vector<std::string>& args) {
    ParsedServeCommand parsed;
    ServeCommand command;
    std::vector<std::string> rest;
    std::optional<std::string> address;
    const auto fail = [&](std::string why) {
        parsed.error = std::move(why);
        return parsed;
    };
    // --help shows the server's help wherever it stands, with or without a port.
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            command.help = true;
            parsed.command = std::move(command);
            return parsed;
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const tty::OptionWord word = tty::SplitOption(args[i]);
        const std::string& a = word.name;
        // The value joined with "=", else the next argument.
        const auto value = [&]() -> std::optional<std::string> {
            if (word.joined) return word.joined;
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "--" && !word.joined) {
            rest.insert(rest.end(), args.begin() + static_cast<long>(i), args.end());
            break;
        }
        if (a == "--serve") {
            address = value();
            if (!address || address->empty()) return fail("--serve needs [ADDR:]PORT");
        } else if (a == "--max-viewers" || a == "--per-address") {
            const auto v = value();
            const auto n = v ? WholeNumber(*v, 1, 100000) : std::nullopt;
            if (!n) return fail(a + " needs a whole number from 1 to 100000");
            (a == "--max-viewers" ? command.settings.maxViewers : command.settings.perAddress) =
                static_cast<int>(*n);
        } else if (a == "--stall") {
            const auto v = value();
            const auto n = v ? WholeNumber(*v, 1, 3600) : std::nullopt;
            if (!n) return fail("--stall needs a whole number of seconds from 1 to 3600");
            command.settings.viewer.stall = std::chrono::seconds(*n);
        } else if (a == "--speed") {
            return fail(a + " does not go with --serve (each viewer sets their own speed)");
        } else if (a == "--convert" || a == "--unit" || a == "--force") {
            return fail(a + " does not go with --serve: a film is shown or converted, not both");
        } else {
            rest.push_back(args[i]);
        }
    }
    if (!address) return fail("--serve needs [ADDR:]PORT");
    std::string error;
    if (!ParseListenAddress(*address, command.settings.listen, error)) return fail(error);
    const tty::ParsedOptions film = tty::ParseOptions(rest);
    if (!film.options) return fail(film.error);
    command.help = film.options->help;
    command.path = film.options->path;
    command.open = film.options->open;
    if (film.options->delayMs) {
        command.settings.viewer.playback.delayUs = *film.options->delayMs * 1000;
        command.settings.viewer.playback.overrideDurations = true;
    }
    command.settings.viewer.playback.loop = film.options->loop;
    if (film.options->colors) command.settings.viewer.colors = *film.options->colors;
    parsed.command = std::move(command);
    return parsed;
}

std::string ServeUsageText() {
    return "Usage: zentrope-tty --serve [ADDR:]PORT [options] FILE|FOLDER\n"
           "Shows the film to everyone who connects with telnet, each from the first frame.\n"
           "\n"
           "  [ADDR:]PORT         PORT alone listens on 127.0.0.1 and ::1; ADDR is numeric:\n"
           "                      0.0.0.0:PORT, [::1]:PORT, [::]:PORT (IPv6 and IPv4)\n"
           "  --max-viewers N     viewers at once (64); the next is told \"full, try later\"\n"
           "  --per-address N     viewers from one address, IPv6 by /64 (4)\n"
           "  --stall S           close a viewer whose output stays queued S seconds (30)\n"
           "  --loop              play again at the end instead of closing\n"
           "  --format, --lines, --delay, --encoding   as when playing (zentrope-tty --help)\n"
           "  --colors 16|256|truecolor|none   the colours every viewer gets (by default each\n"
           "                      viewer's terminal type and COLORTERM choose, else 256)\n"
           "Every option that takes a value also takes it as --option=value.\n"
           "\n"
           "Viewers have the player's keys (space, Left/Right, Home/End, 0-9, + and -, l, ?);\n"
           "q, Ctrl-C or Esc leaves. SIGINT, SIGTERM or SIGHUP gives every viewer's terminal\n"
           "back, then the server ends.\n";
}

int ServeMain(const std::vector<std::string>& args) {
    const ParsedServeCommand parsed = ParseServeCommand(args);
    if (!parsed.command) {
        std::cerr << "zentrope-tty: " << parsed.error << "\nTry 'zentrope-tty --serve --help'.\n";
        return 2;
    }
    const ServeCommand& command = *parsed.command;
    if (command.help) {
        std::cout << ServeUsageText();
        return 0;
    }
    signal(SIGPIPE, SIG_IGN);  // a closed standard error must not end the server
    RaiseOpenFileLimit();
    film::OpenResult opened =
        film::OpenFilm(command.path, ServedOpenOptions(command.open, command.settings.maxViewers));
    if (!opened.film) {
        std::cerr << "zentrope-tty: " << Printable(command.path) << ": " << opened.error << std::endl;
        return 1;
    }
    film::Film& reader = *opened.film;
    // A bounded start before serving: a first frame that stays open (events all at one time)
    // is indexed while the viewers are served, who see the status line meanwhile.
    for (int slice = 0; reader.FramesKnown() == 0 && !reader.AllKnown() && slice < kOpeningSlices; ++slice)
        reader.Index(64 * 1024);
    if (reader.FramesKnown() == 0 && reader.AllKnown()) {
        const std::string why = reader.IndexProblem().empty() ? "holds no frames" : reader.IndexProblem();
        std::cerr << "zentrope-tty: " << Printable(command.path) << ": " << why << std::endl;
        return 1;
    }
    int signal = 0;
    try {
        Server server(reader, command.settings, std::cerr);
        std::string error;
        if (!server.Listen(error)) {
            std::cerr << "zentrope-tty: " << error << std::endl;
            return 1;
        }
        signal = server.Run();
        if (!server.FilmFailure().empty()) {
            std::cerr << "zentrope-tty: " << Printable(command.path) << ": " << server.FilmFailure() << std::endl;
            return 1;
        }
    } catch (const std::runtime_error& e) {
        std::cerr << "zentrope-tty: " << e.what() << std::endl;  // the event loop's system calls failed
        return 1;
    }
    // What the reading of the film kept of bytes its format does not allow, once, at the end.
    if (!reader.IndexWarning().empty())
        std::cerr << "zentrope-tty: " << Printable(command.path) << ": " << Printable(reader.IndexWarning())
                  << std::endl;
    // The three stop signals are the server's way to end: a success. Any other that ends a
    // process ends it, the viewers given back first, as that signal would.
    if (signal != SIGINT && signal != SIGTERM && signal != SIGHUP) tty::EndBySignal(signal);
    return 0;
}

}  // namespace tty::server
