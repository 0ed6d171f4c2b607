#include "CStdioFile.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kEndOfFileMark = '\x1A';

CStdioFile::ReadFn g_pfnRead = &::read;

int CauseOfOpenError(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return CFileException::fileNotFound;
    case EACCES:
    case EPERM: return CFileException::accessDenied;
    case EWOULDBLOCK: return CFileException::sharingViolation;
    default: return CFileException::genericException;
    }
}

}  // namespace

void CStdioFile::SetReadFunctionForTesting(ReadFn fn) {
    g_pfnRead = fn ? fn : &::read;
}

CStdioFile::~CStdioFile() {
    Close();
}

BOOL CStdioFile::Open(const CString& strFileName, UINT nOpenFlags, CFileException* pError) {
    Close();
    auto fail = [&](int err) {
        if (pError) {
            *pError = CFileException(CauseOfOpenError(err), err, strFileName);
        }
        return FALSE;
    };
    // A NUL inside the path names no file. Refuse it before the open, which would see only the
    // bytes before the NUL and open that other file (a device's open can have effects).
    if (strFileName.Str().find('\0') != std::string::npos) {
        return fail(ENOENT);
    }
    // O_NONBLOCK so that a FIFO chosen as the file cannot block the open; it is refused below.
    const int fd = ::open(strFileName.GetString(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return fail(errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(ENOENT);  // not a regular file: treated as missing
    }
    if ((nOpenFlags & shareDenyNone) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(err == EWOULDBLOCK ? EWOULDBLOCK : err);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    m_fd = fd;
    m_strFileName = strFileName;
    if (!m_buffer) {
        m_buffer = std::make_unique<char[]>(kBufferSize);
    }
    m_nBegin = m_nEnd = 0;
    m_nBufferOffset = 0;
    m_bEof = false;
    m_bCtrlZEnds = (nOpenFlags & keepCtrlZ) == 0;
    return TRUE;
}

void CStdioFile::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);  // closing the descriptor releases the lock
        m_fd = -1;
    }
    m_nBegin = m_nEnd = 0;
    m_bEof = false;
}

void CStdioFile::ThrowError(int cause, int err) const {
    throw CFileException(cause, err, m_strFileName);
}

bool CStdioFile::FillBuffer() {
    if (m_bEof || m_fd < 0) {
        return false;
    }
    ssize_t n;
    do {
        n = g_pfnRead(m_fd, m_buffer.get(), kBufferSize);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        ThrowError(CFileException::hardIO, errno);
    }
    if (n == 0) {
        m_bEof = true;
        return false;
    }
    m_nBufferOffset += m_nEnd;
    m_nBegin = 0;
    m_nEnd = static_cast<std::size_t>(n);
    // The first 0x1A ends the file: keep what stands before it, never read past it.
    if (const void* mark = m_bCtrlZEnds ? std::memchr(m_buffer.get(), kEndOfFileMark, m_nEnd) : nullptr) {
        m_nEnd = static_cast<std::size_t>(static_cast<const char*>(mark) - m_buffer.get());
        m_bEof = true;
    }
    return m_nEnd > 0;
}

BOOL CStdioFile::ReadString(CString& rString) {
    std::string& line = rString.Str();
    line.clear();
    bool bGotAny = false;
    for (;;) {
        if (m_nBegin == m_nEnd && !FillBuffer()) {
            break;
        }
        const char* start = m_buffer.get() + m_nBegin;
        const std::size_t avail = m_nEnd - m_nBegin;
        bGotAny = true;
        if (const void* lf = std::memchr(start, '\n', avail)) {
            const auto len = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
            line.append(start, len);
            m_nBegin += len + 1;
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();  // CR LF reads as LF
            }
            return TRUE;
        }
        line.append(start, avail);
        m_nBegin = m_nEnd;
    }
    return bGotAny ? TRUE : FALSE;  // a last line without LF is still a line
}

BOOL CStdioFile::ReadString(CString& rString, std::size_t nMax) {
    std::string& line = rString.Str();
    line.clear();
    bool bGotAny = false;
    std::size_t nTotal = 0;  // bytes of the whole line so far, kept or not
    char last = 0;           // its last byte
    for (;;) {
        if (m_nBegin == m_nEnd && !FillBuffer()) {
            break;
        }
        const char* start = m_buffer.get() + m_nBegin;
        const std::size_t avail = m_nEnd - m_nBegin;
        bGotAny = true;
        const void* lf = std::memchr(start, '\n', avail);
        const std::size_t len =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : avail;
        if (line.size() < nMax) {
            line.append(start, std::min(len, nMax - line.size()));
        }
        if (len > 0) {
            last = start[len - 1];
        }
        nTotal += len;
        if (lf) {
            m_nBegin += len + 1;
            // CR LF reads as LF: the CR goes if it was kept.
            if (last == '\r' && nTotal <= nMax) {
                line.pop_back();
            }
            return TRUE;
        }
        m_nBegin = m_nEnd;
    }
    return bGotAny ? TRUE : FALSE;
}

ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom) {
    if (m_fd < 0 || nFrom != begin || lOff < 0 || ::lseek(m_fd, static_cast<off_t>(lOff), SEEK_SET) < 0) {
        ThrowError(CFileException::badSeek, m_fd < 0 ? EBADF : errno);
    }
    m_nBufferOffset = static_cast<ULONGLONG>(lOff);
    m_nBegin = m_nEnd = 0;
    m_bEof = false;
    return static_cast<ULONGLONG>(lOff);
}
