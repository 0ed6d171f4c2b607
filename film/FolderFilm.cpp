/*
 * Opens a folder as a film. Open lists the folder's regular files whose names do not start with
 * '.', sorts them in natural order and takes the folder's last path part as the title. ReadFrame
 * then reads file k's lines only when asked, so memory holds the names and nothing more.
 */
#include "FolderFilm.h"

#include "CStdioFile.h"
#include "LineFilm.h"
#include "NaturalOrder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace film {

std::unique_ptr<FolderFilm> FolderFilm::Open(const std::string& path, std::string& error) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        error = std::strerror(errno);
        return nullptr;
    }
    auto film = std::unique_ptr<FolderFilm>(new FolderFilm);
    film->m_folder = path;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        // fstatat with flags 0 follows symbolic links, so a link to a regular file counts as a
        // frame; a name that fails stat is skipped.
        if (name.empty() || name[0] == '.' || ::fstatat(::dirfd(dir), name.c_str(), &st, 0) != 0 ||
            !S_ISREG(st.st_mode)) {
            continue;
        }
        film->m_names.push_back(name);
    }
    ::closedir(dir);
    if (film->m_names.empty()) {
        error = "the folder holds no frame files";
        return nullptr;
    }
    std::sort(film->m_names.begin(), film->m_names.end(),
              [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
    std::string base = path;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::size_t slash = base.find_last_of('/');
    film->m_title = slash == std::string::npos ? base : base.substr(slash + 1);
    return film;
}

Frame FolderFilm::ReadFrame(std::uint64_t k) {
    Frame frame;
    const std::string& name = m_names[static_cast<std::size_t>(k)];
    CStdioFile file;
    CFileException e(CFileException::none, 0, CString());
    if (!file.Open(
            CString(m_folder + "/" + name),
            CStdioFile::modeRead | CStdioFile::typeText | CStdioFile::shareDenyNone | CStdioFile::keepCtrlZ,
            &e)) {
        frame.problem = name + ": " + std::strerror(e.m_lOsError);
        return frame;
    }
    try {
        CString line;
        // A frame has at most kMaxFrameLines lines, and the rest of a longer file is never read.
        while (static_cast<int>(frame.lines.size()) < kMaxFrameLines &&
               file.ReadString(line, kMaxLineBytes)) {
            frame.lines.push_back(line.Str());
        }
    } catch (const CFileException& error) {
        // A read failure partway through drops the lines already read, so the frame shows empty
        // with the reason rather than half drawn.
        frame.lines.clear();
        frame.problem = DescribeFileError(error);
    }
    return frame;
}

}  // namespace film
