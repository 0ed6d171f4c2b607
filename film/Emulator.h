// Emulator: a terminal emulator (libvterm) behind our own class, made safe for any bytes and
// able to save and restore its whole state.
//
// Guards: libvterm 0.1.4 makes a variable-length array on the stack as long as one write, and
// keeps a CSI's parameters in a fixed array of 16 without a bound. Write() therefore hands it at
// most 4 KiB at a time, and cuts every CSI to its first 16 parameters (both ";" and ":" count as
// separators, empty parameters too) before libvterm sees it; the cut's state is carried from one
// write to the next. It also loops for ever on a repeat (CSI b) before any character: a new
// emulator prints a space and returns the cursor, so that there is always one.
//
// State: libvterm has no copy or restore. It allocates everything from an EmulatorArena of ours
// at a fixed address, and the guard's state lives there too, so State() is the whole emulator
// and Restore() of an earlier State() puts the same emulator back, exactly.
//
// Draw() converts libvterm's screen into a film::Picture: default, 16, 256 and 24-bit colours,
// bold, italic, underline, blink, reverse, strikethrough, wide characters (libvterm translates
// DEC line drawing into the Unicode box characters itself). The cursor, where the recording shows
// it, is a cell in reverse video. A double-width or double-height line (ESC # 3, 4, 6) cannot be
// drawn double on a cell screen: each of its characters is followed by a blank column, so the
// line spans the columns it spans on a terminal, and both halves of a double-height line show it.
//
// Reading every cell of libvterm's screen is most of the cost of a frame, so a ScreenPicture
// keeps a picture up to date instead: while it is tracked, libvterm reports the rows it changes
// and the rows it moves (a scroll moves the picture's rows too), and Draw reads again only the
// rows changed since, and those the cursor left or entered.
#pragma once

#include "EmulatorArena.h"
#include "Picture.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace film {

struct EmulatorState;
struct EmulatorAllocation;

// A picture of an emulator's screen, drawn again only where it changed (see Emulator::Track).
class ScreenPicture {
public:
    const Picture& Get() const { return m_picture; }
    // Forgets the picture: the next Draw reads every row.
    void Invalidate() { m_valid = false; }

private:
    friend class Emulator;
    friend struct EmulatorCallbacks;
    void MarkRows(int from, int to);
    void MoveRows(int destRow, int srcRow, int rows);

    Picture m_picture;
    std::vector<unsigned char> m_dirty;  // a flag a row
    bool m_valid = false;
    int m_cols = 0;
    int m_cursorRow = -1;  // where the cursor was drawn, -1 where it was not
    int m_cursorCol = -1;
};

class Emulator {
public:
    // Sizes are clamped to these, which bounds the arena.
    static constexpr int kMaxCols = 500;
    static constexpr int kMaxRows = 200;
    // The size an emulator takes when asked for cols x rows.
    static int ClampCols(int cols) { return cols < 1 ? 1 : cols > kMaxCols ? kMaxCols : cols; }
    static int ClampRows(int rows) { return rows < 1 ? 1 : rows > kMaxRows ? kMaxRows : rows; }
    // The most one libvterm write is given, and the most parameters a CSI keeps.
    static constexpr std::size_t kMaxWrite = 4096;
    static constexpr int kMaxCsiParameters = 16;

    Emulator(int cols, int rows);
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // False when the emulator could not be made (no memory for its region).
    bool Valid() const { return m_state != nullptr; }
    int Cols() const;
    int Rows() const;

    void Write(std::string_view bytes);
    void Resize(int cols, int rows);
    // Where the next character goes (0-based). After a character in the last column the cursor
    // stays there until the next one wraps (a terminal's deferred wrap).
    int CursorRow() const;
    int CursorCol() const;
    // Bold with one of the eight colours gives its bright form (as the PC's console draws it).
    void SetBoldBright(bool on);
    // The DOS console's cursor save and restore (ESC [ s, ESC [ u): the position alone, not the
    // pen (DECSC and DECRC save both). Kept in the state, so a keyframe holds it; a restore with
    // none saved goes to the top left, where the console's saved position starts.
    void SavePosition();
    void RestorePosition();
    Picture Draw(bool showCursor) const;
    // The screen picture that libvterm's changes go to from now (nullptr: none). A picture stays
    // valid while it is not tracked only if the screen it shows is not changed meanwhile, as when
    // its state is parked and restored; a Restore() or Resize() invalidates the tracked one.
    void Track(ScreenPicture* picture);
    // Brings picture to the screen as Draw(showCursor) would draw it, and tracks it.
    const Picture& Draw(ScreenPicture& picture, bool showCursor);

    // The whole state, valid until the next call that changes the emulator; false from CanSave()
    // when libvterm once had to be given memory outside the region (then no state is complete).
    std::string_view State() const { return m_arena.Bytes(); }
    bool CanSave() const;
    // Puts back a State() of this same emulator; false (and nothing changed) when it is not one.
    // A tracked picture is invalidated.
    bool Restore(std::string_view state);
    // Moves the whole state out into parked, without a copy (see EmulatorArena::Park), and back.
    // After a Park the emulator holds no state until an Unpark or a Restore. False, with nothing
    // changed, where the system cannot move pages: State() and Restore() do it then.
    bool Park(ParkedPages& parked);
    bool Unpark(ParkedPages& parked);

    // The CSI cut alone, for tests and the fuzzer: appends bytes, cut, to out, carrying its state
    // in *state (zero to start).
    struct CutState {
        unsigned char phase = 0;
        unsigned char separators = 0;
    };
    static void CutCsiParameters(std::string_view bytes, CutState& state, std::string& out);

private:
    friend struct EmulatorCallbacks;
    void DrawRow(int r, int cols, int cursorCol, std::vector<Cell>& row) const;
    void SetCallbacks();

    EmulatorArena m_arena;
    std::unique_ptr<EmulatorAllocation> m_allocation;
    EmulatorState* m_state = nullptr;  // in the arena
    std::string m_scratch;
    ScreenPicture* m_tracked = nullptr;
    std::uint64_t m_lastRowId = 0;  // the id of the last row drawn (see Picture::rowIds)
};

}  // namespace film
