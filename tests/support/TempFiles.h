// A temporary folder for a test's own animation files, removed with the object.
#pragma once

#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Writes bytes to a file of that name in the folder; returns its full path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string m_path;
};

// Frame text helpers: n lines "<prefix><i>" joined with LF, each ended by LF.
std::string Lines(const std::string& prefix, int n);
