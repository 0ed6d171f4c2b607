// The web export: --export-dir of a large text film (MB of film a second, peak RSS) and of a
// large asciicast recording beside the keyframe builder's speed on the same file, and the page
// of a count-line film the size of the classic Star Wars one beside the player's bundle and
// gzip -9 of the film. The text film's export stays in WORK/text-export for the browser bench.
//
// usage: bench_web_export ZENTROPE_TTY WORK [MEGABYTES]   (1024 by default)
#include "BenchSupport.h"
#include "EmulatedFilm.h"
#include "Film.h"
#include "PlayerBundle.h"
#include "WebText.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double peakMb = 0;
};

// Runs the program to its end; its time and peak resident memory.
ChildRun Run(const std::vector<std::string>& args) {
    const auto start = bench::Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ChildRun run;
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = bench::MillisecondsBetween(start, bench::Clock::now()) / 1000;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024;
    return run;
}

std::uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// An asciicast v2 recording of about `bytes`: lines of coloured text that scroll, and now and
// then a full redraw, 30 ms apart.
void WriteCast(const std::string& path, std::uint64_t bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::exit(1);
    std::string out = "{\"version\": 2, \"width\": 80, \"height\": 24}\n";
    std::uint64_t written = 0;
    std::uint64_t k = 0;
    while (written < bytes) {
        char time[40];
        std::snprintf(time, sizeof time, "[%llu.%06llu, \"o\", \"",
                      static_cast<unsigned long long>(k * 30000 / 1000000),
                      static_cast<unsigned long long>(k * 30000 % 1000000));
        out += time;
        if (k % 16 == 0) {
            out += "\\u001b[H\\u001b[2J";
            for (int r = 0; r < 23; ++r)
                out += "\\u001b[3" + std::to_string(r % 8) + "m" +
                       std::string(78, static_cast<char>('a' + (k + static_cast<std::uint64_t>(r)) % 26)) +
                       "\\r\\n";
        } else {
            for (int line = 0; line < 4; ++line)
                out += "\\u001b[1mevent " + std::to_string(k) + "\\u001b[0m line " + std::to_string(line) +
                       "\\r\\n";
        }
        out += "\"]\n";
        ++k;
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), f);
            written += out.size();
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

// A count-line film of 3,400 frames of 13 lines, about 2 MB of text, shaped as a hand-made
// animation is: 34 scenes of 100 frames, each a still background of figures and stars in which
// a ship crosses one row and a caption scrolls on another, each frame lasting 1 to 7 counts.
std::string CountFilm() {
    static const char* pieces[] = {"  .   *    .  ", " /\\   |==|  ",  "(_)  [__]  o ", " .:.  ***  .:.",
                                   "|  |  |  |  | ", "  ~~~~  ~~~~  ", " ___/ \\___   "};
    const std::string caption =
        "   A long time ago, in a galaxy far, far away, frames went by one by one...   ";
    std::string out;
    for (int k = 0; k < 3400; ++k) {
        const int scene = k / 100;
        out += std::to_string(1 + (k * 5 + scene) % 7) + "\n";
        for (int r = 0; r < 13; ++r) {
            std::string line;
            for (int p = 0; p < 3; ++p) line += pieces[(scene * 3 + r * 5 + p) % 7];
            if (r == scene % 13) line.replace(static_cast<std::size_t>(k % 100 * 37 / 100), 5, "<=o=>");
            if (r == (scene + 6) % 13) {
                const std::size_t at = static_cast<std::size_t>(k) % caption.size();
                line.replace(4, 34, (caption + caption).substr(at, 34));
            }
            out += line + "\n";
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_web_export ZENTROPE_TTY WORK [MEGABYTES]\n");
        return 2;
    }
    const std::string tty = argv[1];
    const std::string work = argv[2];
    const std::uint64_t megabytes = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1024;
    const double mb = static_cast<double>(megabytes);

    // A text film.
    const std::string text = work + "/text.txt";
    bench::WriteAnimation(text, {25, 80}, megabytes << 20);
    const ChildRun textRun = Run({tty, "--export-dir", work + "/text-export", "--force", text});
    const double textMbs = mb / textRun.seconds;
    const std::string size = std::to_string(megabytes) + " MB";
    bench::PrintResult("web: --export-dir of a " + size + " text film",
                       textRun.ok ? bench::Format("%.0f MB/s", textMbs) : "failed", ">= 40 MB/s",
                       bench::YesNo(textRun.ok && textMbs >= 40));
    bench::PrintResult("web: --export-dir of it, peak RSS", bench::Format("%.1f MB", textRun.peakMb),
                       "<= 32 MB", bench::YesNo(textRun.ok && textRun.peakMb <= 32));
    ::unlink(text.c_str());

    // A recording: the keyframe builder on it, then its export.
    const std::string cast = work + "/recording.cast";
    WriteCast(cast, megabytes << 20);
    film::OpenResult opened = film::OpenFilm(cast, {});
    if (!opened.film) return 1;
    const auto start = bench::Clock::now();
    while (opened.film->IndexWorkLeft()) opened.film->Index(1 << 20);
    const double buildMbs = mb / (bench::MillisecondsBetween(start, bench::Clock::now()) / 1000);
    opened.film.reset();
    const ChildRun castRun = Run({tty, "--export-dir", work + "/cast-export", "--force", cast});
    const double castMbs = mb / castRun.seconds;
    bench::PrintResult(
        "web: --export-dir of a " + size + " asciicast recording",
        castRun.ok ? bench::Format("%.0f MB/s (peak RSS %.0f MB)", castMbs, castRun.peakMb) : "failed",
        bench::Format(">= the keyframe builder's %.0f MB/s", buildMbs),
        bench::YesNo(castRun.ok && castMbs >= buildMbs));
    ::unlink(cast.c_str());
    Run({"/bin/rm", "-rf", work + "/cast-export"});

    // The page of a Star Wars-sized count film.
    const std::string count = work + "/starwars.txt";
    const std::string film = CountFilm();
    std::ofstream(count, std::ios::binary) << film;
    const std::string page = work + "/starwars.html";
    const ChildRun pageRun = Run({tty, "--export", page, "--force", count});
    tty::web::GzipWriter gzip;
    gzip.Append(film);
    const double gzipped = static_cast<double>(gzip.Finish().size());
    const std::string bundleDir = tty.substr(0, tty.rfind('/')) + "/web/";
    // The bundle as the build copies it: the script, the style and the licence notices.
    std::uint64_t bundleBytes =
        FileSize(bundleDir + tty::web::kPlayerScript) + FileSize(bundleDir + tty::web::kPlayerStyle);
    for (const std::string& name : tty::web::NoticeFiles()) bundleBytes += FileSize(bundleDir + name);
    const double bundle = static_cast<double>(bundleBytes);
    const double pageBytes = static_cast<double>(FileSize(page));
    const double limit = bundle + 1.5 * gzipped;
    bench::PrintResult(bench::Format("web: the page of a count film of %.1f MB, 3400 frames",
                                     static_cast<double>(film.size()) / 1e6),
                       pageRun.ok ? bench::Format("%.0f KB", pageBytes / 1024) : "failed",
                       bench::Format("<= %.0f KB (bundle and licences %.0f KB + 1.5 x gzip -9 %.0f KB)",
                                     limit / 1024, bundle / 1024, gzipped / 1024),
                       bench::YesNo(pageRun.ok && pageBytes <= limit));
    return 0;
}
