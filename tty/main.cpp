// zentrope-tty: plays an ASCII-art film in the terminal, or converts it to a zentrope file.
#include "CastWriter.h"
#include "Converter.h"
#include "Options.h"
#include "PageExport.h"
#include "PlayerBundle.h"
#include "PlayerLoop.h"
#include "SegmentExport.h"
#include "ServeMain.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kExitDone = 0;
constexpr int kExitBadFilm = 1;
constexpr int kExitUsage = 2;
// The index slices the player reads before it takes the terminal: a first frame found in them
// (almost always) shows at once, and a film that holds none is told without a screen.
constexpr int kOpeningSlices = 64;

int Usage(const std::string& why) {
    std::fprintf(stderr, "zentrope-tty: %s\n", why.c_str());
    std::fprintf(stderr, "Try 'zentrope-tty --help'.\n");
    return kExitUsage;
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

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (tty::server::WantsServe(args)) return tty::server::ServeMain(args);
    const tty::ParsedOptions parsed = tty::ParseOptions(args);
    if (!parsed.options) return Usage(parsed.error);
    const tty::Options& options = *parsed.options;
    if (options.help) {
        std::fputs(tty::UsageText().c_str(), stdout);
        return kExitDone;
    }
    if (options.version) {
        std::printf("zentrope-tty %s\n", ZENTROPE_VERSION);
        return kExitDone;
    }
    if (!options.Writes()) {
        const char* term = std::getenv("TERM");
        if (!::isatty(STDOUT_FILENO) || !::isatty(STDIN_FILENO)) {
            return Usage("plays on a terminal: standard input and output must be one");
        }
        if (!term || !*term || std::strcmp(term, "dumb") == 0) {
            return Usage("TERM is unset or \"dumb\": the terminal cannot place the cursor");
        }
    }
    film::OpenOptions open = options.open;
    open.readsInOrder = options.Writes();
    film::OpenResult opened = film::OpenFilm(options.path, open);
    if (!opened.film) {
        std::fprintf(stderr, "zentrope-tty: %s: %s\n", Printable(options.path).c_str(), opened.error.c_str());
        return kExitBadFilm;
    }
    film::Film& film = *opened.film;
    // The first frame, before anything is shown: in small slices, so that a large film reads
    // no more before it than a small one does (the loop indexes the rest between its turns).
    // The player reads a bounded start only: a first frame that stays open (events all at one
    // time) is indexed by the loop, its status line shown and its keys read meanwhile.
    for (int slice = 0; film.FramesKnown() == 0 && !film.AllKnown(); ++slice) {
        if (!options.Writes() && slice >= kOpeningSlices) break;
        film.Index(4 * 1024);
    }
    if (film.FramesKnown() == 0 && film.AllKnown()) {
        const std::string why = film.IndexProblem().empty() ? "holds no frames" : film.IndexProblem();
        std::fprintf(stderr, "zentrope-tty: %s: %s\n", Printable(options.path).c_str(), why.c_str());
        return kExitBadFilm;
    }
    if (options.Writes()) {
        tty::ConvertOptions convert;
        convert.output = options.convertTo    ? *options.convertTo
                         : options.exportPage ? *options.exportPage
                                              : *options.exportDir;
        convert.force = options.force;
        if (options.unitMs) {
            convert.unitMs = *options.unitMs;
            convert.unitGiven = true;
        }
        if (options.delayMs) {
            convert.delayUs = *options.delayMs * 1000;
            convert.delayGiven = true;
        }
        convert.castVersion = options.castVersion.value_or(2);
        tty::ConvertResult result;
        if (options.exportPage || options.exportDir) {
            const tty::web::FoundBundle found = tty::web::LoadPlayerBundle();
            if (!found.bundle) {
                std::fprintf(stderr, "zentrope-tty: %s\n", Printable(found.missing).c_str());
                return kExitBadFilm;
            }
            tty::web::WebOptions web;
            web.convert = convert;
            web.loop = options.loop;
            web.speed = options.speed;
            web.posterUs = options.posterUs;
            web.autoplay = options.autoplay;
            result = options.exportPage ? tty::web::ExportPage(film, web, *found.bundle)
                                        : tty::web::ExportFolder(film, {web}, *found.bundle);
        } else {
            result =
                options.ConvertsToCast() ? tty::WriteCast(film, convert) : tty::ConvertFilm(film, convert);
        }
        if (!result.warning.empty())
            std::fprintf(stderr, "zentrope-tty: %s\n", Printable(result.warning).c_str());
        if (!film.IndexWarning().empty()) {
            std::fprintf(stderr, "zentrope-tty: %s: %s\n", Printable(options.path).c_str(),
                         Printable(film.IndexWarning()).c_str());
        }
        std::fprintf(result.ok ? stdout : stderr, "zentrope-tty: %s\n", Printable(result.message).c_str());
        return result.ok ? kExitDone : kExitBadFilm;
    }
    std::string failure;
    const int code = tty::RunPlayer(film, options, STDIN_FILENO, STDOUT_FILENO, failure);
    // What the reading kept of bytes the format does not allow, said on the status line while
    // playing, is said again once the terminal is back.
    for (const std::string& said : {film.IndexWarning(), failure}) {
        if (!said.empty())
            std::fprintf(stderr, "zentrope-tty: %s: %s\n", Printable(options.path).c_str(),
                         Printable(said).c_str());
    }
    return code;
}
