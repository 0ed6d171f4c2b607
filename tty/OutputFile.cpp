#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tty {

const char* KindOf(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR:
            return "a folder";
        case S_IFLNK:
            return "a symbolic link";
        case S_IFIFO:
            return "a FIFO";
        case S_IFSOCK:
            return "a socket";
        case S_IFCHR:
            return "a character device";
        case S_IFBLK:
            return "a block device";
        default:
            return "not a regular file";
    }
}

std::optional<std::string> RefuseOutput(const std::string& output, bool force) {
    // Checked again when the file is put in place; this early look saves reading the film.
    struct stat st {};
    if (::lstat(output.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode))
        return output + " is " + KindOf(st.st_mode) + ", not a regular file; nothing written";
    if (!force) return output + " exists; --force replaces it";
    return std::nullopt;
}

TempOutput::TempOutput(const std::string& output) {
    const std::size_t slash = output.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : output.substr(0, slash + 1);
    m_path = (slash == std::string::npos ? "./" : dir) + ".zentrope-convert-XXXXXX";
    m_fd = ::mkostemp(m_path.data(), O_CLOEXEC);
    if (m_fd < 0) m_path.clear();
}

TempOutput::~TempOutput() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_path.empty()) ::unlink(m_path.c_str());
}

bool TempOutput::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

TempOutput::Outcome TempOutput::Commit(const std::string& output, bool replace) {
    Outcome outcome = Place(output, replace);
    if (::close(m_fd) != 0 && outcome.err == 0 && !outcome.otherKind) outcome.err = errno;
    m_fd = -1;
    return outcome;
}

std::string TempOutput::Finish(const std::string& output, bool replace, const HeldSignals& held) {
    if (held.Pending()) return "interrupted; nothing written";
    const Outcome outcome = Commit(output, replace);
    if (outcome.otherKind) {
        return output + " changed into " + outcome.otherKind + " while the film was written; nothing written";
    }
    if (outcome.err == 0) return {};
    return outcome.err == EEXIST ? output + " exists; --force replaces it"
                                 : "cannot write " + output + ": " + std::strerror(outcome.err);
}

// The names are exchanged in one step and what came out from under output is looked at
// afterwards, so whatever is at output at that moment is what the check sees; anything else
// is exchanged back.
TempOutput::Outcome TempOutput::Place(const std::string& output, bool replace) {
    if (::fchmod(m_fd, 0644) != 0 || ::fsync(m_fd) != 0) return {errno, nullptr};
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, output.c_str(), RENAME_NOREPLACE) == 0) {
            m_path.clear();
            return {};
        }
        if (errno != EEXIST || !replace) return {errno, nullptr};
        if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, output.c_str(), RENAME_EXCHANGE) != 0) {
            if (errno == ENOENT) continue;  // gone again in between: place it anew
            if (errno == EINVAL) return ReplaceWithoutExchange(output);
            return {errno, nullptr};
        }
        // The old output is now at m_path.
        struct stat old {};
        if (::lstat(m_path.c_str(), &old) != 0) return {errno, nullptr};
        if (!S_ISREG(old.st_mode)) {
            // Back as it was, and the temporary file at m_path again for the destructor.
            if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, output.c_str(), RENAME_EXCHANGE) != 0) {
                m_path.clear();  // what is at m_path is not ours to remove
            }
            return {0, KindOf(old.st_mode)};
        }
        ::fchmod(m_fd, old.st_mode & 07777);
        ::unlink(m_path.c_str());
        m_path.clear();
        return {};
    }
    return {EEXIST, nullptr};
}

// For file systems without an exchange of names: the check and the rename are two steps.
TempOutput::Outcome TempOutput::ReplaceWithoutExchange(const std::string& output) {
    struct stat old {};
    if (::lstat(output.c_str(), &old) != 0) return {errno, nullptr};
    if (!S_ISREG(old.st_mode)) return {0, KindOf(old.st_mode)};
    ::fchmod(m_fd, old.st_mode & 07777);
    if (::rename(m_path.c_str(), output.c_str()) != 0) return {errno, nullptr};
    m_path.clear();
    return {};
}

HeldSignals::HeldSignals() {
    sigemptyset(&m_set);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&m_set, sig);
    ::sigprocmask(SIG_BLOCK, &m_set, &m_old);
}

HeldSignals::~HeldSignals() {
    ::sigprocmask(SIG_SETMASK, &m_old, nullptr);
}

bool HeldSignals::Pending() const {
    sigset_t pending;
    sigpending(&pending);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        if (sigismember(&pending, sig)) return true;
    }
    return false;
}

}  // namespace tty
