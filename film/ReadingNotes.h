// ReadingNotes: what a recording's reader kept of bytes its format does not allow (an event's
// time that is not a finite number, bytes that are not UTF-8, a last record cut short), to be
// said once: the first of each kind with its place, and how many more there were. A reader comes
// back over the same bytes after a seek; only bytes past the last it noted of a kind count again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace film {

class ReadingNotes {
public:
    // One of kind at offset; text says it (with its number and what was kept) when it is the first.
    void Note(std::string_view kind, std::uint64_t offset, std::string text);
    // Every kind's first, "; " between them, each followed by " (and N more)" where there were;
    // empty when nothing was noted.
    const std::string& Text() const { return m_text; }

private:
    struct Kind {
        std::string name;
        std::string text;
        std::uint64_t last = 0;  // the offset of the last one counted
        std::uint64_t more = 0;
    };
    std::vector<Kind> m_kinds;
    std::string m_text;
};

}  // namespace film
