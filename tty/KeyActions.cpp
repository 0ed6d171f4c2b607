/*
 * Applies one decoded key to a playback and tells the caller what is left for it to do. ActOnKey
 * checks in a fixed order: quitting and suspending first, then an open help, which any other key
 * closes, then the table of playback commands, then the scroll keys, which count only while paused
 * or finished, and last the remaining character keys. Each branch returns, so a key that matches
 * an earlier step never reaches a later one.
 */
#include "KeyActions.h"

namespace tty {

namespace {

using Command = void (Playback::*)(Playback::Clock::time_point);

// The keys that are one command of the playback.
struct KeyCommand {
    Key key;
    Command command;
};
// Entries match by Key's ==, code and character together, so the arrow and Home/End entries carry
// character 0. Both + and = speed up, and both - and _ slow down.
constexpr KeyCommand kKeyCommands[] = {
    {{KeyCode::right, 0}, &Playback::StepForward},
    {{KeyCode::left, 0}, &Playback::StepBack},
    {{KeyCode::home, 0}, &Playback::JumpHome},
    {{KeyCode::end, 0}, &Playback::JumpEnd},
    {{KeyCode::character, U' '}, &Playback::TogglePause},
    {{KeyCode::character, U'+'}, &Playback::Faster},
    {{KeyCode::character, U'='}, &Playback::Faster},
    {{KeyCode::character, U'-'}, &Playback::Slower},
    {{KeyCode::character, U'_'}, &Playback::Slower},
    {{KeyCode::character, U'['}, &Playback::PreviousChapter},
    {{KeyCode::character, U']'}, &Playback::NextChapter},
};

bool IsCharacter(const Key& key, char32_t a, char32_t b) {
    return key.code == KeyCode::character && (key.ch == a || key.ch == b);
}

}  // namespace

KeyOutcome ActOnKey(const Key& key, Playback& playback, bool& help, Playback::Clock::time_point now) {
    // Passing the same byte twice tests a single control byte: 0x03 here (Ctrl-C) and 0x1A below
    // (Ctrl-Z). Both come before the help check, so they still act while the help is open.
    if (key.code == KeyCode::escape || IsCharacter(key, U'q', U'Q') || IsCharacter(key, 0x03, 0x03))
        return KeyOutcome::quit;
    if (IsCharacter(key, 0x1A, 0x1A)) return KeyOutcome::suspend;
    if (help) {
        help = false;  // any key closes the help
        return KeyOutcome::none;
    }
    for (const KeyCommand& k : kKeyCommands) {
        if (k.key == key) {
            (playback.*k.command)(now);
            return KeyOutcome::none;
        }
    }
    // When the film is playing, these keys fall through to the character test below and come out
    // as none.
    if (playback.Paused() || playback.Finished()) {
        switch (key.code) {
            case KeyCode::up:
                return KeyOutcome::scrollUp;
            case KeyCode::down:
                return KeyOutcome::scrollDown;
            case KeyCode::pageUp:
                return KeyOutcome::pageUp;
            case KeyCode::pageDown:
                return KeyOutcome::pageDown;
            default:
                break;
        }
    }
    if (key.code != KeyCode::character) return KeyOutcome::none;
    // A digit d jumps to the d-th tenth: '3' calls JumpTenth(3).
    if (key.ch >= U'0' && key.ch <= U'9') {
        playback.JumpTenth(static_cast<int>(key.ch - U'0'), now);
    } else if (IsCharacter(key, U'l', U'L')) {
        playback.ToggleLoop();
    } else if (IsCharacter(key, U'?', U'h')) {
        help = true;
    } else if (IsCharacter(key, U's', U'S')) {
        return KeyOutcome::toggleStatus;
    }
    return KeyOutcome::none;
}

}  // namespace tty
