// Compressed films: each format round-tripped through its own library, read in slices as far
// as a read asks, cut files, damaged files, the free-space guard, the unlinked temporary file
// that leaves nothing behind, and the choice of reader made on the bytes a compressed file holds.
#include "ByteStream.h"
#include "Compressors.h"
#include "Decompress.h"
#include "FilmTestSupport.h"
#include "TempFile.h"
#include "TempFiles.h"
#include "TtyrecBytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <optional>

using film::Compression;
using filmtest::Compress;

namespace {

// none is left out, so each loop runs a real decompressor; the byte-stream test lists none on its
// own.
constexpr Compression kFormats[] = {Compression::gzip, Compression::bzip2, Compression::xz,
                                    Compression::zstd};

// Text that compresses as a recording does, with every byte value here and there.
std::string Sample(std::size_t size) {
    std::string s;
    s.reserve(size);
    // A fixed seed makes Sample give the same text on every call, so expected bytes can be rebuilt
    // with a second call or a substr.
    std::uint32_t x = 12345;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        // About one step in seven appends a single raw byte taken from bits 16 to 23, which brings
        // NUL and high bytes in; the rest append a cursor move and a short line.
        if ((x >> 24) % 7 == 0) {
            s.push_back(static_cast<char>(x >> 16));
        } else {
            s += "\x1b[" + std::to_string((x >> 8) % 40) + ";1Hline " + std::to_string(s.size() % 997) +
                 "\r\n";
        }
    }
    // The last append can run past size; resize cuts the text to exactly size bytes.
    s.resize(size);
    return s;
}

// True when the folder has no entries at all, so any temporary file left visible by name makes it
// false.
bool FolderEmpty(const std::string& folder) {
    return std::filesystem::is_empty(folder);
}

// Owns a read-only descriptor and closes it on destruction; when open fails m_fd is -1, and Get
// hands that on to Open.
class OpenFd {
public:
    explicit OpenFd(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Each read starts at out.size(), so it carries on where the last one ended, and the loop stops at
// the first read that returns 0. For 300020 bytes read in pieces of 1000 there are 300 full reads,
// one of 20 and a final 0.
std::string ReadAll(film::DecompressedStream& stream, std::size_t piece) {
    std::string out;
    std::string buffer(piece, '\0');
    while (const std::size_t got = stream.ReadAt(out.size(), buffer.data(), piece))
        out.append(buffer, 0, got);
    return out;
}

TEST(Decompress, MagicBytesTellTheFormat) {
    // Near misses sit beside each magic: bzip2 needs a digit 1 to 9 after BZh, and xz needs all
    // six bytes. The xz strings pass a length because a const char* string stops at its NUL. The
    // literal is split after \xfd because 7 is a hex digit and would join the escape.
    const std::pair<std::string, Compression> cases[] = {
        {"\x1f\x8b\x08", Compression::gzip},
        {"BZh9", Compression::bzip2},
        {"BZh1", Compression::bzip2},
        {"BZh0", Compression::none},
        {"BZh", Compression::none},
        {std::string("\xfd"
                     "7zXZ\0",
                     6),
         Compression::xz},
        {std::string("\xfd"
                     "7zXZ",
                     5),
         Compression::none},
        {"\x28\xb5\x2f\xfd", Compression::zstd},
        {"\x1f", Compression::none},
        {"-------- title", Compression::none},
        {"", Compression::none},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(film::CompressionOf(bytes), expected) << film::CompressionName(expected);
    }
    // The magic must be recognised on the libraries' own output, even for one input byte.
    for (const Compression format : kFormats) {
        EXPECT_EQ(film::CompressionOf(Compress(format, "x")), format) << film::CompressionName(format);
    }
}

TEST(Decompress, EachFormatRoundTripsInPiecesAndConcatenated) {
    const TempDir dir;
    const std::string plain = Sample(300 * 1000);
    for (const Compression format : kFormats) {
        SCOPED_TRACE(std::string(film::CompressionName(format)));
        // Two streams one after the other hold both texts, as the command-line tools read them.
        const std::string second = "and a second stream\n";
        // The second stream is appended straight after the first, so the reader must go on past
        // the first stream's end.
        const std::string path = dir.Write("film.z", Compress(format, plain) + Compress(format, second));
        const OpenFd fd(path);
        std::string error;
        // The second option is the free-space reserve, as the free-space test shows; 0 asks for
        // none.
        auto stream = film::DecompressedStream::Open(fd.Get(), error, {dir.Path(), 0, 4096});
        ASSERT_TRUE(stream) << error;
        EXPECT_EQ(stream->Kind(), format);
        // The second pass finds everything already decompressed, so it checks reads served from
        // the temporary file against the first pass.
        for (const std::size_t piece : {std::size_t{1000}, std::size_t{65536}}) {
            EXPECT_EQ(ReadAll(*stream, piece), plain + second) << piece;
        }
        EXPECT_TRUE(stream->Complete());
        EXPECT_EQ(stream->Problem(), "");
        EXPECT_EQ(stream->Fraction(), 1.0);
        // A read back in the middle comes from the temporary file.
        std::string middle(100, '\0');
        // Offset 123456 lies well inside the first stream's 300000 bytes, behind the point the
        // reads have reached.
        ASSERT_EQ(stream->ReadAt(123456, middle.data(), middle.size()), middle.size());
        EXPECT_EQ(middle, plain.substr(123456, 100));
    }
}

TEST(Decompress, DecompressesOnlyAsFarAsReadsAsk) {
    const TempDir dir;
    // 1.2 MB of text, so a quarter (300000 bytes) is room for bzip2's first 100 kB block but far
    // from the whole.
    const std::string plain = Sample(1200 * 1000);
    for (const Compression format : kFormats) {
        SCOPED_TRACE(std::string(film::CompressionName(format)));
        const OpenFd fd(dir.Write("film.z", Compress(format, plain)));
        std::string error;
        auto stream = film::DecompressedStream::Open(fd.Get(), error, {dir.Path(), 0, 64 * 1024});
        ASSERT_TRUE(stream) << error;
        std::string head(100, '\0');
        ASSERT_EQ(stream->ReadAt(0, head.data(), head.size()), head.size());
        EXPECT_EQ(head, plain.substr(0, 100));
        // Complete stays false because only the first 100 bytes were asked for.
        EXPECT_FALSE(stream->Complete());
        // bzip2 gives out whole blocks of 100 kB; the others stay within a slice or two.
        EXPECT_LT(stream->Available(), plain.size() / 4);
        EXPECT_LT(stream->Fraction(), 0.5);
    }
}

TEST(Decompress, ACutFileGivesItsReadablePartThenAProblem) {
    const TempDir dir;
    const std::string plain = Sample(600 * 1000);
    for (const Compression format : kFormats) {
        SCOPED_TRACE(std::string(film::CompressionName(format)));
        const std::string whole = Compress(format, plain);
        // Only the first three fifths of the compressed bytes are kept; a 100000-byte file becomes
        // 60000.
        const OpenFd fd(dir.Write("cut.z", whole.substr(0, whole.size() * 3 / 5)));
        std::string error;
        auto stream = film::DecompressedStream::Open(fd.Get(), error, {dir.Path(), 0, 4096});
        ASSERT_TRUE(stream) << error;
        const std::string got = ReadAll(*stream, 8192);
        EXPECT_GT(got.size(), 0u);
        EXPECT_LT(got.size(), plain.size());
        // What comes out before the cut must be an exact prefix of the text, not merely some
        // bytes.
        EXPECT_EQ(got, plain.substr(0, got.size()));
        // Complete is true even though the text is short: the stream reached the cut and stopped
        // there.
        EXPECT_TRUE(stream->Complete());
        EXPECT_NE(stream->Problem().find("truncated"), std::string::npos) << stream->Problem();
    }
}

TEST(Decompress, DamagedDataEndsWithAProblem) {
    const TempDir dir;
    const std::string plain = Sample(200 * 1000);
    for (const Compression format : kFormats) {
        SCOPED_TRACE(std::string(film::CompressionName(format)));
        std::string bytes = Compress(format, plain);
        // Each of 64 bytes from one third of the way in has its bits inverted, which damages the
        // stream in the middle.
        for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i)
            bytes[i] = static_cast<char>(~bytes[i]);
        const OpenFd fd(dir.Write("bad.z", bytes));
        std::string error;
        auto stream = film::DecompressedStream::Open(fd.Get(), error, {dir.Path(), 0, 4096});
        ASSERT_TRUE(stream) << error;
        const std::string got = ReadAll(*stream, 8192);
        EXPECT_TRUE(stream->Complete());
        // Only a problem and a difference are required; how much comes out before the damage is
        // left open.
        EXPECT_NE(stream->Problem(), "");
        EXPECT_NE(got, plain);
    }
}

// Four bytes, little-endian, of the CRC32 of bytes computed from a start value of 0.
std::string Crc32(std::string_view bytes) {
    std::string out;
    recordingtest::AppendLe32(out,
                              lzma_crc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0));
    return out;
}

TEST(Decompress, AStreamThatAsksForTooMuchMemoryIsRefused) {
    const TempDir dir;
    // An xz stream whose one block is LZMA2 with a dictionary of 4 GiB: stream header (CRC32
    // check), then the block header, each with its CRC32.
    const std::string flags("\0\x01", 2);
    const std::string blockHeader("\x02\x00\x21\x01\x28\0\0\0", 8);
    const std::string xz = std::string(
                               "\xfd"
                               "7zXZ\0",
                               6) +
                           flags + Crc32(flags) + blockHeader + Crc32(blockHeader) + std::string(64, '\0');
    // A zstd frame whose window is 2^28 bytes: its descriptor byte holds 28 - 10 in its top bits.
    const std::string zstd =
        std::string("\x28\xb5\x2f\xfd\x00", 5) + static_cast<char>(18 << 3) + std::string("\x01\x00\x00", 3);
    const std::pair<std::string, const char*> cases[] = {{xz, "memory"}, {zstd, "memory"}};
    for (const auto& [bytes, why] : cases) {
        // The trace names the format that CompressionOf finds in the hand-built bytes.
        SCOPED_TRACE(std::string(film::CompressionName(film::CompressionOf(bytes))));
        const OpenFd fd(dir.Write("large.z", bytes));
        std::string error;
        auto stream = film::DecompressedStream::Open(fd.Get(), error, {dir.Path(), 0, 4096});
        // Open only reads the magic, so it succeeds; the refusal comes once decompression starts.
        ASSERT_TRUE(stream) << error;
        // UINT64_MAX asks for everything, yet nothing may be produced and the problem must mention
        // memory.
        stream->Fill(UINT64_MAX);
        EXPECT_EQ(stream->Available(), 0u);
        EXPECT_NE(stream->Problem().find(why), std::string::npos) << stream->Problem();
    }
}

// DecompressedStream takes only compressed input; plain files go through OpenFileStream instead.
TEST(Decompress, APlainFileIsRefused) {
    const TempDir dir;
    const OpenFd fd(dir.Write("plain.txt", "-------- t\nA\n"));
    std::string error;
    EXPECT_EQ(film::DecompressedStream::Open(fd.Get(), error, {dir.Path(), 0, 4096}), nullptr);
    EXPECT_EQ(error, "not a compressed file");
}

TEST(Decompress, TheFreeSpaceGuardStopsABomb) {
    const TempDir dir;
    // 64 MiB of zeros: a few kilobytes compressed.
    const std::string zeros(64u << 20, '\0');
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(dir.Path().c_str(), &vfs), 0);
    // Blocks available to an unprivileged user times the fragment size, widened to 64 bits before
    // multiplying so a large disk cannot overflow.
    const std::uint64_t freeBytes = std::uint64_t{vfs.f_bavail} * vfs.f_frsize;
    const std::uint64_t totalBytes = std::uint64_t{vfs.f_blocks} * vfs.f_frsize;
    // More than 16 MiB free keeps the reserve below (free minus 8 MiB) from wrapping around.
    ASSERT_GT(freeBytes, 16u << 20) << "the test needs 16 MiB free in " << dir.Path();
    struct Case {
        const char* name;
        bool whole;  // a reserve larger than the file system, else room for about 8 MiB
    };
    const Case cases[] = {
        {"a reserve larger than the file system: nothing is written", true},
        {"room for about 8 MiB", false},
    };
    for (const Compression format : {Compression::gzip, Compression::zstd}) {
        const OpenFd fd(dir.Write("bomb.z", Compress(format, zeros)));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(film::CompressionName(format)) + ": " + c.name);
            // The free space is measured just before: other programs (and tests run beside this
            // one) write and delete files meanwhile.
            ASSERT_EQ(::statvfs(dir.Path().c_str(), &vfs), 0);
            const std::uint64_t reserve =
                c.whole ? totalBytes + 1 : std::uint64_t{vfs.f_bavail} * vfs.f_frsize - (8u << 20);
            std::string error;
            // The last option is 1 << 20, one MiB.
            auto stream = film::DecompressedStream::Open(fd.Get(), error, {dir.Path(), reserve, 1 << 20});
            ASSERT_TRUE(stream) << error;
            stream->Fill(UINT64_MAX);
            EXPECT_TRUE(stream->Complete());
            // Either way the stream ends with a problem naming the free space, and it holds less
            // than the full 64 MiB.
            EXPECT_NE(stream->Problem().find("free in"), std::string::npos) << stream->Problem();
            EXPECT_LT(stream->Available(), zeros.size());
            if (c.whole) {
                EXPECT_EQ(stream->Available(), 0u);
            }
        }
    }
}

TEST(Decompress, TheTemporaryFileLeavesNothingBehind) {
    const TempDir dir;
    // A separate folder for temporaries, so FolderEmpty sees only what the stream makes there.
    const TempDir tmp;
    const OpenFd fd(dir.Write("film.zst", Compress(Compression::zstd, Sample(100 * 1000))));
    {
        std::string error;
        auto stream = film::DecompressedStream::Open(fd.Get(), error, {tmp.Path(), 0, 4096});
        ASSERT_TRUE(stream) << error;
        char byte = 0;
        // Reading at 50000 makes the stream write its temporary file, yet the folder stays empty,
        // so the file is never visible by name.
        EXPECT_EQ(stream->ReadAt(50000, &byte, 1), 1u);
        EXPECT_TRUE(FolderEmpty(tmp.Path()));
    }
    // After the stream is destroyed the folder is still empty: nothing is left behind on close.
    EXPECT_TRUE(FolderEmpty(tmp.Path()));
    // Both ways of making the file: O_TMPFILE, and mkstemp with unlink where that is missing.
    for (const bool tryTmpfile : {true, false}) {
        SCOPED_TRACE(tryTmpfile ? "O_TMPFILE" : "mkstemp");
        std::string error;
        // false skips the O_TMPFILE attempt, so the mkstemp-and-unlink path is tested even where
        // O_TMPFILE works.
        const int temp = film::OpenUnlinkedTempFile(tmp.Path(), error, tryTmpfile);
        ASSERT_GE(temp, 0) << error;
        EXPECT_TRUE(FolderEmpty(tmp.Path()));
        // The nameless file must still be readable and writable at an offset.
        ASSERT_EQ(::pwrite(temp, "abc", 3, 0), 3);
        char back[3] = {};
        EXPECT_EQ(::pread(temp, back, 3, 0), 3);
        EXPECT_EQ(std::string(back, 3), "abc");
        ::close(temp);
        EXPECT_TRUE(FolderEmpty(tmp.Path()));
    }
    std::string error;
    // A folder that does not exist gives -1 and an error that names the path.
    EXPECT_EQ(film::OpenUnlinkedTempFile(dir.Join("missing"), error), -1);
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(Decompress, AByteStreamReadsPlainAndCompressedFilesAlike) {
    const TempDir dir;
    const TempDir tmp;
    const std::string plain = Sample(200 * 1000);
    const Compression kinds[] = {Compression::none, Compression::gzip, Compression::bzip2, Compression::xz,
                                 Compression::zstd};
    for (const Compression kind : kinds) {
        SCOPED_TRACE(std::string(film::CompressionName(kind)));
        const std::string path = dir.Write("recording", Compress(kind, plain));
        std::string error;
        // OpenFileStream takes a path and accepts a plain file as well as a compressed one.
        auto stream = film::OpenFileStream(path, error, {tmp.Path(), 0, 4096});
        ASSERT_TRUE(stream) << error;
        EXPECT_EQ(stream->Kind(), kind);
        // Forward, then back, then past the end, as an index and a jump back read.
        const std::pair<std::uint64_t, std::size_t> reads[] = {
            {0, 16}, {16, 70000}, {150000, 50000}, {5, 3}, {199990, 100}, {200000, 10}, {UINT64_MAX - 4, 8}};
        for (const auto& [offset, size] : reads) {
            std::string buffer(size, '\0');
            const auto got =
                static_cast<std::size_t>(std::max(0LL, stream->ReadAt(offset, buffer.data(), size)));
            // substr clamps the count, so the expected tail at 199990 is 10 bytes, and past the
            // end it is empty.
            const std::string expected = offset < plain.size() ? plain.substr(offset, size) : std::string();
            EXPECT_EQ(buffer.substr(0, got), expected) << offset;
        }
        EXPECT_EQ(stream->Problem(), "");
        // Fraction takes the total size and must be 1.0 once the whole text has been read.
        EXPECT_EQ(stream->Fraction(plain.size()), 1.0);
        // Even the plain kind and every compressed kind leave the temporary folder empty after
        // each pass.
        EXPECT_TRUE(FolderEmpty(tmp.Path()));
    }
    std::string error;
    EXPECT_EQ(film::OpenFileStream(dir.Join("missing"), error), nullptr);
    // The error is the system's text for a missing file.
    EXPECT_EQ(error, "No such file or directory");
    const std::string fifo = dir.Join("fifo");
    // A FIFO exists in the file system but is not a regular file, so it must be refused.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(film::OpenFileStream(fifo, error), nullptr);
    EXPECT_EQ(error, "not a regular file");
}

// TMPDIR set for the length of a test, and put back after.
class ScopedTmpdir {
public:
    // The old value is saved only when TMPDIR is set; the third argument to setenv overwrites it.
    explicit ScopedTmpdir(const std::string& folder) {
        if (const char* old = std::getenv("TMPDIR")) m_old = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~ScopedTmpdir() {
        // An empty optional means TMPDIR was unset before, so it is removed rather than set to an
        // empty string.
        if (m_old) {
            ::setenv("TMPDIR", m_old->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

private:
    // nullopt tells an unset TMPDIR apart from one set to an empty string.
    std::optional<std::string> m_old;
};

TEST(Decompress, ACompressedFilmIsReadLikeThePlainOne) {
    const TempDir dir;
    const TempDir tmp;
    // TMPDIR points at tmp for the test, so the FolderEmpty checks look where temporaries made
    // from the environment go.
    const ScopedTmpdir tmpdir(tmp.Path());
    struct Case {
        const char* name;
        std::string content;
        film::OpenOptions options;
    };
    const Case cases[] = {
        {"ours", "-------- t\nA\nB\n-------- t\nC\nD\n", {}},  {"count-line", "2\nA\nB\n3\nC\nD\n", {{}, 2}},
        {"count-line, default height", "1\nA\n4\nB\n", {}},    {"fixed height", "A\nB\nC\nD\n", {{}, 2}},
        {"forced format", "5\nA\n", {film::Format::count, 1}},
    };
    for (const Case& c : cases) {
        const std::string plainPath = dir.Write("film.txt", c.content);
        // The plain file opened with the same options gives the reference for every compressed
        // copy.
        const auto plain = filmtest::OpenWhole(plainPath, c.options);
        ASSERT_TRUE(plain) << c.name;
        for (const Compression format : kFormats) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::string(film::CompressionName(format)));
            const std::string path = dir.Write("film.txt.z", Compress(format, c.content));
            const auto film = filmtest::OpenWhole(path, c.options);
            ASSERT_TRUE(film);
            EXPECT_EQ(film->GetFormat(), plain->GetFormat());
            EXPECT_EQ(filmtest::AllFrames(*film), filmtest::AllFrames(*plain));
            // Start times are compared for each known frame, not only the frame contents.
            for (std::uint64_t k = 0; k < film->FramesKnown(); ++k) {
                EXPECT_EQ(film->TimeOf(k).startUs, plain->TimeOf(k).startUs);
            }
            EXPECT_EQ(film->IndexProblem(), plain->IndexProblem());
            // Ours keeps the title of its first line; the others are named by the compressed file.
            EXPECT_EQ(film->Title(),
                      plain->GetFormat() == film::Format::zentrope ? plain->Title() : "film.txt.z");
            EXPECT_TRUE(FolderEmpty(tmp.Path()));
        }
    }
}

TEST(Decompress, ACutCompressedFilmPlaysItsReadablePartThenSaysWhy) {
    const TempDir dir;
    std::string content;
    // 20000 frames, each a separator line with mark 1 and a body line naming its number.
    for (int i = 0; i < 20000; ++i) content += "-------- 1\nframe " + std::to_string(i) + "\n";
    for (const Compression format : kFormats) {
        SCOPED_TRACE(std::string(film::CompressionName(format)));
        const std::string whole = Compress(format, content);
        const auto film = filmtest::OpenWhole(dir.Write("cut.z", whole.substr(0, whole.size() * 3 / 5)));
        ASSERT_TRUE(film);
        // The cut keeps more than nothing and less than the whole, and frame 0 must still read
        // back correctly.
        EXPECT_GT(film->FramesKnown(), 0u);
        EXPECT_LT(film->FramesKnown(), 20000u);
        EXPECT_EQ(film->ReadFrame(0).lines, filmtest::FrameLines({"frame 0"}));
        EXPECT_NE(film->IndexProblem().find("truncated"), std::string::npos) << film->IndexProblem();
    }
}

// A compressed recording is read through the stream that chose its format, decompressed as far
// as the reads ask: it plays like the plain one, and a cut one plays its readable part and then
// says why.
TEST(Decompress, ACompressedTtyrecPlaysLikeThePlainOneAndACutOneSaysWhy) {
    const TempDir dir;
    const TempDir tmp;
    const ScopedTmpdir tmpdir(tmp.Path());
    std::vector<recordingtest::Record> records;
    // Records are 1000 time units apart; the cursor moves to rows 1 to 24 in turn.
    for (int i = 0; i < 12000; ++i) {  // several of bzip2's blocks, so that a cut one keeps some
        records.push_back({std::uint64_t{1000} * static_cast<std::uint64_t>(i),
                           "\x1b[" + std::to_string(1 + i % 24) + ";1Hrecord " + std::to_string(i) + "\r\n"});
    }
    const std::string bytes = recordingtest::TtyrecBytes(records);
    const auto plain = filmtest::OpenWhole(dir.Write("plain.ttyrec", bytes));
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->GetFormat(), film::Format::ttyrec);
    for (const Compression format : kFormats) {
        SCOPED_TRACE(std::string(film::CompressionName(format)));
        const std::string whole = Compress(format, bytes);
        const auto film = filmtest::OpenWhole(dir.Write("rec.z", whole));
        ASSERT_TRUE(film);
        EXPECT_EQ(film->GetFormat(), film::Format::ttyrec);
        // The compressed copy must index exactly as many frames as the plain one, with no problem.
        ASSERT_EQ(film->FramesKnown(), plain->FramesKnown());
        EXPECT_EQ(film->IndexProblem(), "");
        // The first frame, one in the middle and the last are compared for both lines and start
        // time.
        for (const std::uint64_t k : {std::uint64_t{0}, std::uint64_t{1234}, plain->FramesKnown() - 1}) {
            EXPECT_EQ(film->ReadFrame(k).lines, plain->ReadFrame(k).lines) << "frame " << k;
            EXPECT_EQ(film->TimeOf(k).startUs, plain->TimeOf(k).startUs) << "frame " << k;
        }
        // The same three-fifths cut as the other tests, applied to the compressed recording.
        const auto cut = filmtest::OpenWhole(dir.Write("cut.z", whole.substr(0, whole.size() * 3 / 5)));
        ASSERT_TRUE(cut);
        EXPECT_GT(cut->FramesKnown(), 0u);
        EXPECT_LT(cut->FramesKnown(), plain->FramesKnown());
        EXPECT_EQ(cut->ReadFrame(0).lines, plain->ReadFrame(0).lines);
        EXPECT_NE(cut->IndexProblem().find("truncated"), std::string::npos) << cut->IndexProblem();
    }
    // After all four formats, plain and cut, no temporary file is left in tmp.
    EXPECT_TRUE(FolderEmpty(tmp.Path()));
}

TEST(Decompress, PlainDetectionComesBeforeMagicBytes) {
    const TempDir dir;
    // A plain film of ours whose first bytes happen to be bzip2's magic stays ours.
    const auto ours = filmtest::OpenWhole(dir.Write("bzh.txt", "BZh9 --------\nA\nBZh9 --------\nB\n"));
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->GetFormat(), film::Format::zentrope);
    // So it does when its format is given: zstd's magic before the separator, as the window
    // reads that file as text.
    const std::string zstdLike = dir.Write("zstd.txt", "\x28\xb5\x2f\xfd-------- t\nA\n\x28\xb5\x2f\xfd-------- t\nB\n");
    for (const film::Format given : {film::Format::zentrope, film::Format::fixed}) {
        // The second option is 2 for both given formats.
        const film::OpenResult r = film::OpenFilm(zstdLike, {given, 2});
        ASSERT_NE(r.film, nullptr) << film::FormatName(given) << ": " << r.error;
        EXPECT_EQ(r.film->GetFormat(), given);
    }
    // Compressed bytes that hold no film say what they are.
    const film::OpenResult none =
        film::OpenFilm(dir.Write("noise.gz", Compress(Compression::gzip, "\x01\x02 no film here")), {});
    EXPECT_EQ(none.film, nullptr);
    EXPECT_NE(none.error.find("gzip-compressed"), std::string::npos) << none.error;
    const film::OpenResult folder =
        film::OpenFilm(dir.Write("f.gz", Compress(Compression::gzip, "1\nA\n")), {film::Format::folder, {}});
    EXPECT_EQ(folder.error, "is a file, not a folder");
}

}  // namespace
