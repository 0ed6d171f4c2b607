/*
 * Parses the raw argv bytes into a CommandLine. Options are handled as they come: --help and
 * --version return at once, Qt's options are skipped, and an unknown option or a second file
 * yields a Usage result. Only after the loop is the single file checked with stat and made
 * absolute. Error texts pass through printable, so control bytes never reach the terminal.
 */
#include "CommandLine.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string_view>

namespace {

// Qt's standard options, without their leading dash. Those of the first list take the next
// argument as their value unless written name=value.
constexpr std::array<std::string_view, 12> kQtOptionsWithValue = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "style",           "stylesheet",         "display",       "geometry"};
constexpr std::array<std::string_view, 10> kQtFlags = {
    "reverse",     "widgetcount",   "nograb",     "dograb",  "sync",
    "testability", "qmljsdebugger", "fontengine", "dialogs", "graphicssystem"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    for (const std::string_view n : names) {
        if (n == name) return true;
    }
    return false;
}

// A path or an option as it can be shown on a terminal: control bytes become '?'.
std::string printable(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // C0 controls and DEL become '?'; bytes 0x80 and above pass unchanged.
        out += (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    return out;
}

CommandLine usage(std::string error) {
    CommandLine line;
    line.action = CommandLine::Action::Usage;
    line.error = std::move(error);
    return line;
}

// The absolute form of path, without its "." steps; ".." and links are kept as written.
std::string absolute(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) return path;
    std::filesystem::path clean;
    for (const auto& part : full) {
        // For example, "./a.txt" run from /tmp gives the parts "/", "tmp", ".", "a.txt", which
        // rebuild as /tmp/a.txt.
        if (part != ".") clean /= part;
    }
    return clean.string();
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    bool filesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" is too short to be an option and is taken as a file name; after "--", every
        // argument is a file.
        if (!filesOnly && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                filesOnly = true;
                continue;
            }
            if (arg == "--help") return CommandLine{CommandLine::Action::Help, {}, {}};
            if (arg == "--version") return CommandLine{CommandLine::Action::Version, {}, {}};
            // Both -name and --name are accepted; "--style=x" gives hasValue true and the name
            // "style", so no following argument is skipped.
            std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
            const bool hasValue = name.find('=') != std::string_view::npos;
            name = name.substr(0, name.find('='));
            // If such an option is the last argument, ++i passes argc and the loop simply ends.
            if (among(kQtOptionsWithValue, name)) {
                if (!hasValue) ++i;  // its value, whatever it looks like
                continue;
            }
            if (among(kQtFlags, name)) continue;
            return usage("option inconnue : " + printable(arg));
        }
        if (!line.file.empty()) return usage("un seul fichier à la fois : " + printable(arg));
        line.file = arg;
        // An empty argument reaches this point because arg.size() > 1 fails for it; it is refused
        // rather than read as no file.
        if (line.file.empty()) return usage("nom de fichier vide");
    }
    // With no file given, the result is Run with an empty path.
    if (line.file.empty()) return line;

    struct stat st {};
    // stat follows links, so a link to a regular file passes, and the kept path is still the
    // link's own.
    if (::stat(line.file.c_str(), &st) != 0) return usage(printable(line.file) + " : fichier introuvable");
    if (!S_ISREG(st.st_mode)) return usage(printable(line.file) + " : ce n'est pas un fichier ordinaire");
    line.file = absolute(line.file);
    return line;
}

std::string UsageLine() {
    return "usage : zentrope [--] [FICHIER]   (zentrope --help pour l'aide)";
}

std::string HelpText() {
    return "Usage : zentrope [--] [FICHIER]\n"
           "Joue une animation en art ASCII : un fichier texte dont les images se suivent.\n"
           "\n"
           "  FICHIER     l'animation à ouvrir, comme si elle était choisie avec « ... »\n"
           "  --          la suite est le nom du fichier, même s'il commence par « - »\n"
           "  --help      affiche cette aide et quitte\n"
           "  --version   affiche la version et quitte\n"
           "\n"
           "Les options standard de Qt (-platform, -style, -display...) sont acceptées.\n";
}

std::string VersionText() {
    return "zentrope " ZENTROPE_PROJECT_VERSION "\n";
}
