// A temporary folder for a test's own animation files, removed with the object.
#pragma once

#include <string>
#include <string_view>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // The full path of name inside the folder; name is raw bytes.
    std::string Join(std::string_view name) const { return m_path + "/" + std::string(name); }
    // Writes the bytes exactly as given to a file of that name in the folder; returns its path.
    std::string Write(std::string_view name, std::string_view bytes) const;

private:
    std::string m_path;
};

// Frame text helpers: n lines "<prefix><i>" joined with LF, each ended by LF.
std::string Lines(const std::string& prefix, int n);
