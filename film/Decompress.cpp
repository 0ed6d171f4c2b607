/*
 * Decompresses a gzip, bzip2, xz or zstd file on demand into an unlinked temporary file. Open
 * reads the first bytes to pick one Decoder subclass, duplicates the input descriptor and creates
 * the temporary file. Fill and ReadAt call DecompressSlice until enough bytes exist.
 * DecompressSlice reads input into m_in, runs the decoder into a stack buffer and passes the
 * output to Append, which checks free space and writes it at m_available. Stop records a problem
 * and marks the stream complete, which ends every loop; a decoder reports Finished only at the end
 * of a whole stream, so a cut file is told apart from a finished one.
 */
#include "Decompress.h"

#include "TempFile.h"

#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace film {

namespace {

// Size of the input buffer and of the stack output buffer. Feed also caps each library call to it,
// which keeps counts within the unsigned int fields that zlib and bzip2 use.
constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr std::uint64_t kMiB = 1024 * 1024;
// The most memory a decoder may take: xz's largest preset needs 65 MiB, zstd's default window
// limit is 128 MiB; a file that asks for more is refused rather than allowed to exhaust memory.
constexpr std::uint64_t kDecoderMemoryBytes = 128 * kMiB;
// 2^27 bytes is 128 MiB, so zstd frames are held to the same memory ceiling as xz.
constexpr int kZstdWindowLogMax = 27;

}  // namespace

// One compression format's decoder, fed a buffer at a time.
class Decoder {
public:
    // A virtual destructor lets the unique_ptr<Decoder> in DecompressedStream end each library's
    // stream state.
    virtual ~Decoder() = default;
    // Decodes from in into out, advancing both; inputEnded says in holds all the input left.
    // False with error set when the data is damaged.
    virtual bool Run(const unsigned char*& in, std::size_t& inLeft, unsigned char*& out, std::size_t& outLeft,
                     bool inputEnded, std::string& error) = 0;
    // Whether the input so far ends at the end of a whole stream (not cut inside one).
    virtual bool Finished() const = 0;
};

namespace {

// One call of step on a zlib- or bzip2-style stream, given at most a buffer's worth each way;
// in and out move on by what it took and gave.
template <typename Stream, typename Step>
int Feed(Stream& s, const unsigned char*& in, std::size_t& inLeft, unsigned char*& out, std::size_t& outLeft,
         Step step) {
    using InPointer = decltype(s.next_in);
    using OutPointer = decltype(s.next_out);
    using Count = decltype(s.avail_in);
    // The libraries' next_in fields may be non-const pointer types, so the const is cast away; the
    // input bytes are only read.
    s.next_in = reinterpret_cast<InPointer>(const_cast<unsigned char*>(in));
    s.avail_in = static_cast<Count>(std::min<std::size_t>(inLeft, kBufferBytes));
    s.next_out = reinterpret_cast<OutPointer>(out);
    s.avail_out = static_cast<Count>(std::min<std::size_t>(outLeft, kBufferBytes));
    // Counts are saved so the amount taken is the difference. For example, with inLeft 100000,
    // avail_in becomes 65536; if 1000 remain after step, in moves on by 64536 and inLeft becomes
    // 35464.
    const Count inGiven = s.avail_in;
    const Count outGiven = s.avail_out;
    const int rc = step();
    in += inGiven - s.avail_in;
    inLeft -= inGiven - s.avail_in;
    out += outGiven - s.avail_out;
    outLeft -= outGiven - s.avail_out;
    return rc;
}

class GzipDecoder final : public Decoder {
public:
    bool Init(std::string& error) {
        // Adding 16 to MAX_WBITS makes zlib expect a gzip header and trailer, with the largest
        // window.
        if (inflateInit2(&m_z, 16 + MAX_WBITS) != Z_OK) {
            error = "cannot start gzip decompression";
            return false;
        }
        m_live = true;
        return true;
    }
    ~GzipDecoder() override {
        if (m_live) inflateEnd(&m_z);
    }
    bool Run(const unsigned char*& in, std::size_t& inLeft, unsigned char*& out, std::size_t& outLeft, bool,
             std::string& error) override {
        if (m_finished && inLeft > 0) {
            // After a whole member: another member follows, or the rest is ignored, as gzip does.
            if (in[0] != 0x1f) {
                in += inLeft;
                inLeft = 0;
                return true;
            }
            m_finished = false;
        }
        const int rc = Feed(m_z, in, inLeft, out, outLeft, [this] { return inflate(&m_z, Z_NO_FLUSH); });
        if (rc == Z_STREAM_END) {
            m_finished = true;
            // inflateReset readies the stream for a possible next member; m_finished stays true
            // until the next call sees that member's first byte.
            inflateReset(&m_z);
            return true;
        }
        // Z_BUF_ERROR only means no progress was possible with these buffers; DecompressSlice
        // treats a call that took and gave nothing as a stall or a truncation.
        if (rc == Z_OK || rc == Z_BUF_ERROR) return true;
        error = std::string("damaged gzip data") + (m_z.msg ? std::string(": ") + m_z.msg : std::string());
        return false;
    }
    bool Finished() const override { return m_finished; }

private:
    z_stream m_z{};
    bool m_live = false;
    bool m_finished = false;
};

class Bzip2Decoder final : public Decoder {
public:
    bool Init(std::string& error) {
        // Init also runs again between concatenated streams, so the struct is zeroed first; bzip2
        // then uses its default allocator for the null bzalloc/bzfree.
        m_s = bz_stream{};
        if (BZ2_bzDecompressInit(&m_s, 0, 0) != BZ_OK) {
            error = "cannot start bzip2 decompression";
            return false;
        }
        m_live = true;
        return true;
    }
    ~Bzip2Decoder() override {
        if (m_live) BZ2_bzDecompressEnd(&m_s);
    }
    bool Run(const unsigned char*& in, std::size_t& inLeft, unsigned char*& out, std::size_t& outLeft, bool,
             std::string& error) override {
        if (m_finished) {
            if (inLeft == 0) return true;
            // After a whole stream: another follows, or the rest is ignored, as bzip2 does.
            if (in[0] != 'B') {
                in += inLeft;
                inLeft = 0;
                return true;
            }
            // bzip2 has no reset, so the ended stream is closed and a new one is opened. m_live is
            // cleared first so that, if Init fails, the destructor does not end the stream a
            // second time.
            BZ2_bzDecompressEnd(&m_s);
            m_live = false;
            if (!Init(error)) return false;
            m_finished = false;
        }
        const int rc = Feed(m_s, in, inLeft, out, outLeft, [this] { return BZ2_bzDecompress(&m_s); });
        if (rc == BZ_STREAM_END) {
            m_finished = true;
            return true;
        }
        // Every other code, such as a data or magic error, counts as damage, except for memory
        // exhaustion.
        if (rc == BZ_OK) return true;
        error = rc == BZ_MEM_ERROR ? "out of memory decompressing bzip2" : "damaged bzip2 data";
        return false;
    }
    bool Finished() const override { return m_finished; }

private:
    bz_stream m_s{};
    bool m_live = false;
    bool m_finished = false;
};

class XzDecoder final : public Decoder {
public:
    bool Init(std::string& error) {
        // LZMA_CONCATENATED lets liblzma step through back-to-back .xz streams itself. The memory
        // limit makes oversized streams fail with LZMA_MEMLIMIT_ERROR.
        if (lzma_stream_decoder(&m_s, kDecoderMemoryBytes, LZMA_CONCATENATED) != LZMA_OK) {
            error = "cannot start xz decompression";
            return false;
        }
        m_live = true;
        return true;
    }
    ~XzDecoder() override {
        if (m_live) lzma_end(&m_s);
    }
    bool Run(const unsigned char*& in, std::size_t& inLeft, unsigned char*& out, std::size_t& outLeft,
             bool inputEnded, std::string& error) override {
        // With LZMA_CONCATENATED, LZMA_STREAM_END comes only after LZMA_FINISH, so once it has
        // come no input remains to decode.
        if (m_finished) return true;
        m_s.next_in = in;
        m_s.avail_in = inLeft;
        m_s.next_out = out;
        // lzma_stream counts are size_t, so unlike Feed the whole buffers are given.
        m_s.avail_out = outLeft;
        // Concatenated streams end only when told that the input has.
        const lzma_ret rc = lzma_code(&m_s, inputEnded ? LZMA_FINISH : LZMA_RUN);
        in += inLeft - m_s.avail_in;
        inLeft = m_s.avail_in;
        out += outLeft - m_s.avail_out;
        outLeft = m_s.avail_out;
        switch (rc) {
            case LZMA_STREAM_END:
                m_finished = true;
                return true;
            case LZMA_OK:
            case LZMA_BUF_ERROR:  // no progress: the input ended inside a stream
                return true;
            case LZMA_MEMLIMIT_ERROR:
                error = "xz data that needs more than " + std::to_string(kDecoderMemoryBytes / kMiB) +
                        " MiB of memory to decompress";
                return false;
            case LZMA_MEM_ERROR:
                error = "out of memory decompressing xz";
                return false;
            default:
                error = "damaged xz data";
                return false;
        }
    }
    bool Finished() const override { return m_finished; }

private:
    lzma_stream m_s = LZMA_STREAM_INIT;
    bool m_live = false;
    bool m_finished = false;
};

class ZstdDecoder final : public Decoder {
public:
    bool Init(std::string& error) {
        m_d = ZSTD_createDStream();
        // The window cap refuses frames that declare a window above 128 MiB instead of allocating
        // it.
        if (!m_d || ZSTD_isError(ZSTD_DCtx_setParameter(m_d, ZSTD_d_windowLogMax, kZstdWindowLogMax))) {
            error = "cannot start zstd decompression";
            return false;
        }
        return true;
    }
    // ZSTD_freeDStream accepts null, so no live flag is needed when Init failed.
    ~ZstdDecoder() override { ZSTD_freeDStream(m_d); }
    bool Run(const unsigned char*& in, std::size_t& inLeft, unsigned char*& out, std::size_t& outLeft, bool,
             std::string& error) override {
        ZSTD_inBuffer input{in, inLeft, 0};
        ZSTD_outBuffer output{out, outLeft, 0};
        const std::size_t rc = ZSTD_decompressStream(m_d, &output, &input);
        in += input.pos;
        inLeft -= input.pos;
        out += output.pos;
        outLeft -= output.pos;
        if (ZSTD_isError(rc)) {
            error = std::string("damaged zstd data: ") + ZSTD_getErrorName(rc);
            return false;
        }
        // 0: a frame has ended and been flushed whole; frames may follow one another.
        if (input.pos > 0 || output.pos > 0) m_finished = rc == 0;
        return true;
    }
    bool Finished() const override { return m_finished; }

private:
    ZSTD_DStream* m_d = nullptr;
    bool m_finished = false;
};

// Returns null with error set when Init fails; the destructor frees whatever Init had started.
template <typename T>
std::unique_ptr<Decoder> Make(std::string& error) {
    auto decoder = std::make_unique<T>();
    if (!decoder->Init(error)) return nullptr;
    return decoder;
}

// Rounds down: 300 MiB plus 5 bytes prints as "300 MiB".
std::string MiB(std::uint64_t bytes) {
    return std::to_string(bytes / kMiB) + " MiB";
}

}  // namespace

std::string_view CompressionName(Compression compression) {
    switch (compression) {
        case Compression::none:
            return "none";
        case Compression::gzip:
            return "gzip";
        case Compression::bzip2:
            return "bzip2";
        case Compression::xz:
            return "xz";
        case Compression::zstd:
            return "zstd";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

Compression CompressionOf(std::string_view b) {
    const auto starts = [b](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
    if (starts("\x1f\x8b")) return Compression::gzip;
    // A bzip2 header is "BZh" followed by a block-size digit from 1 to 9.
    if (starts("BZh") && b.size() > 3 && b[3] >= '1' && b[3] <= '9') return Compression::bzip2;
    // An explicit length of 6 is needed because the magic contains a NUL, at which a plain literal
    // would stop.
    if (starts(std::string_view("\xfd"
                                "7zXZ\0",
                                6)))
        return Compression::xz;
    if (starts("\x28\xb5\x2f\xfd")) return Compression::zstd;
    return Compression::none;
}

Compression CompressionOf(int fd) {
    // Eight bytes cover the longest magic, xz's six.
    std::array<char, 8> head{};
    ssize_t got;
    do {
        // pread leaves the descriptor's offset alone; the read is retried when a signal interrupts
        // it.
        got = ::pread(fd, head.data(), head.size(), 0);
    } while (got < 0 && errno == EINTR);
    // An empty file or a failed read counts as uncompressed, so Open refuses it.
    if (got <= 0) return Compression::none;
    return CompressionOf(std::string_view(head.data(), static_cast<std::size_t>(got)));
}

std::unique_ptr<DecompressedStream> DecompressedStream::Open(int fd, std::string& error,
                                                             const DecompressOptions& options) {
    const Compression kind = CompressionOf(fd);
    std::unique_ptr<Decoder> decoder;
    switch (kind) {
        case Compression::none:
            error = "not a compressed file";
            return nullptr;
        case Compression::gzip:
            decoder = Make<GzipDecoder>(error);
            break;
        case Compression::bzip2:
            decoder = Make<Bzip2Decoder>(error);
            break;
        case Compression::xz:
            decoder = Make<XzDecoder>(error);
            break;
        case Compression::zstd:
            decoder = Make<ZstdDecoder>(error);
            break;
    }
    if (!decoder) return nullptr;
    auto stream = std::unique_ptr<DecompressedStream>(new DecompressedStream);
    stream->m_kind = kind;
    stream->m_decoder = std::move(decoder);
    // A private close-on-exec copy, so the caller may close fd; the destructor closes this copy.
    stream->m_inFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (stream->m_inFd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    // Only a regular file gives a size. For a pipe m_inSize stays 0, and Fraction then reports
    // 1.0.
    if (::fstat(stream->m_inFd, &st) == 0 && S_ISREG(st.st_mode)) {
        stream->m_inSize = static_cast<std::uint64_t>(st.st_size);
    }
    stream->m_tempFolder = options.tempFolder.empty() ? TemporaryFolder() : options.tempFolder;
    stream->m_tempFd = OpenUnlinkedTempFile(stream->m_tempFolder, error);
    if (stream->m_tempFd < 0) return nullptr;
    if (options.reserveBytes) {
        stream->m_reserve = *options.reserveBytes;
    } else {
        struct statvfs vfs {};
        const std::uint64_t total =
            ::fstatvfs(stream->m_tempFd, &vfs) == 0 ? std::uint64_t{vfs.f_blocks} * vfs.f_frsize : 0;
        stream->m_reserve = std::max<std::uint64_t>(256 * kMiB, total / 20);
    }
    // At least 1, so each DecompressSlice makes progress.
    stream->m_slice = std::max<std::size_t>(options.sliceBytes, 1);
    stream->m_in = std::make_unique<unsigned char[]>(kBufferBytes);
    return stream;
}

DecompressedStream::~DecompressedStream() {
    // Open can return early with either descriptor still at -1, so both are checked.
    if (m_inFd >= 0) ::close(m_inFd);
    if (m_tempFd >= 0) ::close(m_tempFd);
}

double DecompressedStream::Fraction() const {
    if (m_complete || m_inSize == 0) return 1.0;
    // Bytes read from the file minus those still buffered. Example: 200000 read with 30000 unread
    // over a 1000000-byte file gives 0.17.
    const std::uint64_t consumed = m_inOffset - (m_inEnd - m_inStart);
    return std::min(1.0, static_cast<double>(consumed) / static_cast<double>(m_inSize));
}

// Setting m_complete ends the Fill and DecompressSlice loops; the problem text tells this apart
// from a normal end.
void DecompressedStream::Stop(std::string problem) {
    m_problem = std::move(problem);
    m_complete = true;
}

bool DecompressedStream::Append(const unsigned char* bytes, std::size_t size) {
    // The bomb guard: the temporary file never takes the file system below its reserve.
    struct statvfs vfs {};
    // Free space is measured on each append, since other writers may share the file system.
    if (::fstatvfs(m_tempFd, &vfs) != 0) {
        Stop("cannot see the free space in " + m_tempFolder + ": " + std::strerror(errno));
        return false;
    }
    const std::uint64_t freeBytes = std::uint64_t{vfs.f_bavail} * vfs.f_frsize;
    // Written as two tests so that freeBytes - m_reserve never wraps. Example: 300 MiB free with a
    // 256 MiB reserve leaves room for 44 MiB.
    if (freeBytes < m_reserve || freeBytes - m_reserve < size) {
        Stop("decompression stopped after " + MiB(m_available) + ": going on would leave less than " +
             MiB(m_reserve) + " free in " + m_tempFolder);
        return false;
    }
    while (size > 0) {
        // Writes at m_available rather than at the descriptor's offset, so ReadAt's preads on the
        // same descriptor do not disturb it; short writes loop.
        const ssize_t wrote = ::pwrite(m_tempFd, bytes, size, static_cast<off_t>(m_available));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            Stop("cannot write the decompressed stream to " + m_tempFolder + ": " + std::strerror(errno));
            return false;
        }
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
        m_available += static_cast<std::uint64_t>(wrote);
    }
    return true;
}

void DecompressedStream::DecompressSlice() {
    // Output goes through this 64 KiB stack buffer in each call.
    std::array<unsigned char, kBufferBytes> outBuffer;
    std::size_t produced = 0;
    // The slice counts output bytes and may overshoot m_slice by up to one buffer.
    while (produced < m_slice && !m_complete) {
        // Input is refilled only once the buffer is empty. After end of file the decoder is still
        // run with empty input so it can flush and report its end.
        if (m_inStart == m_inEnd && !m_inputEnded) {
            ssize_t got;
            do {
                got = ::pread(m_inFd, m_in.get(), kBufferBytes, static_cast<off_t>(m_inOffset));
            } while (got < 0 && errno == EINTR);
            if (got < 0) {
                Stop(std::string("read error in the compressed file: ") + std::strerror(errno));
                return;
            }
            m_inStart = 0;
            m_inEnd = static_cast<std::size_t>(got);
            m_inOffset += static_cast<std::uint64_t>(got);
            // A zero-byte read marks end of input, and no further reads are made.
            m_inputEnded = got == 0;
        }
        const unsigned char* in = m_in.get() + m_inStart;
        std::size_t inLeft = m_inEnd - m_inStart;
        unsigned char* out = outBuffer.data();
        std::size_t outLeft = outBuffer.size();
        std::string error;
        const bool ok = m_decoder->Run(in, inLeft, out, outLeft, m_inputEnded, error);
        // How much the decoder took comes from what Run left in inLeft.
        const std::size_t consumed = (m_inEnd - m_inStart) - inLeft;
        const std::size_t made = outBuffer.size() - outLeft;
        m_inStart += consumed;
        // Output is appended before ok is checked, so bytes decoded before damage are kept.
        if (made > 0 && !Append(outBuffer.data(), made)) return;
        produced += made;
        if (!ok) {
            Stop(error + " after " + std::to_string(m_available) + " bytes");
            return;
        }
        // A call that took and gave nothing is either the end of input, which is complete or
        // truncated depending on Finished, or a stall with input left, which is stopped so the
        // loop cannot spin.
        if (consumed == 0 && made == 0) {
            if (m_inStart == m_inEnd && m_inputEnded) {
                if (m_decoder->Finished()) {
                    m_complete = true;
                } else {
                    Stop(std::string(CompressionName(m_kind)) + " file truncated after " +
                         std::to_string(m_available) + " bytes");
                }
            } else {
                Stop("the " + std::string(CompressionName(m_kind)) + " decoder made no progress");
            }
            return;
        }
    }
}

void DecompressedStream::Fill(std::uint64_t bytes) {
    while (!m_complete && m_available < bytes) DecompressSlice();
}

std::size_t DecompressedStream::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
    // The saturating sum avoids overflow; UINT64_MAX asks to decompress to the end.
    Fill(offset > UINT64_MAX - size ? UINT64_MAX : offset + size);
    if (offset >= m_available) return 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_available - offset));
    std::size_t done = 0;
    while (done < want) {
        // Loops over short reads; an error or zero stops early with what was read.
        const ssize_t got = ::pread(m_tempFd, buffer + done, want - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace film
