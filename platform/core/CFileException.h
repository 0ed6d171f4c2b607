// CFileException: a file error, thrown by CStdioFile when a read or a rewind fails.
//
// Implemented:  [x] cause, OS error number, file name   [x] a French message naming the file
// Not provided: [ ] the full list of causes of the original platform; only those we can meet.
#pragma once

#include "CString.h"
#include "Types.h"

#include <exception>

class CFileException : public std::exception {
public:
    enum Cause { none, genericException, fileNotFound, accessDenied, sharingViolation,
                 badSeek, hardIO, endOfFile };

    CFileException(int cause, int lOsError, const CString& strFileName)
        : m_cause(cause), m_lOsError(lOsError), m_strFileName(strFileName) {}

    const char* what() const noexcept override { return "file error"; }

    // The text of the error box: what went wrong and which file, in French.
    CString GetErrorMessage() const;

    int m_cause = none;
    int m_lOsError = 0;
    CString m_strFileName;
};
