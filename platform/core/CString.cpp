#include "CString.h"

int CString::Find(std::string_view sub, int nStart) const {
    if (nStart < 0 || nStart > GetLength()) {
        return -1;
    }
    const auto pos = m_str.find(sub, static_cast<std::size_t>(nStart));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(char ch, int nStart) const {
    return Find(std::string_view(&ch, 1), nStart);
}
