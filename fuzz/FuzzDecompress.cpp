// The decompression fuzzer. Each input is a file, compressed or not (the seeds are small films
// in each format). It is checked two ways:
//
//  - as a compressed stream, decompressed straight and read back in slices of a size taken from
//    the input: every way of reading gives the same bytes, a stream that stops says why, and the
//    temporary folder stays empty throughout;
//    a byte stream on the path gives those bytes too;
//  - opened as a film, which decompresses it and chooses a reader on what it holds: the index,
//    read in small slices, and every frame must come back without a fault.
//
// Some inputs decompress to far more than they are (a few kilobytes of bzip2 can hold
// gigabytes): the straight read stops at 64 MiB by the free-space guard, and only an input that
// comes out whole within that is opened as a film.
#include "ByteStream.h"
#include "Decompress.h"
#include "Film.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "decompression fuzzer: %s\n", what);
    std::abort();
}

const std::string& Folder(const char* name) {
    static const std::string root = [] {
        char dir[] = "/tmp/zentrope-fuzz-decompress-XXXXXX";
        if (!::mkdtemp(dir)) Fail("no temporary folder");
        return std::string(dir);
    }();
    static std::string film = root + "/film";
    static std::string temp = [] {
        std::string t = root + "/temp";
        if (!std::filesystem::create_directory(t)) Fail("no temporary folder");
        // Films opened by path make their temporary files here too.
        ::setenv("TMPDIR", t.c_str(), 1);
        return t;
    }();
    return std::string(name) == "film" ? film : temp;
}

bool TempEmpty() {
    return std::filesystem::is_empty(Folder("temp"));
}

std::string ReadAll(film::DecompressedStream& stream, std::size_t piece) {
    std::string out;
    std::string buffer(piece, '\0');
    while (const std::size_t got = stream.ReadAt(out.size(), buffer.data(), piece))
        out.append(buffer, 0, got);
    // Checked once the stream has read everything and is still open: a temporary file with a
    // name would be there now.
    if (!TempEmpty()) Fail("the temporary file has a name");
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Folder("temp");
    const std::string& path = Folder("film");
    {
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0 || ::write(out, data, size) != static_cast<ssize_t>(size)) Fail("cannot write the input");
        ::close(out);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open the input");
    struct statvfs vfs {};
    if (::statvfs(Folder("temp").c_str(), &vfs) != 0) Fail("no free space figure");
    const std::uint64_t freeBytes = std::uint64_t{vfs.f_bavail} * vfs.f_frsize;
    constexpr std::uint64_t kMost = 64u << 20;
    if (freeBytes < 2 * kMost) Fail("less than 128 MiB free for the temporary files");
    film::DecompressOptions options;
    options.tempFolder = Folder("temp");
    options.reserveBytes = freeBytes - kMost;
    options.sliceBytes = 1 + (size > 0 ? data[0] * 257u : 0u);

    bool whole = true;
    std::string error;
    auto straight = film::DecompressedStream::Open(fd, error, options);
    if (straight) {
        const std::string all = ReadAll(*straight, 1 << 16);
        if (!straight->Complete()) Fail("a stream read to its end is not complete");
        whole = straight->Problem().find("free in") == std::string::npos;
        // Read again in small pieces, from a stream of its own: the same bytes, the same end.
        auto again = film::DecompressedStream::Open(fd, error, options);
        if (!again) Fail("a stream that opened once does not open again");
        const std::size_t piece = 1 + (size > 1 ? data[1] : 0u);
        const std::string pieces = ReadAll(*again, piece);
        if (whole && pieces != all) Fail("reading in pieces gives other bytes");
        if (whole && again->Problem() != straight->Problem()) Fail("reading in pieces ends otherwise");
        if (again->Available() > 0) {
            // A read back from the start comes from the temporary file, as the first time.
            char first = 0;
            if (again->ReadAt(0, &first, 1) != 1 || first != pieces[0]) Fail("a read back differs");
        }
        // A recording's reader sees the same bytes through a byte stream on the path.
        auto bytes = film::OpenFileStream(path, error, options);
        if (!bytes) Fail("a compressed file does not open as a byte stream");
        std::string through;
        std::string buffer(piece, '\0');
        for (long long got; (got = bytes->ReadAt(through.size(), buffer.data(), piece)) > 0;)
            through.append(buffer, 0, static_cast<std::size_t>(got));
        if (whole && through != all) Fail("a byte stream gives other bytes");
    } else if (film::CompressionOf(fd) != film::Compression::none) {
        Fail("a compressed file does not open as a stream");
    }
    ::close(fd);
    if (!TempEmpty()) Fail("the temporary folder is not empty");

    if (whole) {
        film::OpenOptions open;
        open.lines = 1 + (size > 2 ? data[2] % 8 : 0);
        film::OpenResult opened = film::OpenFilm(path, open);
        if (opened.film) {
            film::Film& f = *opened.film;
            while (!f.AllKnown()) f.Index(64);
            for (std::uint64_t k = 0; k < f.FramesKnown(); ++k) {
                const film::Frame frame = f.ReadFrame(k);
                if (k + 1 < f.FramesKnown() && f.IndexProblem().empty() && !frame.problem.empty())
                    Fail("a frame the index found does not read");
            }
        }
        if (!TempEmpty()) Fail("an open film left a file in the temporary folder");
    }
    return 0;
}
