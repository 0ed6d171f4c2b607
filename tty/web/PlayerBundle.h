// PlayerBundle: the web player's files as the build or the package put them (tools/setup fetches
// them with npm): beside the program in web/, or in share/zentrope/web/ when installed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tty::web {

// The files of the bundle, by their names in its folder.
inline constexpr const char* kPlayerScript = "asciinema-player.min.js";
inline constexpr const char* kPlayerStyle = "asciinema-player.css";
// The notices a page carries: what the bundle holds, then each licence in full.
inline const std::vector<std::string>& NoticeFiles() {
    static const std::vector<std::string> files = {"NOTICE", "asciinema-player.LICENSE", "solid-js.LICENSE"};
    return files;
}

struct PlayerBundle {
    std::string folder;
    std::string script;
    std::string style;
    std::string notices;  // every notice file, one after another
};

// The folders searched, in order, from the program's own path.
std::vector<std::string> PlayerFolders();

struct FoundBundle {
    std::optional<PlayerBundle> bundle;
    std::string missing;  // otherwise, in one line, what is missing and where it was looked for
};
FoundBundle LoadPlayerBundle();

}  // namespace tty::web
