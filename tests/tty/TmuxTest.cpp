// zentrope-tty in a real pseudo-terminal: tmux with its own socket, no configuration, a UTF-8
// locale of its own whatever the caller's, a fixed size, killed in teardown. Keys go in, the
// screen's text comes out, and after each way of leaving the terminal must be as it was: the
// same stty modes, the main screen, the cursor.
#include "SauceBytes.h"
#include "TempFiles.h"
#include "TtyrecBytes.h"
#include "Utf8Environment.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs argv and returns its standard output, through a file: the tmux server that a command
// starts keeps its descriptors, so a pipe would never reach its end.
std::string RunCommand(const std::vector<std::string>& argv, const std::string& outPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    static const Utf8Environment environment;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environment.Get());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return {};
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(outPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The terminal's modes, as one short line.
const std::string kModes = "echo \"modes=$(stty -g | cksum)\"";

class TmuxTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int sessions = 0;  // a socket a test: a server killed in teardown may linger a moment
        m_socket = "zentrope-test-" + std::to_string(::getpid()) + "-" + std::to_string(++sessions);
        m_outPath = dir.Join(".tmux-out");
        const std::string film = dir.Write("film.txt", Film());
        dir.Write("count.txt", "15\nC1\n30\nC2\n");
        ASSERT_EQ(::mkdir(dir.Join("empty").c_str(), 0700), 0);
        // Paths reach the shell through the environment, never inside a command line.
        Tmux({"new-session", "-d", "-x", "80", "-y", "24", "--", "env", "PS1=$ ",
              "ZT_BIN=" + std::string(ZENTROPE_TTY_BIN), "ZT_FILM=" + film,
              "ZT_COUNT=" + dir.Join("count.txt"), "ZT_DIR=" + dir.Path(), "bash", "--norc", "--noprofile",
              "-i"});
        ASSERT_TRUE(WaitFor("$")) << Screen();  // the prompt (capture-pane drops its space)
    }
    void TearDown() override { Tmux({"kill-server"}); }

    // 20 frames, each body line naming its frame.
    static std::string Film() {
        std::string s;
        for (int k = 1; k <= 20; ++k) s += "-------- essai\nbody of F" + std::to_string(k) + "\n";
        return s;
    }

    std::string Tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {"tmux", "-L", m_socket, "-f", "/dev/null", "-u"});
        return RunCommand(args, m_outPath);
    }
    std::string Screen() { return Tmux({"capture-pane", "-p"}); }
    // The screen with wrapped lines joined: a long message is one line again.
    std::string JoinedScreen() { return Tmux({"capture-pane", "-p", "-J"}); }
    bool WaitForLine(const std::string& line, std::chrono::milliseconds limit = 5s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            std::istringstream lines(JoinedScreen());
            for (std::string l; std::getline(lines, l);) {
                if (l == line) return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    std::string Format(const std::string& f) {
        std::string v = Tmux({"display-message", "-p", f});
        while (!v.empty() && v.back() == '\n') v.pop_back();
        return v;
    }
    void Type(const std::string& text) { Tmux({"send-keys", "-l", text}); }
    void Key(const std::string& key) { Tmux({"send-keys", key}); }
    void Line(const std::string& text) {
        Type(text);
        Key("Enter");
    }
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit = 5s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (Screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // Starts the program from a line that prints the modes before and after, and its exit code.
    void Start(const std::string& args) {
        Line("clear; " + kModes + "; \"$ZT_BIN\" " + args + "; echo \"rc=$?\"; " + kModes);
    }
    // The program has left: its exit code is shown, and the terminal is as it was.
    void ExpectRestored(const std::string& rc) {
        ASSERT_TRUE(WaitFor("rc=" + rc)) << Screen();
        std::vector<std::string> modes;
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (modes.size() < 2 && std::chrono::steady_clock::now() < end) {
            modes.clear();
            std::istringstream lines(Screen());
            for (std::string line; std::getline(lines, line);) {
                // Typed-ahead text may stand before it on its line; the command itself is no answer.
                const std::size_t at = line.find("modes=");
                if (at != std::string::npos && at + 6 < line.size() &&
                    std::isdigit(static_cast<unsigned char>(line[at + 6]))) {
                    modes.push_back(line.substr(at));
                }
            }
        }
        ASSERT_EQ(modes.size(), 2u) << Screen();
        EXPECT_EQ(modes[0], modes[1]) << "the terminal's modes changed";
        EXPECT_EQ(Format("#{alternate_on}"), "0");
        EXPECT_EQ(Format("#{cursor_flag}"), "1");
    }
    // The number of the frame the status line shows now, or -1.
    int ShownFrame() {
        const std::string screen = Screen();
        const std::size_t at = screen.find(" frame ");
        if (at == std::string::npos || screen.find(" of 20", at) == std::string::npos) return -1;
        return std::atoi(screen.c_str() + at + 7);
    }
    pid_t PlayerPid() {
        const std::string shell = Format("#{pane_pid}");
        std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
        pid_t pid = 0;
        children >> pid;
        return pid;
    }

    TempDir dir;
    std::string m_socket;
    std::string m_outPath;
};

TEST_F(TmuxTest, KeysInScreenTextOut) {
    Start("--delay 3600000 \"$ZT_FILM\"");
    ASSERT_TRUE(WaitFor("frame 1 of 20")) << Screen();
    EXPECT_NE(Screen().find("body of F1"), std::string::npos);
    EXPECT_EQ(Screen().find("-------- essai"), std::string::npos) << "the separator line is not shown";
    EXPECT_NE(Screen().find(" essai \u00B7 zentrope"), std::string::npos) << Screen();
    const std::pair<std::vector<std::string>, const char*> steps[] = {
        {{"Right"}, "frame 2 of 20"},
        {{"Right"}, "body of F3"},
        {{"Left"}, "frame 2 of 20"},
        {{"End"}, "frame 20 of 20"},
        {{"Home"}, "body of F1"},
        {{"5"}, "frame 11 of 20"},
        {{"+"}, "x2"},
        {{"-", "-"}, "x1/2"},
        {{"l"}, "\u00B7 loop"},
        {{"?"}, "space    pause / play"},
        {{"x"}, "body of F11"},
    };
    for (const auto& [keys, expected] : steps) {
        for (const std::string& k : keys) Key(k);
        EXPECT_TRUE(WaitFor(expected)) << keys[0] << " should show " << expected << "\n" << Screen();
    }
    EXPECT_EQ(Screen().find("pause / play"), std::string::npos) << "a key closes the help";
    Type("\x1bOk");  // the keypad's + in application mode
    EXPECT_TRUE(WaitFor("x1 ")) << Screen();
    // (An arrow split over two reads is the key decoder's test: here each tmux command is a
    // process of its own, and under load two of them can stand more than 50 ms apart.)
    // A new size re-lays the screen at once: too small, then the frame again.
    Tmux({"resize-window", "-x", "18", "-y", "4"});
    EXPECT_TRUE(WaitFor("too small")) << Screen();
    Tmux({"resize-window", "-x", "80", "-y", "24"});
    EXPECT_TRUE(WaitFor("frame 11 of 20")) << Screen();
    Key("Escape");
    ExpectRestored("0");
}

// A ttyrec recording of 20 screens, 1000 s apart so that only keys move it: each names its
// record in red, then a word in one of 256 colours and one in 24-bit colour.
std::string ColourRecording() {
    std::vector<recordingtest::Record> records;
    for (int k = 1; k <= 20; ++k) {
        records.push_back({std::uint64_t{1000000000} * static_cast<std::uint64_t>(k),
                           "\x1b[2J\x1b[H\x1b[31mred R" + std::to_string(k) +
                               "\x1b[0m \x1b[38;5;200mpink\x1b[0m \x1b[48;2;0;0;255mblue\x1b[0m"});
    }
    return recordingtest::TtyrecBytes(records);
}

TEST_F(TmuxTest, ARecordingPlaysInColourStepsBackAndJumps) {
    dir.Write("rec.ttyrec", ColourRecording());
    Start("--colors 256 --size 40x10 --no-cursor \"$ZT_DIR/rec.ttyrec\"");
    ASSERT_TRUE(WaitFor("frame 1 of 20")) << Screen();
    EXPECT_NE(Screen().find("ttyrec"), std::string::npos) << Screen();
    const std::pair<const char*, const char*> steps[] = {
        {"Right", "red R2 "}, {"Right", "red R3 "}, {"Left", "red R2 "}, {"5", "red R11 "},
        {"Left", "red R10 "}, {"End", "red R20 "},  {"Home", "red R1 "},
    };
    for (const auto& [key, expected] : steps) {
        Key(key);
        EXPECT_TRUE(WaitFor(expected)) << key << " should show " << expected << "\n" << Screen();
    }
    // The colours reach the terminal: tmux gives back the SGR of each cell.
    const std::string coloured = Tmux({"capture-pane", "-p", "-e"});
    EXPECT_NE(coloured.find("\x1b[31mred R1"), std::string::npos) << coloured;
    EXPECT_NE(coloured.find("\x1b[38;5;200mpink"), std::string::npos) << coloured;
    // 24-bit blue in 256 colours: the nearest of the cube, pure blue.
    EXPECT_NE(coloured.find("\x1b[48;5;21mblue"), std::string::npos) << coloured;
    Key("q");
    ExpectRestored("0");
}

// ANSI art of 40 rows in CP437 with its SAUCE record, and a VT100 animation of bare LFs.
TEST_F(TmuxTest, AnsiArtScrollsAndAVt100AnimationPlays) {
    std::string art = "\x1b[2J";
    for (int r = 0; r < 40; ++r) {
        art += "\x1b[1;3" + std::to_string(1 + r % 7) + "m\xdb\xdb\x1b[0m art row " + (r < 10 ? "0" : "") +
               std::to_string(r) + ".\r\n";
    }
    recordingtest::SauceFields sauce;
    sauce.title = "Tall";
    sauce.author = "artist";
    sauce.lines = 40;
    dir.Write("tall.ans", art + recordingtest::SauceBytes(sauce));
    Start("--baud 0 \"$ZT_DIR/tall.ans\"");
    // The view follows the drawing: the end of the art is in sight, its top is not.
    ASSERT_TRUE(WaitFor("art row 39.")) << Screen();
    EXPECT_EQ(Screen().find("art row 00."), std::string::npos) << Screen();
    EXPECT_NE(Screen().find("\u2588\u2588 art row 30."), std::string::npos) << "CP437 blocks\n" << Screen();
    Key("Space");
    ASSERT_TRUE(WaitFor("Tall by artist")) << Screen();
    EXPECT_NE(Screen().find("ansi \u00B7 frame 1 of 1"), std::string::npos) << Screen();
    Key("PPage");
    ASSERT_TRUE(WaitFor("art row 00.")) << Screen();
    Key("Down");
    ASSERT_TRUE(WaitFor("art row 23.")) << Screen();
    EXPECT_EQ(Screen().find("art row 00."), std::string::npos) << Screen();
    Key("q");
    ExpectRestored("0");

    // Bare LFs draw as CR LF: each line at the left edge, no staircase.
    dir.Write("lines.vt", "\x1b[2J\x1b[Hfirst line\nsecond line\n\x1b[7mthird\x1b[0m\n");
    Start("--baud 300 \"$ZT_DIR/lines.vt\"");
    ASSERT_TRUE(WaitFor("first line\nsecond line\nthird\n")) << Screen();
    Key("q");
    ExpectRestored("0");
}

TEST_F(TmuxTest, PlaysToTheEndOrLoops) {
    Start("--delay 20 \"$ZT_FILM\"");
    ExpectRestored("0");
    Start("--loop --delay 20 \"$ZT_FILM\"");
    ASSERT_TRUE(WaitFor("loop")) << Screen();
    std::this_thread::sleep_for(700ms);  // 20 frames of 20 ms: it has gone round
    EXPECT_NE(Screen().find("frame"), std::string::npos) << Screen();
    Key("q");
    ExpectRestored("0");
    Start("\"$ZT_COUNT\" --lines 1");
    ASSERT_TRUE(WaitFor("count \u00B7 frame")) << Screen();
    EXPECT_NE(Screen().find(" / 0:03.0"), std::string::npos) << Screen();
    Key("C-c");
    ExpectRestored("0");
}

TEST_F(TmuxTest, RestoredAfterSigterm) {
    Start("\"$ZT_FILM\" --delay 3600000");
    ASSERT_TRUE(WaitFor("frame 1 of 20")) << Screen();
    const pid_t pid = PlayerPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ExpectRestored("143");
}

// Every signal whose default ends a process ends the player with the terminal given back,
// and then as that signal would: the shell sees 128 + its number.
TEST_F(TmuxTest, SignalsThatEndTheProgramGiveTheTerminalBackFirst) {
    for (const int sig : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        // No core file from SIGQUIT in the test's folder. The program alone on its line: bash
        // drops the rest of a list whose job died of SIGINT.
        Line("clear; ulimit -c 0; " + kModes);
        ASSERT_TRUE(WaitFor("modes=")) << Screen();
        Line("\"$ZT_BIN\" \"$ZT_FILM\" --delay 3600000");
        ASSERT_TRUE(WaitFor("frame 1 of 20")) << Screen();
        const pid_t pid = PlayerPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, sig), 0);
        // Typed only once the program is gone, so that it reaches the shell.
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (PlayerPid() == pid && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        Line("echo \"rc=$?\"; " + kModes);
        ExpectRestored(std::to_string(128 + sig));
    }
}

// The film's clock holds while the player is stopped: after fg it goes on from the frame it
// stood at, instead of jumping ahead by the time it was stopped (3 frames of 2 s here; frames
// that long leave room for a loaded machine to be slow with the keys).
TEST_F(TmuxTest, TheClockHoldsWhileStopped) {
    Line("clear; " + kModes);
    ASSERT_TRUE(WaitFor("modes=")) << Screen();
    Line("\"$ZT_BIN\" \"$ZT_FILM\" --delay 2000");
    ASSERT_TRUE(WaitFor("frame 2 of 20")) << Screen();
    const int before = ShownFrame();
    Key("C-z");
    ASSERT_TRUE(WaitFor("Stopped")) << Screen();
    std::this_thread::sleep_for(6s);  // the stop itself is what is tested
    Line("fg");
    int after = -1;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (after < 0 && std::chrono::steady_clock::now() < end) after = ShownFrame();
    Key("q");
    Line("echo \"rc=$?\"; " + kModes);
    ExpectRestored("0");
    ASSERT_GE(before, 2);
    // One frame more at most: the key may come just after the next frame was due.
    EXPECT_GE(after, before);
    EXPECT_LE(after, before + 1) << "the clock ran while the player was stopped";
}

TEST_F(TmuxTest, CtrlZGivesTheTerminalBackAndFgTakesItAgain) {
    // The program alone on its line: a stopped job of a list would let the list go on.
    Line("clear; " + kModes);
    ASSERT_TRUE(WaitFor("modes=")) << Screen();
    Line("\"$ZT_BIN\" \"$ZT_FILM\" --delay 3600000");
    ASSERT_TRUE(WaitFor("frame 1 of 20")) << Screen();
    Key("Right");
    ASSERT_TRUE(WaitFor("frame 2 of 20")) << Screen();
    Key("C-z");
    ASSERT_TRUE(WaitFor("Stopped")) << Screen();
    EXPECT_EQ(Format("#{alternate_on}"), "0");
    EXPECT_EQ(Format("#{cursor_flag}"), "1");
    Line("fg");
    ASSERT_TRUE(WaitFor("frame 2 of 20")) << Screen();
    EXPECT_EQ(Format("#{alternate_on}"), "1");
    Key("Right");
    EXPECT_TRUE(WaitFor("frame 3 of 20")) << Screen();
    Key("q");
    Line("echo \"rc=$?\"; " + kModes);
    ExpectRestored("0");
}

TEST_F(TmuxTest, StartedInTheBackgroundItWaitsQuietlyForTheForeground) {
    Line("clear; " + kModes);
    ASSERT_TRUE(WaitFor("modes=")) << Screen();
    Line("\"$ZT_BIN\" \"$ZT_FILM\" --delay 3600000 &");
    ASSERT_TRUE(WaitFor("[1] ")) << Screen();
    const auto end = std::chrono::steady_clock::now() + 5s;
    do {  // bash tells of the stop when asked
        std::this_thread::sleep_for(100ms);
        Line("jobs");
    } while (!WaitFor("Stopped", 300ms) && std::chrono::steady_clock::now() < end);
    ASSERT_TRUE(WaitFor("Stopped")) << Screen();
    EXPECT_EQ(Format("#{alternate_on}"), "0") << "nothing taken while in the background";
    Line("fg");
    ASSERT_TRUE(WaitFor("frame 1 of 20")) << Screen();
    EXPECT_EQ(Format("#{alternate_on}"), "1");
    Key("q");
    Line("echo \"rc=$?\"; " + kModes);
    ExpectRestored("0");
}

// A terminal that is not the program's controlling one (setsid) has no job control: it is taken
// at once. A background group whose shell has gone can never come to the foreground: the
// program says so and ends, instead of trying to stop over and over.
TEST_F(TmuxTest, WithoutJobControlItPlaysAtOnceOrEndsButNeverSpins) {
    Line("clear; " + kModes + "; setsid -w \"$ZT_BIN\" \"$ZT_FILM\" --delay 3600000; echo \"rc=$?\"; " +
         kModes);
    ASSERT_TRUE(WaitFor("frame 1 of 20")) << Screen();
    Key("Right");
    EXPECT_TRUE(WaitFor("frame 2 of 20")) << Screen();
    Key("q");
    ExpectRestored("0");

    // An interactive shell starts it as a background job and leaves at once. The command line
    // as typed must not hold "pid=" itself, or the wait could end before it runs.
    Line(
        "clear; bash --norc --noprofile -ic '\"$ZT_BIN\" \"$ZT_FILM\" --delay 3600000 & echo \"p\"\"id=$!\"; "
        "exit'");
    ASSERT_TRUE(WaitFor("pid=")) << Screen();
    const std::string screen = Screen();
    const pid_t pid = std::atoi(screen.c_str() + screen.find("pid=") + 4);
    ASSERT_GT(pid, 0) << screen;
    const auto end = std::chrono::steady_clock::now() + 5s;
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // Gone, or a zombie its new parent has not reaped yet.
        gone = text.empty() || text.find(") Z ") != std::string::npos;
    }
    if (!gone) ::kill(pid, SIGKILL);
    EXPECT_TRUE(gone) << "the orphaned background player is still running";
    EXPECT_TRUE(WaitFor("cannot take the terminal")) << Screen();
    EXPECT_EQ(Format("#{alternate_on}"), "0");
}

TEST_F(TmuxTest, RefusedFilmsAndUsageLeaveTheTerminalAlone) {
    const std::pair<std::string, std::string> cases[] = {
        {"\"$ZT_DIR/missing.txt\"", "1"},
        {"\"$ZT_DIR/empty\"", "1"},  // a folder without frame files
        {"--speed 100 \"$ZT_FILM\"", "2"},
    };
    for (const auto& [args, rc] : cases) {
        Start(args);
        ExpectRestored(rc);
    }
    Line("clear; TERM=dumb \"$ZT_BIN\" \"$ZT_FILM\"; echo \"dumb rc=$?\"");
    EXPECT_TRUE(WaitFor("dumb rc=2")) << Screen();
    EXPECT_NE(Screen().find("TERM is unset or \"dumb\""), std::string::npos) << Screen();
}

// A film that cannot go on ends the program with 1, and the whole reason is on the main screen
// once the terminal is back (not cut at the status line's width, not lost with the alternate
// screen). A count film whose count turns bad ends at the bad line, looping or not; a height no
// frame fills is refused at the start.
TEST_F(TmuxTest, AFilmThatCannotGoOnEndsWithOneAndItsWholeReason) {
    dir.Write("bad-count.txt", "1\nC1\n1\nC2\nnot a count\n");
    dir.Write("short.txt", Lines("line ", 20));
    const std::string badCount = ": line 5 is not a frame duration; the film ends there";
    const std::pair<std::string, std::string> rows[] = {
        {"bad-count.txt --lines 1", badCount},
        {"bad-count.txt --lines 1 --loop", badCount},
        {"short.txt --format fixed --lines 1000", ": holds 20 lines, no whole frame of 1000 (--lines 1000)"},
    };
    for (const auto& [args, reason] : rows) {
        SCOPED_TRACE(args);
        const std::string name = args.substr(0, args.find(' '));
        Start("\"$ZT_DIR\"/" + args);
        ExpectRestored("1");
        EXPECT_TRUE(WaitForLine("zentrope-tty: " + dir.Join(name) + reason)) << JoinedScreen();
    }
}

// What the reading of a recording kept of bytes its format does not allow is said on the status
// line (shown for it, though the recording fills the terminal) and again once the terminal is back.
TEST_F(TmuxTest, WhatTheReadingKeptIsSaidOnTheStatusLineAndAtTheEnd) {
    std::string cut = recordingtest::TtyrecBytes({{0, "first"}, {1000000000, "second, cut"}});
    cut.resize(cut.size() - 5);
    dir.Write("cut.ttyrec", cut);
    dir.Write("nan.cast",
              "{\"version\": 2}\n[0, \"o\", \"first\"]\n[NaN, \"o\", \"second\"]\n[1000, \"o\", \"!\"]\n");
    const std::pair<std::string, std::string> rows[] = {
        {"cut.ttyrec", "last record cut: played 6 of 11 bytes"},
        {"nan.cast", "event time not finite at byte 33: kept"},
    };
    for (const auto& [name, said] : rows) {
        SCOPED_TRACE(name);
        Start("\"$ZT_DIR/" + name + "\"");
        EXPECT_TRUE(WaitFor(said)) << Screen();
        Key("End");
        EXPECT_TRUE(WaitFor("firstsecond")) << "what was kept is played\n" << Screen();
        Key("q");
        ExpectRestored("0");
        EXPECT_TRUE(WaitForLine("zentrope-tty: " + dir.Join(name) + ": " + said)) << JoinedScreen();
    }
}

TEST_F(TmuxTest, AFilmCutShorterWhileItPlaysIsAReadError) {
    const std::string path = dir.Write("shrinking.txt", Film());
    Start("--delay 3600000 \"$ZT_DIR/shrinking.txt\"");
    ASSERT_TRUE(WaitFor("frame 1 of 20")) << Screen();
    ASSERT_EQ(::truncate(path.c_str(), 40), 0);
    Key("End");
    ExpectRestored("1");
    const std::string lastStart = std::to_string(Film().rfind("--------"));
    EXPECT_TRUE(WaitForLine("zentrope-tty: " + path +
                            ": the file shrank to 40 bytes while it played: frame 20 starts at byte " +
                            lastStart))
        << JoinedScreen();
}

// A first frame of millions of line feeds in one event: the terminal is taken and the status
// line says so before that frame is played, and a key is answered while it is.
TEST_F(TmuxTest, ALongFirstFrameIsShownPlayingAheadAndAnswersKeys) {
    std::string cast = "{\"version\": 2, \"width\": 80, \"height\": 24}\n[0, \"o\", \"";
    for (int i = 0; i < 4'000'000; ++i) cast += "line\\r\\n";
    cast += "\"]\n[1, \"o\", \"after\"]\n";
    dir.Write("long.cast", cast);
    Start("\"$ZT_DIR/long.cast\"");
    ASSERT_TRUE(WaitFor("big frame", 20s)) << Screen();
    Key("q");
    ExpectRestored("0");
}

// ANSI art without SAUCE is searched for its Ctrl-Z in its first 4 MiB alone: a larger file
// without one is played whole, and the status line and the last message say what was assumed.
TEST_F(TmuxTest, AnsiArtPastTheCtrlZSearchSaysSo) {
    std::string art;
    for (int r = 0; art.size() <= (4u << 20); ++r)
        art += "\x1b[1;3" + std::to_string(1 + r % 7) + "mrow " + std::to_string(r) + "\r\n";
    const std::string path = dir.Write("big.ans", art + "the end");
    const std::string notice = "no Ctrl-Z in 4 MiB";
    Start("--baud 0 \"$ZT_DIR/big.ans\"");
    ASSERT_TRUE(WaitFor("the end", 20s)) << Screen();
    Key("Space");
    EXPECT_TRUE(WaitFor(notice)) << Screen();
    Key("q");
    ExpectRestored("0");
    EXPECT_TRUE(WaitForLine("zentrope-tty: " + path + ": " + notice)) << JoinedScreen();
}

}  // namespace
