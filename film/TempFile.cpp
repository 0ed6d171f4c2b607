/*
 * Picks a folder for temporary files and opens a read-write file there that never keeps a name. It
 * uses O_TMPFILE where the kernel and file system support it, and otherwise uses mkostemp followed
 * by an immediate unlink.
 */
#include "TempFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace film {

std::string TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    // A relative or empty TMPDIR falls back to /tmp.
    if (dir && dir[0] == '/') return dir;
    return "/tmp";
}

int OpenUnlinkedTempFile(const std::string& folder, std::string& error, bool tryTmpfile) {
#ifdef O_TMPFILE
    if (tryTmpfile) {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        // EOPNOTSUPP, EISDIR or EINVAL: this file system or kernel has no O_TMPFILE.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error = "cannot make a temporary file in " + folder + ": " + std::strerror(errno);
            return -1;
        }
    }
#endif
    const std::string pattern = folder + "/zentrope-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot make a temporary file in " + folder + ": " + std::strerror(errno);
        return -1;
    }
    ::unlink(name.data());
    return fd;
}

}  // namespace film
