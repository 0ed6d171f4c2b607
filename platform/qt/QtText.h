// Texts between our window layer and Qt: a CString's bytes are UTF-8 unless a control says
// otherwise (the path box holds file system bytes, the frame display frame bytes).
#pragma once

#include "CString.h"

#include <QByteArray>
#include <QString>

inline QString fromUtf8(const CString& s) {
    return QString::fromUtf8(s.Str().data(), static_cast<qsizetype>(s.Str().size()));
}

inline CString toCString(const QByteArray& bytes) {
    return CString(bytes.constData(), static_cast<int>(bytes.size()));
}
