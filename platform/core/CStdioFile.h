// CStdioFile: a buffered text file opened for reading, over a POSIX descriptor.
//
// Implemented:  [x] Open (modeRead | typeText), never throws, returns FALSE on failure
//               [x] "without sharing": an exclusive non-blocking flock taken at open
//               [x] only regular files open (a FIFO, device or directory fails like a missing file)
//               [x] ReadString with text-mode rules: CR LF reads as LF, a lone CR stays, the first
//                   0x1A ends the file, lines of any length, a last line without LF is a line
//               [x] Seek(offset, begin) and GetPosition, for readers that come back to a line
//               [x] shareDenyNone: opened without the lock, for readers that only look
//               [x] keepCtrlZ: 0x1A read as an ordinary byte
//               [x] ReadString with a length bound: the rest of a longer line is skipped
//               [x] read and seek errors throw CFileException naming the file
// Not provided: [ ] writing, creating, binary mode, seeking from the current position or end.
//
// The lock is advisory on Linux: it keeps out a second zentrope and every program that locks,
// not a program that opens the file without locking.
#pragma once

#include "CFileException.h"
#include "CString.h"
#include "Types.h"

#include <sys/types.h>

#include <cstddef>
#include <memory>

class CStdioFile {
public:
    // keepCtrlZ is our own: 0x1A is an ordinary byte, for text formats other than ours.
    enum OpenFlags : UINT { modeRead = 0x0000, shareDenyNone = 0x0040, typeText = 0x4000, keepCtrlZ = 0x10000 };
    enum SeekPosition : UINT { begin = 0 };

    CStdioFile() = default;
    ~CStdioFile();
    CStdioFile(const CStdioFile&) = delete;
    CStdioFile& operator=(const CStdioFile&) = delete;

    // Opens an existing regular file for reading, locked against other openers unless
    // shareDenyNone is given.
    // Returns FALSE (and fills *pError when given) if it cannot; throws nothing.
    BOOL Open(const CString& strFileName, UINT nOpenFlags, CFileException* pError = nullptr);

    // Reads the next line without its line end. At the end of the file: rString empty, FALSE.
    BOOL ReadString(CString& rString);

    // Reads the next line, keeping at most nMax of its bytes; the rest of the line is read and
    // dropped, never stored. The line-end rules are those of ReadString.
    BOOL ReadString(CString& rString, std::size_t nMax);

    // Only offsets from the start are supported: reading starts again at byte lOff.
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    // The offset of the next unread byte.
    ULONGLONG GetPosition() const { return m_nBufferOffset + m_nBegin; }

    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const CString& GetFilePath() const { return m_strFileName; }

    // Test seam: the function every read goes through. Tests replace it to inject a read error;
    // nullptr restores ::read.
    using ReadFn = ssize_t (*)(int fd, void* buf, std::size_t count);
    static void SetReadFunctionForTesting(ReadFn fn);

private:
    bool FillBuffer();  // false at the end of the file
    [[noreturn]] void ThrowError(int cause, int err) const;

    int m_fd = -1;
    CString m_strFileName;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_nBegin = 0;  // next unread byte in m_buffer
    std::size_t m_nEnd = 0;    // one past the last valid byte
    ULONGLONG m_nBufferOffset = 0;  // the file offset of m_buffer[0]
    bool m_bEof = false;       // the descriptor or a 0x1A has ended the file
    bool m_bCtrlZEnds = true;  // a 0x1A ends the file
};
