/*
 * Gives each TempDir its own new folder under the system temporary directory, writes test files
 * into it byte for byte, and on destruction restores the owner's permissions before removing the
 * whole tree. Lines builds the numbered line text that tests put in those files.
 */
#include "TempFiles.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <stdlib.h>

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable buffer
    // ending in those six characters.
    std::string templ = (std::filesystem::temp_directory_path() / "zentrope-test-XXXXXX").string();
    if (!::mkdtemp(templ.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Undo a test's chmod 000 so that removal can go in.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
    const std::string path = Join(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checking after close also catches errors that only surface when the buffered bytes are
    // flushed.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

std::string Lines(const std::string& prefix, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += prefix + std::to_string(i) + "\n";
    }
    return s;
}
