#include "KeyActions.h"

namespace tty {

KeyOutcome ActOnKey(const Key& key, Playback& playback, bool& help, Playback::Clock::time_point now) {
    if (key.code == KeyCode::escape) return KeyOutcome::quit;
    const bool character = key.code == KeyCode::character;
    const char32_t c = character ? key.ch : 0;
    if (character && (c == U'q' || c == U'Q' || c == 0x03)) return KeyOutcome::quit;
    if (character && c == 0x1A) return KeyOutcome::suspend;
    if (help) {
        help = false;  // any key closes the help
        return KeyOutcome::none;
    }
    switch (key.code) {
        case KeyCode::right:
            playback.StepForward(now);
            return KeyOutcome::none;
        case KeyCode::left:
            playback.StepBack(now);
            return KeyOutcome::none;
        case KeyCode::home:
            playback.JumpHome(now);
            return KeyOutcome::none;
        case KeyCode::end:
            playback.JumpEnd(now);
            return KeyOutcome::none;
        case KeyCode::character:
            break;
        default:
            return KeyOutcome::none;
    }
    if (c == U' ') {
        playback.TogglePause(now);
    } else if (c >= U'0' && c <= U'9') {
        playback.JumpTenth(static_cast<int>(c - U'0'), now);
    } else if (c == U'+' || c == U'=') {
        playback.Faster(now);
    } else if (c == U'-' || c == U'_') {
        playback.Slower(now);
    } else if (c == U'l' || c == U'L') {
        playback.ToggleLoop();
    } else if (c == U'?' || c == U'h') {
        help = true;
    }
    return KeyOutcome::none;
}

}  // namespace tty
