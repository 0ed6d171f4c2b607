#include "ByteStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace film {

std::unique_ptr<ByteStream> ByteStream::Open(const std::string& path, std::string& error,
                                             const DecompressOptions& options) {
    auto stream = std::unique_ptr<ByteStream>(new ByteStream);
    // Non-blocking: a FIFO put in the file's place must not hold the open up.
    stream->m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (stream->m_fd < 0 || ::fstat(stream->m_fd, &st) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return nullptr;
    }
    stream->m_size = static_cast<std::uint64_t>(st.st_size);
    if (CompressionOf(stream->m_fd) != Compression::none) {
        stream->m_decompressed = DecompressedStream::Open(stream->m_fd, error, options);
        if (!stream->m_decompressed) return nullptr;
    }
    return stream;
}

ByteStream::~ByteStream() {
    if (m_fd >= 0) ::close(m_fd);
}

Compression ByteStream::Kind() const {
    return m_decompressed ? m_decompressed->Kind() : Compression::none;
}

std::size_t ByteStream::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
    if (m_decompressed) return m_decompressed->ReadAt(offset, buffer, size);
    // Past the largest offset a file can have there is nothing to read.
    constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (offset > kMaxOffset || size > kMaxOffset - offset) return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(m_fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            m_problem = std::string("read error: ") + std::strerror(errno);
            break;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

const std::string& ByteStream::Problem() const {
    return m_decompressed ? m_decompressed->Problem() : m_problem;
}

double ByteStream::Fraction(std::uint64_t offset) const {
    if (m_decompressed) return m_decompressed->Fraction();
    if (m_size == 0) return 1.0;
    return std::min(1.0, static_cast<double>(offset) / static_cast<double>(m_size));
}

}  // namespace film
