// A ttyrec of many small records, as a shell session's keystroke echoes make (2.5 million records
// of about 20 bytes by default: 83 MB), and the same events as an asciicast v2 beside it:
//
//   1. opening, as zentrope-tty opens a film (the reader, then the index up to the first frame),
//      the ttyrec against the asciicast;
//   2. End: from the film open to the last frame's picture, as the player gets there (the index
//      to the end, then the keyframes up to the last frame), the ttyrec against the asciicast;
//   3. opening a ttyrec of a prompt and 10 million empty records (120 MB), whose output never
//      reaches the 64 KiB that would decide its encoding.
//
// Medians of three runs each, the two formats alternating, from the page cache.
//
// usage: bench_ttyrec_records [RECORDS [EMPTY-RECORDS]]
#include "BenchSupport.h"
#include "Film.h"
#include "TempFiles.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::Clock;

constexpr std::size_t kIndexSliceBytes = 128 * 1024;  // as the player indexes between its turns
constexpr int kRuns = 3;

void AppendLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The output of event k: a short line, as a shell echoes what is typed.
std::string EventOutput(std::uint64_t k) {
    return k % 40 == 39 ? "\r\n$ " : "echo " + std::to_string(k % 1000) + " ";
}

void WriteRecordings(const std::string& ttyrec, const std::string& cast, std::uint64_t records) {
    std::FILE* t = std::fopen(ttyrec.c_str(), "wb");
    std::FILE* c = std::fopen(cast.c_str(), "wb");
    if (!t || !c) throw std::runtime_error("cannot write the recordings");
    std::fputs("{\"version\": 2, \"width\": 80, \"height\": 24}\n", c);
    std::string record;
    for (std::uint64_t k = 0; k < records; ++k) {
        const std::string data = EventOutput(k);
        const std::uint64_t timeUs = k * 10000;
        record.clear();
        AppendLe32(record, static_cast<std::uint32_t>(1700000000 + timeUs / 1000000));
        AppendLe32(record, static_cast<std::uint32_t>(timeUs % 1000000));
        AppendLe32(record, static_cast<std::uint32_t>(data.size()));
        record += data;
        std::fwrite(record.data(), 1, record.size(), t);
        std::fprintf(c, "[%.2f, \"o\", \"%s\"]\n", static_cast<double>(timeUs) / 1e6,
                     data == "\r\n$ " ? "\\r\\n$ " : data.c_str());
    }
    std::fclose(t);
    std::fclose(c);
}

// A prompt, then records with no output (a ttyrec is told by a first record that has some).
void WriteEmptyRecords(const std::string& path, std::uint64_t records) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::string block;
    for (std::uint64_t k = 0; k < records; ++k) {
        AppendLe32(block, 1700000000);
        AppendLe32(block, static_cast<std::uint32_t>(k % 1000000));
        AppendLe32(block, k == 0 ? 2 : 0);
        if (k == 0) block += "$ ";
        if (block.size() >= (1u << 20) || k + 1 == records) {
            std::fwrite(block.data(), 1, block.size(), f);
            block.clear();
        }
    }
    std::fclose(f);
}

std::unique_ptr<film::Film> Open(const std::string& path) {
    film::OpenResult opened = film::OpenFilm(path, {});
    if (!opened.film) throw std::runtime_error(path + ": " + opened.error);
    while (opened.film->FramesKnown() == 0 && !opened.film->AllKnown()) opened.film->Index(4 * 1024);
    if (opened.film->FramesKnown() == 0) throw std::runtime_error(path + ": no frame");
    return std::move(opened.film);
}

double OpeningMs(const std::string& path) {
    const auto start = Clock::now();
    std::unique_ptr<film::Film> f = Open(path);
    return bench::MillisecondsBetween(start, Clock::now());
}

// From the film opened to the last frame's picture, as a jump to the end gets there.
double EndMs(const std::string& path) {
    std::unique_ptr<film::Film> f = Open(path);
    const auto start = Clock::now();
    while (!f->AllKnown()) f->Index(kIndexSliceBytes);
    const std::uint64_t last = f->FramesKnown() - 1;
    while (!f->ReadsAtOnce(last) && f->IndexWorkLeft()) f->Index(kIndexSliceBytes);
    const film::Picture picture = f->ReadPicture(last);
    if (!picture.problem.empty() || !f->IndexProblem().empty())
        throw std::runtime_error(path + ": a problem");
    return bench::MillisecondsBetween(start, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2500000;
    const std::uint64_t empty = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10000000;
    TempDir dir;
    const std::string ttyrec = dir.Join("small.ttyrec"), cast = dir.Join("small.cast");
    const std::string blank = dir.Join("empty.ttyrec");
    WriteRecordings(ttyrec, cast, records);
    WriteEmptyRecords(blank, empty);
    for (const std::string& path : {ttyrec, cast, blank}) bench::ReadWhole(path);

    std::vector<double> openTtyrec, openCast, endTtyrec, endCast, openBlank;
    for (int run = 0; run < kRuns; ++run) {
        openTtyrec.push_back(OpeningMs(ttyrec));
        openCast.push_back(OpeningMs(cast));
        endTtyrec.push_back(EndMs(ttyrec));
        endCast.push_back(EndMs(cast));
        openBlank.push_back(OpeningMs(blank));
    }
    const double oT = bench::Summarise(openTtyrec).median, oC = bench::Summarise(openCast).median;
    const double eT = bench::Summarise(endTtyrec).median, eC = bench::Summarise(endCast).median;
    const double oB = bench::Summarise(openBlank).median;
    const std::string size = bench::Format("%llu records", static_cast<unsigned long long>(records));
    bench::PrintResult("ttyrec of small records: opening (" + size + "), beside the same asciicast",
                       bench::Format("%.1f ms (asciicast %.1f ms)", oT, oC), "<= 50 ms",
                       bench::YesNo(oT <= 50));
    bench::PrintResult("ttyrec of small records: End, from open to the last picture",
                       bench::Format("%.0f ms (asciicast %.0f ms)", eT, eC), "<= the asciicast's",
                       bench::YesNo(eT <= eC));
    bench::PrintResult("ttyrec of empty records: opening (" +
                           bench::Format("%llu records", static_cast<unsigned long long>(empty)) + ")",
                       bench::Format("%.1f ms", oB), "<= 50 ms", bench::YesNo(oB <= 50));
    return 0;
}
