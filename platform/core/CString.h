// CString: a byte string with value semantics.
//
// Implemented:  [x] any bytes, NUL included   [x] Find (byte index or -1)
//               [x] byte-wise, case-sensitive comparison   [x] concatenation
// Not provided: [ ] code pages, wide characters, formatting, reference counting.
//
// File content and paths are kept as the bytes they are; our own French texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(const char* psz) : m_str(psz ? psz : "") {}  // NOLINT: implicit, like the original
    CString(std::string_view sv) : m_str(sv) {}          // NOLINT
    CString(std::string s) : m_str(std::move(s)) {}      // NOLINT
    CString(const char* p, int nLength) : m_str(p, static_cast<std::size_t>(nLength)) {}

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }

    // Index of the first occurrence of sub at or after nStart, or -1.
    int Find(std::string_view sub, int nStart = 0) const;
    int Find(char ch, int nStart = 0) const;

    CString& operator=(std::string_view sv) {
        m_str.assign(sv);
        return *this;
    }
    CString& operator+=(std::string_view sv) {
        m_str.append(sv);
        return *this;
    }
    CString& operator+=(const CString& s) {
        m_str.append(s.m_str);
        return *this;
    }
    CString& operator+=(const char* psz) {
        m_str.append(psz ? psz : "");
        return *this;
    }
    CString& operator=(const char* psz) {
        m_str.assign(psz ? psz : "");
        return *this;
    }
    CString& operator+=(char ch) {
        m_str.push_back(ch);
        return *this;
    }

    // The bytes, for the platform's edges (Qt, POSIX). Not NUL-safe as a C string.
    const std::string& Str() const { return m_str; }
    std::string& Str() { return m_str; }
    std::string_view View() const { return m_str; }
    operator std::string_view() const { return m_str; }  // NOLINT: lets Find take a CString
    const char* GetString() const { return m_str.c_str(); }

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    // A null C string compares as the empty string, as it constructs one.
    friend bool operator==(const CString& a, const char* b) {
        return a.m_str == std::string_view(b ? b : "");
    }
    friend CString operator+(CString a, std::string_view b) { return a += b; }

private:
    std::string m_str;
};
