// zentrope_film_pictures: prints a film as our screen shows it, for the browser tests to compare
// the web player's text with: its size, the time each frame starts and when the last ends (as
// the web export writes them), its markers' times, and each frame's rows of text, as JSON.
// Takes the film options of zentrope-tty (--format, --lines, --delay, --idle-limit, ...).
#include "CastWriter.h"
#include "FrameEvents.h"
#include "Options.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const tty::ParsedOptions parsed = tty::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "zentrope_film_pictures: %s\n", parsed.error.c_str());
        return 2;
    }
    const tty::Options& options = *parsed.options;
    film::OpenResult opened = film::OpenFilm(options.path, options.open);
    if (!opened.film) {
        std::fprintf(stderr, "zentrope_film_pictures: %s\n", opened.error.c_str());
        return 1;
    }
    film::Film& film = *opened.film;
    while (!film.AllKnown()) film.Index(1 << 20);
    const tty::MeasuredFilm measured = tty::MeasureFilm(film, tty::kMaxCastCols, tty::kMaxCastRows);
    if (!measured.geometry) {
        std::fprintf(stderr, "zentrope_film_pictures: %s\n", measured.problem.c_str());
        return 1;
    }
    const tty::FilmGeometry& geometry = *measured.geometry;
    tty::ConvertOptions convert;
    if (options.delayMs) {
        convert.delayUs = *options.delayMs * 1000;
        convert.delayGiven = true;
    }
    tty::FrameEvents events(film, geometry, convert);
    tty::Screen screen(geometry.cols, geometry.rows);
    std::string starts;
    std::string texts;
    for (std::uint64_t k = 0; k < events.Frames(); ++k) {
        const std::uint64_t atUs = events.Render(k, false).atUs;
        starts += (k ? ", " : "");
        tty::AppendTime(starts, atUs);
        const film::Picture picture = film.ReadPicture(k);
        screen.Clear();
        for (std::size_t r = 0; r < picture.rows.size() && r < static_cast<std::size_t>(geometry.rows); ++r) {
            int col = 0;
            for (const film::Cell& cell : picture.rows[r]) {
                if (col >= geometry.cols) break;
                col = screen.PutCell(col, static_cast<int>(r), cell);
            }
        }
        texts += k ? ",\n [" : "\n [";
        for (int r = 0; r < geometry.rows; ++r) {
            if (r) texts += ", ";
            tty::AppendJsonString(texts, screen.RowText(r));
        }
        texts += ']';
    }
    std::string markers;
    for (const film::Chapter& chapter : film.Chapters()) {
        markers += markers.empty() ? "" : ", ";
        tty::AppendTime(markers, film.HasDurations() && !options.delayMs ? film.TimeOf(chapter.frame).startUs
                                                                         : chapter.frame * convert.delayUs);
    }
    std::string out = "{\"cols\": " + std::to_string(geometry.cols) +
                      ", \"rows\": " + std::to_string(geometry.rows) + ", \"end\": ";
    tty::AppendTime(out, events.EndUs());
    out += ",\n\"markers\": [" + markers + "],\n\"starts\": [" + starts + "],\n\"texts\": [" + texts + "]}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}
