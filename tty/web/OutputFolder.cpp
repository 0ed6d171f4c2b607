#include "OutputFolder.h"

#include "PlayerBundle.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

namespace tty::web {

namespace {

constexpr std::string_view kMarkerTitle = "zentrope-tty web export";
constexpr std::string_view kMarkerList = "the files it wrote, one a line:";
// A marker names a few files a MiB of film: one past this is not ours.
constexpr std::size_t kMostMarkerBytes = 16u << 20;
constexpr std::size_t kNamedAtMost = 3;
constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A file descriptor, closed with the object.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    bool Ok() const { return m_fd >= 0; }

private:
    int m_fd;
};

std::string Trimmed(const std::string& dir) {
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return trimmed;
}

std::string Parent(const std::string& dir) {
    const std::string trimmed = Trimmed(dir);
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

std::string BaseName(const std::string& dir) {
    const std::string trimmed = Trimmed(dir);
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool Exchange(const std::string& a, const std::string& b) {
    return ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

bool Digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// prefix, then fields of digits joined by '-', then ".json".
bool Numbered(std::string_view name, std::string_view prefix, int fields) {
    constexpr std::string_view json = ".json";
    if (!name.starts_with(prefix) || !name.ends_with(json)) return false;
    std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - json.size());
    for (int f = 0; f < fields; ++f) {
        const std::size_t dash = f + 1 < fields ? rest.find('-') : rest.size();
        if (dash == std::string_view::npos || !Digits(rest.substr(0, dash))) return false;
        rest.remove_prefix(std::min(dash + 1, rest.size()));
    }
    return true;
}

// The names every version of the export has written. In a folder whose marker lists no names
// (an earlier version's), these are ours and nothing else is.
bool FixedName(std::string_view name) {
    return name == "index.json" || name == "index.html" || name == kPlayerScript || name == kPlayerStyle ||
           name == "LICENSES.txt" || name == kWorkingLock || Numbered(name, "segment-", 1);
}

// And what a working folder holds besides: the runs' parts, before they take their names.
bool WorkingName(std::string_view name) {
    return FixedName(name) || Numbered(name, "part-", 2);
}

bool PlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\n\0", 3)) ==
                                                               std::string_view::npos;
}

struct Marker {
    bool ours = false;    // our title first
    bool listed = false;  // and the names the export wrote (all but the first version)
    std::set<std::string, std::less<>> names;
};

Marker ParseMarker(std::string_view text) {
    Marker marker;
    const auto line = [&text]() -> std::optional<std::string_view> {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view taken = text.substr(0, end);
        text.remove_prefix(end + 1);
        return taken;
    };
    if (line() != kMarkerTitle) return marker;
    if (text.empty()) {
        marker.ours = true;
        return marker;
    }
    if (line() != kMarkerList) return marker;
    while (!text.empty()) {
        const std::optional<std::string_view> name = line();
        if (!name || !PlainName(*name)) return marker;
        marker.names.emplace(*name);
    }
    marker.ours = marker.listed = true;
    return marker;
}

// The marker in a folder, when it holds one that is a regular file.
std::optional<Marker> ReadMarker(int dirFd) {
    const Fd fd(::openat(dirFd, kExportMarker, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.Ok() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (static_cast<std::uint64_t>(st.st_size) > kMostMarkerBytes) return Marker{};
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMostMarkerBytes) return Marker{};
    }
    return ParseMarker(text);
}

// A folder's entries, sorted; nullopt with errno set when it cannot be read.
std::optional<std::vector<std::string>> Entries(int dirFd) {
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!d) {
        const int err = errno;
        if (fd >= 0) ::close(fd);
        errno = err;
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool RegularFile(int dirFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

enum class FolderKind { missing, empty, exported, other, notFolder, unreadable };
enum class Rules { exported, working };

struct Look {
    FolderKind kind = FolderKind::unreadable;
    int err = 0;
    bool marked = false;               // it holds a marker of ours
    std::vector<std::string> ours;     // our entries: the files to remove, in that order
    std::vector<std::string> foreign;  // the others
};

// What a folder holds, by an export's rules (a marker of ours says which files are ours) or a
// working folder's (every name the export writes). Only regular files are ours.
Look LookIn(int dirFd, Rules rules) {
    Look look;
    const auto names = Entries(dirFd);
    if (!names) {
        look.err = errno;
        return look;
    }
    if (names->empty()) {
        look.kind = FolderKind::empty;
        return look;
    }
    const std::optional<Marker> marker = ReadMarker(dirFd);
    look.marked = marker && marker->ours;
    bool lock = false;
    for (const std::string& name : *names) {
        bool ours = false;
        if (name == kExportMarker) {
            ours = look.marked;
        } else if (look.marked && marker->listed && marker->names.count(name)) {
            ours = true;
        } else if (rules == Rules::working) {
            ours = WorkingName(name);
        } else if (look.marked && !marker->listed) {
            ours = FixedName(name);
        } else {
            ours = name == kWorkingLock;
        }
        ours = ours && RegularFile(dirFd, name);
        if (!ours) {
            look.foreign.push_back(name);
        } else if (name == kWorkingLock) {
            lock = true;
        } else if (name != kExportMarker) {
            look.ours.push_back(name);
        }
    }
    // The marker and the lock last: a folder whose removal stops midway is still known as ours.
    if (look.marked) look.ours.emplace_back(kExportMarker);
    if (lock) look.ours.emplace_back(kWorkingLock);
    const bool known = look.marked || rules == Rules::working;
    look.kind = known && look.foreign.empty() ? FolderKind::exported : FolderKind::other;
    return look;
}

Look LookAt(const std::string& dir) {
    Look look;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        look.err = errno;
        look.kind = errno == ENOENT ? FolderKind::missing : FolderKind::unreadable;
        return look;
    }
    if (!S_ISDIR(st.st_mode)) {
        look.kind = FolderKind::notFolder;
        return look;
    }
    const Fd fd(::open(dir.c_str(), kOpenFolder));
    if (!fd.Ok()) {
        look.err = errno;
        look.kind = errno == ENOTDIR || errno == ELOOP ? FolderKind::notFolder : FolderKind::unreadable;
        return look;
    }
    return LookIn(fd.Get(), Rules::exported);
}

// A few names of a list, as a message shows them.
std::string Few(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < kNamedAtMost; ++i) out += (i ? ", " : "") + names[i];
    if (names.size() > kNamedAtMost) out += " and " + std::to_string(names.size() - kNamedAtMost) + " more";
    return out;
}

bool SameFolder(const std::string& path, int dirFd) {
    struct stat named {}, held {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(dirFd, &held) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

// Removes what look found ours in the folder dirFd, then the folder at path if it is still that
// one and now empty.
bool RemoveOurs(int dirFd, const std::string& path, const Look& look) {
    for (const std::string& name : look.ours) ::unlinkat(dirFd, name.c_str(), 0);
    return SameFolder(path, dirFd) && ::rmdir(path.c_str()) == 0;
}

std::optional<std::string> RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string out = real;
    std::free(real);
    return out;
}

bool HoldsOurMarker(const std::string& folder) {
    const Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Ok()) return false;
    const std::optional<Marker> marker = ReadMarker(fd.Get());
    return marker && marker->ours;
}

// Where the export may not go whatever that place holds. It is put in place by renaming a
// whole folder, in one step: `.` and `..` cannot be renamed, and the current folder, renamed
// away, would leave the shell in a folder deleted under it.
std::optional<std::string> RefusePlace(const std::string& dir) {
    if (dir.empty()) return std::string("the folder to export to has no name");
    const std::string base = BaseName(dir);
    if (base == "." || base == ".." || base.empty()) {
        return "cannot export to " + dir + ": the export replaces the folder it is given as a whole, and " +
               (base.empty() ? "/" : ". or ..") + " cannot be replaced; name a new folder (as " +
               Join(Trimmed(dir), "web") + ")";
    }
    const std::optional<std::string> real = RealPath(dir);
    if (real && real == RealPath(".")) {
        return "cannot export to " + dir +
               ": it is the current folder, which the export would replace as a whole; name a new folder (as " +
               Join(Trimmed(dir), "web") + ")";
    }
    // Inside an export of ours it would go when that export is replaced, and it would keep that
    // one from being replaced. Looked at from the nearest folder that exists.
    std::string nearest = Parent(dir);
    std::optional<std::string> parent = RealPath(nearest);
    while (!parent && nearest != "/" && nearest != ".") {
        nearest = Parent(nearest);
        parent = RealPath(nearest);
    }
    if (parent) {
        for (std::string folder = *parent;; folder = Parent(folder)) {
            if (HoldsOurMarker(folder)) {
                return "cannot export to " + dir + ": it is inside " + folder +
                       ", an export of ours; put it beside it";
            }
            if (folder == "/") break;
        }
    }
    return std::nullopt;
}

// A working folder's name beside dir: the prefix and six characters of mkdtemp's.
bool WorkingFolderName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

std::optional<std::string> RefuseFolder(const std::string& dir, bool force) {
    if (auto refusal = RefusePlace(dir)) return refusal;
    const Look look = LookAt(dir);
    switch (look.kind) {
        case FolderKind::missing:
        case FolderKind::empty:
            return std::nullopt;
        case FolderKind::exported:
            if (force) return std::nullopt;
            return dir + " holds an earlier export; --force replaces it";
        case FolderKind::other:
            if (look.marked)
                return dir + " holds an earlier export and files it did not write (" + Few(look.foreign) +
                       "): it is left alone";
            return dir + " holds files that are not an export of ours (" + Few(look.foreign) +
                   "): it is left alone";
        case FolderKind::notFolder:
            return dir + " is not a folder: it is left alone";
        case FolderKind::unreadable:
            return std::string("cannot read ") + dir + ": " + std::strerror(look.err);
    }
    return std::nullopt;
}

std::vector<std::string> CleanLeftovers(const std::string& dir) {
    std::vector<std::string> said;
    const std::string parent = Parent(dir);
    const Fd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto names = parentFd.Ok() ? Entries(parentFd.Get()) : std::nullopt;
    if (!names) return said;
    // Appended piece by piece: GCC 12 at -O3 may see a false overlap in "." + std::string.
    const std::string prefix = std::string(1, '.').append(BaseName(dir)).append(1, '.');
    for (const std::string& name : *names) {
        if (!WorkingFolderName(name, prefix)) continue;
        const std::string shown = parent == "." ? name : Join(parent, name);
        const Fd folder(::openat(parentFd.Get(), name.c_str(), kOpenFolder));
        if (!folder.Ok()) continue;
        // Without our lock file it is not a working folder of ours; with it locked, its export runs.
        const Fd lock(::openat(folder.Get(), kWorkingLock, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!lock.Ok() || ::fstat(lock.Get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) continue;
        const Look look = LookIn(folder.Get(), Rules::working);
        if (look.kind == FolderKind::unreadable) continue;
        if (!look.foreign.empty()) {
            said.push_back("left " + shown + ", the working folder of an export that was stopped: it holds files "
                           "that are not ours (" + Few(look.foreign) + ")");
        } else if (RemoveOurs(folder.Get(), shown, look)) {
            said.push_back("removed " + shown + ", the working folder of an export that was stopped");
        } else {
            said.push_back("could not remove " + shown + ", the working folder of an export that was stopped: " +
                           std::strerror(errno));
        }
    }
    return said;
}

bool RemoveExport(const std::string& path) {
    const Fd fd(::open(path.c_str(), kOpenFolder));
    if (!fd.Ok()) return false;
    const Look look = LookIn(fd.Get(), Rules::exported);
    return look.kind == FolderKind::exported && RemoveOurs(fd.Get(), path, look);
}

// The lock is taken on a file of its own before it takes its name, so that no other export
// sees this folder unlocked while this one runs. The export's jobs (ForkedJobs) are forked with
// the descriptor and share its open file description, so the lock is one for all: a job ending
// closes its copy and the lock stays, which only a close of the last copy (or an unlock, which
// nothing here does but the end of this) gives up. A job that outlives a killed export holds it
// until it too is killed (they die with it). O_CLOEXEC keeps it from any program started.
TempFolder::TempFolder(const std::string& dir) {
    std::string pattern = Join(Parent(dir), std::string(1, '.').append(BaseName(dir)).append(".XXXXXX"));
    if (!::mkdtemp(pattern.data())) return;
    m_path = pattern;
    m_dirFd = ::open(m_path.c_str(), kOpenFolder);
    if (m_dirFd < 0) {
        const int err = errno;
        ::rmdir(m_path.c_str());
        m_path.clear();
        errno = err;
        return;
    }
    const std::string fresh = std::string(kWorkingLock) + ".new";
    const int fd = ::openat(m_dirFd, fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        Abandon();
        ::close(m_dirFd);
        m_dirFd = -1;
        errno = err;
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::renameat(m_dirFd, fresh.c_str(), m_dirFd, kWorkingLock) == 0) {
        m_lockFd = fd;
        return;
    }
    // A file system without locks: the folder goes without one, and no later export takes it for
    // a leftover (it is never removed but by this one).
    ::unlinkat(m_dirFd, fresh.c_str(), 0);
    ::close(fd);
}

TempFolder::~TempFolder() {
    if (!m_path.empty()) Abandon();
    if (m_lockFd >= 0) ::close(m_lockFd);
    if (m_dirFd >= 0) ::close(m_dirFd);
}

// Removes the working folder: what this export wrote in it, then itself.
void TempFolder::Abandon() {
    if (m_dirFd >= 0) {
        const Look look = LookIn(m_dirFd, Rules::working);
        RemoveOurs(m_dirFd, m_path, look);
    }
    m_path.clear();
}

bool TempFolder::WriteFile(const std::string& name, std::string_view bytes) {
    const int fd = ::openat(m_dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0;
}

bool TempFolder::Rename(const std::string& from, const std::string& to) {
    return ::renameat(m_dirFd, from.c_str(), m_dirFd, to.c_str()) == 0;
}

std::string TempFolder::Commit(const std::string& dir, bool force) {
    // Every file here was written by this export (and its jobs): the marker names them all.
    const auto names = Entries(m_dirFd);
    if (!names) return "cannot read " + m_path + ": " + std::strerror(errno);
    std::string marker = std::string(kMarkerTitle) + "\n" + std::string(kMarkerList) + "\n";
    for (const std::string& name : *names) {
        if (name != kWorkingLock && RegularFile(m_dirFd, name)) marker += name + "\n";
    }
    if (!WriteFile(kExportMarker, marker)) return "cannot write in " + m_path + ": " + std::strerror(errno);
    // The folder the files were written in is readable by all, as a web server wants it.
    ::fchmod(m_dirFd, 0755);
    // Missing or empty: one rename (an empty folder is replaced by it, a full one is not).
    if (::rename(m_path.c_str(), dir.c_str()) == 0) {
        m_path.clear();
        ::unlinkat(m_dirFd, kWorkingLock, 0);  // in place, it is no longer a working folder
        return {};
    }
    if (errno != ENOTEMPTY && errno != EEXIST)
        return "cannot put the export at " + dir + ": " + std::strerror(errno);
    // An earlier export, looked at again now: swapped with ours in one step, then deleted.
    if (const auto refusal = RefuseFolder(dir, force)) return *refusal;
    if (!Exchange(m_path, dir)) return "cannot put the export at " + dir + ": " + std::strerror(errno);
    // Ours is at dir now, and what stood there at m_path: no longer ours to remove by that name.
    const std::string old = m_path;
    m_path.clear();
    const Fd oldFd(::open(old.c_str(), kOpenFolder));
    const Look look = oldFd.Ok() ? LookIn(oldFd.Get(), Rules::exported) : Look{};
    if (look.kind != FolderKind::exported) {
        // What stood there changed since the check: put it back.
        if (!Exchange(old, dir))
            return dir + " changed while the export was written: the new one is there, what stood there at " + old;
        m_path = old;
        return dir + " changed while the export was written: it is left alone";
    }
    // The lock goes with the earlier export, so that one killed while it is removed leaves a
    // working folder that the next export removes.
    ::renameat(m_dirFd, kWorkingLock, oldFd.Get(), kWorkingLock);
    ::unlinkat(m_dirFd, kWorkingLock, 0);  // where it could not go
    Look removing = look;
    if (std::find(removing.ours.begin(), removing.ours.end(), kWorkingLock) == removing.ours.end())
        removing.ours.emplace_back(kWorkingLock);
    if (!RemoveOurs(oldFd.Get(), old, removing))
        return "the export is at " + dir + ", but the earlier one stays at " + old;
    return {};
}

}  // namespace tty::web
