#include "OutputFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tty::web {

namespace {

enum class FolderKind { missing, empty, exported, other, notFolder, unreadable };

FolderKind KindOfFolder(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return errno == ENOENT ? FolderKind::missing : FolderKind::unreadable;
    if (!S_ISDIR(st.st_mode)) return FolderKind::notFolder;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return FolderKind::unreadable;
    bool any = false;
    bool marker = false;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        any = true;
        if (name == kExportMarker) marker = true;
    }
    ::closedir(d);
    if (!any) return FolderKind::empty;
    if (!marker) return FolderKind::other;
    struct stat ms {};
    const std::string markerPath = dir + "/" + kExportMarker;
    return ::lstat(markerPath.c_str(), &ms) == 0 && S_ISREG(ms.st_mode) ? FolderKind::exported
                                                                        : FolderKind::other;
}

std::string Parent(const std::string& dir) {
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

std::string BaseName(const std::string& dir) {
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

bool Exchange(const std::string& a, const std::string& b) {
    return ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

std::optional<std::string> RefuseFolder(const std::string& dir, bool force) {
    switch (KindOfFolder(dir)) {
        case FolderKind::missing:
        case FolderKind::empty:
            return std::nullopt;
        case FolderKind::exported:
            if (force) return std::nullopt;
            return dir + " holds an earlier export; --force replaces it";
        case FolderKind::other:
            return dir + " holds files that are not an export of ours: it is left alone";
        case FolderKind::notFolder:
            return dir + " is not a folder: it is left alone";
        case FolderKind::unreadable:
            return std::string("cannot read ") + dir + ": " + std::strerror(errno);
    }
    return std::nullopt;
}

bool RemoveExport(const std::string& path) {
    if (KindOfFolder(path) != FolderKind::exported) return false;
    DIR* d = ::opendir(path.c_str());
    if (!d) return false;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string file = path + "/" + name;
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(file.c_str());
    }
    ::closedir(d);
    return ::rmdir(path.c_str()) == 0;
}

TempFolder::TempFolder(const std::string& dir) {
    std::string pattern = Parent(dir) + "/." + BaseName(dir) + ".XXXXXX";
    if (::mkdtemp(pattern.data())) m_path = pattern;
}

TempFolder::~TempFolder() {
    if (m_path.empty()) return;
    // Ours from the start: every file in it was written here.
    DIR* d = ::opendir(m_path.c_str());
    if (d) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") ::unlink((m_path + "/" + name).c_str());
        }
        ::closedir(d);
    }
    ::rmdir(m_path.c_str());
}

bool TempFolder::WriteFile(const std::string& name, std::string_view bytes) {
    const std::string path = m_path + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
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
    return ::rename((m_path + "/" + from).c_str(), (m_path + "/" + to).c_str()) == 0;
}

std::string TempFolder::Commit(const std::string& dir, bool force) {
    if (!WriteFile(kExportMarker, "zentrope-tty web export\n"))
        return "cannot write in " + m_path + ": " + std::strerror(errno);
    // The folder the files were written in is readable by all, as a web server wants it.
    ::chmod(m_path.c_str(), 0755);
    // Missing or empty: one rename (an empty folder is replaced by it, a full one is not).
    if (::rename(m_path.c_str(), dir.c_str()) == 0) {
        m_path.clear();
        return {};
    }
    if (errno != ENOTEMPTY && errno != EEXIST)
        return "cannot put the export at " + dir + ": " + std::strerror(errno);
    // An earlier export, looked at again now: swapped with ours in one step, then deleted.
    if (const auto refusal = RefuseFolder(dir, force)) return *refusal;
    if (!Exchange(m_path, dir)) return "cannot put the export at " + dir + ": " + std::strerror(errno);
    if (KindOfFolder(m_path) != FolderKind::exported) {
        // What stood there changed since the check: put it back.
        Exchange(m_path, dir);
        return dir + " changed while the export was written: it is left alone";
    }
    const std::string old = m_path;
    m_path.clear();
    if (!RemoveExport(old)) return "the export is at " + dir + ", but the earlier one stays at " + old;
    return {};
}

}  // namespace tty::web
