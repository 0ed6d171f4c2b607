// ViewerKeyDecoder: the few keys a viewer may press, from the bytes their terminal sends. Anything
// else is read and dropped, escape sequences whole, so no byte of it is taken for a key.
#pragma once

#include <cstdint>
#include <optional>

namespace zentrope::server {

enum class ViewerKey { Pause, Left, Right, Faster, Slower, Quit };

class ViewerKeyDecoder {
public:
    std::optional<ViewerKey> feed(std::uint8_t byte);

private:
    enum class State { Ground, Escape, Sequence };
    State m_state = State::Ground;
    std::uint8_t m_introducer = 0;  // '[' or 'O'
    int m_length = 0;               // bytes of the sequence so far, to bound a runaway one
};

}  // namespace zentrope::server
