// OutputFolder: how the segmented export writes its folder safely.
//
// The files go into a temporary folder beside DIR, which is put in DIR's place at the end. DIR
// may be missing or an empty folder; one that holds an earlier export (our marker file) is
// replaced only when told to; anything else (a folder of other files, a file, a link) is
// refused. On failure, or when a signal that ends a program comes meanwhile, the temporary
// folder goes and DIR stays as it was. Only a folder with our marker is ever deleted, and only
// its regular files and then itself (an export is flat).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tty::web {

// The file that says a folder is an export of ours.
inline constexpr const char* kExportMarker = ".zentrope-export";

// Why DIR cannot be written (see above), before any work.
std::optional<std::string> RefuseFolder(const std::string& dir, bool force);

class TempFolder {
public:
    explicit TempFolder(const std::string& dir);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool Ok() const { return !m_path.empty(); }
    // Writes a file of the export (a plain name); false with errno set on failure.
    bool WriteFile(const std::string& name, std::string_view bytes);
    // Renames a file of the export (plain names); false with errno set on failure.
    bool Rename(const std::string& from, const std::string& to);
    // Puts the folder, marker included, at dir: why not, or empty when done.
    std::string Commit(const std::string& dir, bool force);

private:
    std::string m_path;
};

// Deletes a folder that holds our marker: its regular files, then itself.
bool RemoveExport(const std::string& path);

}  // namespace tty::web
