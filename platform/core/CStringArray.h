// CStringArray: a growable array of CString.
//
// Implemented:  [x] SetSize (new slots empty)  [x] GetSize  [x] GetAt/SetAt/operator[]  [x] Add
// Not provided: [ ] a growth step (the standard vector's own growth is used), serialisation.
#pragma once

#include "CString.h"

#include <cassert>
#include <vector>

class CStringArray {
public:
    // nGrowBy is accepted for the original signature and ignored: -1 means the default growth.
    void SetSize(int nNewSize, int nGrowBy = -1) {
        (void)nGrowBy;
        assert(nNewSize >= 0 && "array size must not be negative");
        m_items.resize(static_cast<std::size_t>(nNewSize));
    }
    int GetSize() const { return static_cast<int>(m_items.size()); }
    const CString& GetAt(int i) const { return m_items.at(static_cast<std::size_t>(i)); }
    void SetAt(int i, const CString& s) { m_items.at(static_cast<std::size_t>(i)) = s; }
    CString& operator[](int i) { return m_items.at(static_cast<std::size_t>(i)); }
    const CString& operator[](int i) const { return m_items.at(static_cast<std::size_t>(i)); }
    int Add(const CString& s) {
        m_items.push_back(s);
        return GetSize() - 1;
    }

private:
    std::vector<CString> m_items;
};
