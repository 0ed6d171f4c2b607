/*
 * Serves a recording's bytes from a regular file or from memory through the ByteStream interface.
 * FileStream reads a plain file with pread at absolute offsets, so reads share no file position
 * and may come in any order; when it holds a DecompressedStream, its reads, problem, progress and
 * compression come from that instead, and its size is reported as unknown. OpenFileStream opens
 * and checks a path, then asks CompressionOf whether to decompress; DescriptorStream wraps a
 * descriptor already open, with no compression check; DecompressingStream wraps a decompression
 * begun elsewhere, with no descriptor. BytesStream copies from a string it owns.
 */
#include "ByteStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace film {

namespace {

class FileStream final : public ByteStream {
public:
    FileStream(int fd, std::uint64_t size, std::unique_ptr<DecompressedStream> decompressed)
        : m_fd(fd), m_size(size), m_decompressed(std::move(decompressed)) {}
    ~FileStream() override {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    long long ReadAt(std::uint64_t offset, char* out, std::size_t size) override {
        if (m_decompressed) {
            const std::size_t got = m_decompressed->ReadAt(offset, out, size);
            // A read that yields nothing while the decompressor has recorded a problem becomes -1,
            // so a truncated or corrupt compressed file reads as a failure and not as a normal
            // end.
            if (got == 0 && size > 0 && !m_decompressed->Problem().empty()) return -1;
            return static_cast<long long>(got);
        }
        // Past the largest offset a file can have there is nothing to read.
        constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
        if (offset > kMaxOffset) return 0;
        // Clamps so that offset plus size never passes off_t's maximum; with offset at the maximum
        // less 10 and size 100, only 10 bytes are asked for.
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxOffset - offset));
        for (;;) {
            const ssize_t n = ::pread(m_fd, out, size, static_cast<off_t>(offset));
            // A short or zero count is passed on as it is: 0 is the end of the file, and the
            // caller asks again for the rest; only EINTR is retried.
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            m_problem = std::string("read error: ") + std::strerror(errno);
            return -1;
        }
    }
    // A compressed file's length is unknown until it has all been decompressed, so 0 is reported
    // and progress is taken from the decompressor.
    std::uint64_t Size() const override { return m_decompressed ? 0 : m_size; }
    const std::string& Problem() const override {
        return m_decompressed ? m_decompressed->Problem() : m_problem;
    }
    double Fraction(std::uint64_t offset) const override {
        return m_decompressed ? m_decompressed->Fraction() : ByteStream::Fraction(offset);
    }
    Compression Kind() const override { return m_decompressed ? m_decompressed->Kind() : Compression::none; }

private:
    int m_fd;              // -1 when only the decompressed stream is read
    std::uint64_t m_size;  // of the file as it is on disk
    std::unique_ptr<DecompressedStream> m_decompressed;
    std::string m_problem;
};

class BytesStream final : public ByteStream {
public:
    explicit BytesStream(std::string bytes) : m_bytes(std::move(bytes)) {}
    long long ReadAt(std::uint64_t offset, char* out, std::size_t size) override {
        // An offset at or past the end yields 0, the end, and copies nothing.
        if (offset >= m_bytes.size()) return 0;
        const std::size_t n = std::min<std::size_t>(size, m_bytes.size() - offset);
        std::memcpy(out, m_bytes.data() + offset, n);
        return static_cast<long long>(n);
    }
    std::uint64_t Size() const override { return m_bytes.size(); }
    const std::string& Problem() const override { return m_problem; }

private:
    std::string m_bytes;
    std::string m_problem;
};

}  // namespace

double ByteStream::Fraction(std::uint64_t offset) const {
    const std::uint64_t size = Size();
    // A stream of unknown or zero length reports itself as finished; otherwise offset 50 of 200
    // gives 0.25, capped at 1 past the end.
    if (size == 0) return 1.0;
    return std::min(1.0, static_cast<double>(offset) / static_cast<double>(size));
}

std::unique_ptr<ByteStream> OpenFileStream(const std::string& path, std::string& error,
                                           const DecompressOptions& options) {
    // c_str() would cut the path at an embedded NUL and open a different file, so such a path is
    // reported as not found.
    if (path.find('\0') != std::string::npos) {
        error = std::strerror(ENOENT);
        return nullptr;
    }
    // Non-blocking: a FIFO put in the file's place must not hold the open up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    // The check uses the descriptor that was opened, so it judges the file actually read;
    // directories, devices and FIFOs are refused, and the descriptor is closed on every failing
    // path.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<DecompressedStream> decompressed;
    if (CompressionOf(fd) != Compression::none) {
        decompressed = DecompressedStream::Open(fd, error, options);
        // The error is left as DecompressedStream::Open set it.
        if (!decompressed) {
            ::close(fd);
            return nullptr;
        }
    }
    return std::make_unique<FileStream>(fd, static_cast<std::uint64_t>(st.st_size), std::move(decompressed));
}

std::unique_ptr<ByteStream> DescriptorStream(int fd, std::string& error) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // With a negative fd, errno is whatever the caller's failed open left; a descriptor that
        // is not a regular file is closed here, since the stream would have taken it.
        error = fd < 0 ? std::strerror(errno) : "not a regular file";
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileStream>(fd, static_cast<std::uint64_t>(st.st_size), nullptr);
}

std::unique_ptr<ByteStream> DecompressingStream(std::unique_ptr<DecompressedStream> decompressed) {
    // With -1 the destructor closes nothing, and every read goes to the decompressor.
    return std::make_unique<FileStream>(-1, 0, std::move(decompressed));
}

std::unique_ptr<ByteStream> MemoryStream(std::string bytes) {
    return std::make_unique<BytesStream>(std::move(bytes));
}

}  // namespace film
