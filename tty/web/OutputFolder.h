// OutputFolder: how the segmented export writes its folder safely.
//
// The files go into a working folder beside DIR (.NAME.XXXXXX), which is put in DIR's place at
// the end. DIR may be missing or an empty folder; one that holds an earlier export of ours is
// replaced only when told to, and only when it holds nothing but what that export wrote: the
// marker file names the files an export wrote, and those (and the marker) are all that is ever
// removed. Anything else is refused before anything is touched, naming a few entries that are
// not ours: a folder of other files, an export with a file or folder of someone else's in it, a
// file, a link, a folder inside an export of ours, and `.`, `..` or the working folder (the
// export replaces a whole folder in one step, which it cannot do to one a shell stands in). A
// marker of an earlier version lists no names: in its folder only our fixed names count as ours.
//
// A working folder holds a lock file, locked (flock) while its export runs. A working folder
// beside DIR whose lock can be taken was left by an export that was killed: the next export
// into DIR removes it when it holds only our files, and names it otherwise. On failure, or when
// a signal that ends a program comes meanwhile, the working folder goes and DIR stays as it was.
// Symbolic links are never followed: a link is not a file of ours.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tty::web {

// The file that says a folder is an export of ours, and lists what it wrote.
inline constexpr const char* kExportMarker = ".zentrope-export";
// The file a working folder is locked by while its export runs.
inline constexpr const char* kWorkingLock = ".zentrope-working";

// Why DIR cannot be written (see above), before any work.
std::optional<std::string> RefuseFolder(const std::string& dir, bool force);

// Removes the working folders beside dir that exports killed meanwhile left: what it did and
// what it left (a working folder that holds files not ours), a line each.
std::vector<std::string> CleanLeftovers(const std::string& dir);

class TempFolder {
public:
    explicit TempFolder(const std::string& dir);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool Ok() const { return m_dirFd >= 0; }
    const std::string& Path() const { return m_path; }
    // Writes a file of the export (a plain name); false with errno set on failure.
    bool WriteFile(const std::string& name, std::string_view bytes);
    // Renames a file of the export (plain names); false with errno set on failure.
    bool Rename(const std::string& from, const std::string& to);
    // Puts the folder, with a marker that lists its files, at dir: why not, or empty when done.
    std::string Commit(const std::string& dir, bool force);

private:
    void Abandon();

    std::string m_path;
    int m_dirFd = -1;   // the working folder itself, wherever it is renamed to
    int m_lockFd = -1;  // its lock, held until this is gone (O_CLOEXEC; see the .cpp)
};

// Deletes a folder that holds our marker and nothing but what it names: those files, the
// marker, then the folder. False, touching nothing, when it holds anything else.
bool RemoveExport(const std::string& path);

}  // namespace tty::web
