#include "ByteStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace film {

namespace {

class FileStream : public ByteStream {
public:
    FileStream(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    ~FileStream() override { ::close(m_fd); }
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    long long ReadAt(std::uint64_t offset, char* out, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::pread(m_fd, out, size, static_cast<off_t>(offset));
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            m_problem = std::string("read error: ") + std::strerror(errno);
            return -1;
        }
    }
    std::uint64_t Size() const override { return m_size; }
    const std::string& Problem() const override { return m_problem; }

private:
    int m_fd;
    std::uint64_t m_size;
    std::string m_problem;
};

class BytesStream : public ByteStream {
public:
    explicit BytesStream(std::string bytes) : m_bytes(std::move(bytes)) {}
    long long ReadAt(std::uint64_t offset, char* out, std::size_t size) override {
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

std::unique_ptr<ByteStream> OpenFileStream(const std::string& path, std::string& error) {
    if (path.find('\0') != std::string::npos) {
        error = std::strerror(ENOENT);
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileStream>(fd, static_cast<std::uint64_t>(st.st_size));
}

std::unique_ptr<ByteStream> MemoryStream(std::string bytes) {
    return std::make_unique<BytesStream>(std::move(bytes));
}

}  // namespace film
