/*
 * Finds the web player's files from the running program's own path. ProgramFolder reads
 * /proc/self/exe, PlayerFolders turns that into the candidate folders, and LoadPlayerBundle takes
 * the first folder in which the script, the style and every notice file can each be read whole. A
 * folder lacking any one of them is skipped entirely, so a bundle never mixes files from two
 * folders. When no folder qualifies, the result carries a one-line message naming the files and
 * the folders searched instead of a bundle.
 */
#include "PlayerBundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace tty::web {

namespace {

// The whole of a regular file, or nullopt.
std::optional<std::string> ReadWhole(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of any program executed later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    // Only a regular file is read. A directory or device of that name gives nullopt, as does a
    // read error midway, so a partial file is never returned.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        out.emplace();
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                out.reset();
                break;
            }
            if (n == 0) break;
            out->append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return out;
}

std::string ProgramFolder() {
    char path[PATH_MAX];
    // readlink does not terminate its result, so one byte is left spare and the length n is used.
    // On failure or an empty result the folder is empty, and PlayerFolders then searches nowhere.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string exe(path, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace

std::vector<std::string> PlayerFolders() {
    const std::string here = ProgramFolder();
    if (here.empty()) return {};
    return {here + "/web", here + "/../share/zentrope/web"};
}

FoundBundle LoadPlayerBundle() {
    FoundBundle found;
    const std::vector<std::string> folders = PlayerFolders();
    for (const std::string& folder : folders) {
        auto script = ReadWhole(folder + "/" + kPlayerScript);
        auto style = ReadWhole(folder + "/" + kPlayerStyle);
        if (!script || !style) continue;
        PlayerBundle bundle{folder, std::move(*script), std::move(*style), {}};
        bool whole = true;
        for (const std::string& name : NoticeFiles()) {
            const auto text = ReadWhole(folder + "/" + name);
            if (!text) {
                whole = false;
                break;
            }
            bundle.notices += *text + "\n";
        }
        if (!whole) continue;
        found.bundle = std::move(bundle);
        return found;
    }
    std::string where;
    // Joins the folders searched with " or "; with none, the message says beside the program
    // instead.
    for (const std::string& folder : folders) where += (where.empty() ? "" : " or ") + folder;
    found.missing = std::string("the web player (") + kPlayerScript + ", " + kPlayerStyle +
                    " and its licences) is missing from " + (where.empty() ? "beside the program" : where) +
                    ": tools/setup fetches it, the build copies it";
    return found;
}

}  // namespace tty::web
