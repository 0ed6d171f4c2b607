#include "CString.h"

#include <string.h>  // memmem

int CString::Find(std::string_view sub, int nStart) const {
    if (nStart < 0 || nStart > GetLength()) {
        return -1;
    }
    if (sub.empty()) {
        return nStart;
    }
    // memmem searches in time linear in both lengths. std::string::find compares the whole
    // needle at every place its first byte occurs, so a long line of hyphens searched for in
    // another (a 100 MB file of two such lines) would take days.
    const char* const base = m_str.data();
    const void* hit = ::memmem(base + nStart, m_str.size() - static_cast<std::size_t>(nStart), sub.data(),
                               sub.size());
    return hit ? static_cast<int>(static_cast<const char*>(hit) - base) : -1;
}

int CString::Find(char ch, int nStart) const {
    return Find(std::string_view(&ch, 1), nStart);
}
