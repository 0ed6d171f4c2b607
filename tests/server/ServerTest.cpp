// The server over loopback: layouts per viewer, independent playback, a stalled viewer, the
// limits, the keys that leave, the end of the film and the stop signals. Every test talks to
// 127.0.0.1 or ::1 only, with a handful of connections and a deadline on every wait.
#include "Loopback.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>

namespace tty::server::testing {
namespace {

// The bytes every test expects to be the very last a viewer receives, whether it leaves by a key,
// at the end of the film or on a stop signal; EndsWithLeave compares against them.
const std::string kLeave = "\x1b[0m\x1b[?25h\x1b[?1049l";

// The number of the "frame N" a client's screen shows now, or -1.
int ShownFrame(const TelnetClient& client, int columns = 80, int rows = 24) {
    // A fresh model is fed everything received so far, so the result is the screen as it stands
    // now. The size must be the one the client told the server, or the layout is read wrongly,
    // hence 220x70 and 100x30 in the tests below.
    ScreenModel model(columns, rows);
    model.Feed(client.Received());
    for (int r = 0; r < rows; ++r) {
        // Static, so the pattern is compiled once for all calls.
        static const std::regex number("frame ([0-9]+)");
        std::smatch m;
        const std::string line = model.Row(r);
        // Rows are scanned from the top and the first label wins; a frame carries one label, so
        // this is its number.
        if (std::regex_search(line, m, number)) return std::stoi(m[1]);
    }
    // -1 until the first frame has arrived, which is why callers wait for ">= 0" before anything
    // else.
    return -1;
}

// Whether the status line of an 80x24 client shows the pause symbol.
bool ShowsPaused(const TelnetClient& client) {
    ScreenModel model(80, 24);
    model.Feed(client.Received());
    // Row 23 is the last of 24 rows, where the status line sits.
    return model.Row(23).find("\u23F8") != std::string::npos;
}

// Whether the reception ends exactly with kLeave. The size check comes first, so a short reception
// gives false instead of an out-of-range start position.
bool EndsWithLeave(const TelnetClient& client) {
    const std::string& r = client.Received();
    return r.size() >= kLeave.size() && r.compare(r.size() - kLeave.size(), kLeave.size(), kLeave) == 0;
}

// Settings every test starts from: a long stall allowance, so a viewer the test is slow to read is
// not dropped. Only the stall test shortens it.
ServeSettings Settings() {
    ServeSettings s;
    s.viewer.stall = std::chrono::seconds(30);
    return s;
}

// Connects, waits for the first frame, then checks the opening bytes, the terminal state the
// screen model ends in and the connection line in the log.
TEST(ServerLoopback, OpensWithTheNegotiationAndTakesTheScreen) {
    // NumberedFilm(n, ms) gives n frames labelled "frame k", each ms long; the pause and
    // end-of-film tests rely on those numbers.
    ServerProcess server([] { return NumberedFilm(50, 100); }, Settings());
    TelnetClient client(server.Host(), server.Port());
    ASSERT_TRUE(client.Connected());
    // Waiting for a drawn frame ensures the negotiation and the screen setup have all arrived
    // before they are checked.
    ASSERT_TRUE(client.ReadUntil([&] { return ShownFrame(client) >= 0; }));
    // substr(0, 9) pins these to the very first bytes: nothing may come before the negotiation.
    EXPECT_EQ(client.Received().substr(0, 9), "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f")
        << "WILL ECHO, WILL SGA, DO NAWS first";
    ScreenModel model(80, 24);
    model.Feed(client.Received());
    EXPECT_TRUE(model.AlternateScreen());
    EXPECT_TRUE(model.CursorHidden());
    EXPECT_NE(model.Row(23).find("numbers"), std::string::npos) << "the status line: " << model.Row(23);
    // The log is expected to name the peer as address and port.
    EXPECT_TRUE(server.WaitForLog("127.0.0.1:") && server.Log().find("connected") != std::string::npos);
}

// Each viewer sends its own size and must get a layout computed for that size, with the other
// viewer's size having no effect.
TEST(ServerLoopback, TwoViewersAtDifferentSizesGetDifferentLayouts) {
    ServerProcess server([] { return NumberedFilm(100, 100); }, Settings());
    struct Size {
        int columns, rows;
    };
    // Worked: at 40x12, left = 10 and top = (12-1-5)/2 = 3, so the label sits at row 5, column 11;
    // at 120x40, left = 50, top = 17, label at row 19, column 51.
    const Size sizes[] = {{40, 12}, {120, 40}};
    TelnetClient a(server.Host(), server.Port());
    TelnetClient b(server.Host(), server.Port());
    TelnetClient* clients[] = {&a, &b};
    // Sizes go out before any reading, but a frame laid out for 80x24 may arrive first. ReadUntil
    // below keeps reading until the label is where this size puts it, so an early layout does not
    // fail the test.
    for (int i = 0; i < 2; ++i) clients[i]->SendWindowSize(sizes[i].columns, sizes[i].rows);
    for (int i = 0; i < 2; ++i) {
        const Size s = sizes[i];
        // The 20x5 frame centred above the status line; its label sits on its middle line.
        const int left = (s.columns - 20) / 2;
        // The 1 is the status line, left out of the height the frame is centred in.
        const int top = (s.rows - 1 - 5) / 2;
        // Kept outside the predicate so the failure message can show the last place the label was
        // seen.
        std::pair<int, int> at;
        const bool found = clients[i]->ReadUntil([&] {
            ScreenModel model(s.columns, s.rows);
            model.Feed(clients[i]->Received());
            at = model.Find("frame ");
            // The status line, cut to the width: it starts with the title or the format.
            return at == std::make_pair(top + 2, left + 1) &&
                   model.Row(s.rows - 1).find(" count") != std::string::npos;
        });
        EXPECT_TRUE(found) << s.columns << "x" << s.rows << ": label at row " << at.first << " column "
                           << at.second << ", expected " << top + 2 << ", " << left + 1;
    }
}

// One viewer pauses with the space key; the other must keep playing at the film's pace.
TEST(ServerLoopback, AViewerWhoPausesDoesNotPauseAnother) {
    ServerProcess server([] { return NumberedFilm(200, 50); }, Settings());
    TelnetClient a(server.Host(), server.Port());
    TelnetClient b(server.Host(), server.Port());
    // Waiting for frame 2 makes sure playback has moved before the pause.
    ASSERT_TRUE(a.ReadUntil([&] { return ShownFrame(a) >= 2; }));
    a.Send(" ");
    ASSERT_TRUE(a.ReadUntil([&] { return ShowsPaused(a); }));
    // Read only after the status line shows the pause, so later frames cannot move this value.
    const int pausedAt = ShownFrame(a);
    // Takes in whatever b has pending, so bBefore is b's screen at the moment a paused.
    b.Pump();
    const int bBefore = ShownFrame(b);
    // Both keep reading for 600 ms: 12 frames of 50 ms.
    const auto end = std::chrono::steady_clock::now() + milliseconds(600);
    while (std::chrono::steady_clock::now() < end) {
        // Both sockets are read in turns of 10 ms, so neither backs up while the other is read.
        a.Pump(milliseconds(10));
        b.Pump(milliseconds(10));
    }
    EXPECT_EQ(ShownFrame(a), pausedAt) << "the paused viewer moved";
    // b's progress is measured over the same window in which a must stay still.
    EXPECT_GE(ShownFrame(b) - bBefore, 6) << "the other viewer did not go on";
    a.Send(" ");
    // A second space resumes a from where it was paused.
    EXPECT_TRUE(a.ReadUntil([&] { return ShownFrame(a) > pausedAt; })) << "play again";
}

// Frames of 200x60 cells, every cell changing each frame: about 12 KB a frame.
MemoryFilm HeavyFilm() {
    // 300 frames of 40 ms make 12 s of film, longer than the 6 s the stall test runs.
    std::vector<MemoryFilm::Frame> frames;
    for (int k = 0; k < 300; ++k) {
        std::vector<std::string> lines;
        for (int r = 0; r < 60; ++r) {
            std::string line;
            // Each cell's letter moves on by one every frame: cell (0,0) is 'a' in frame 0 and 'b'
            // in frame 1, so no cell is ever unchanged.
            for (int c = 0; c < 200; ++c) line.push_back(static_cast<char>('a' + (k + r + c) % 26));
            lines.push_back(line);
        }
        // The label on row 30 breaks the letter pattern so ShownFrame can find the number.
        lines[30].replace(2, 12, "frame " + std::to_string(k) + "     ");
        frames.push_back({std::move(lines), milliseconds(40)});
    }
    return MemoryFilm("heavy", std::move(frames));
}

// One viewer never reads while another reads steadily; the server has to skip frames for the
// first, then close it, without delaying the second.
TEST(ServerLoopback, AStalledViewerIsSkippedThenClosedWhileAnotherKeepsTime) {
    ServeSettings s = Settings();
    // Two seconds, so the close falls well inside the 6 s loop below.
    s.viewer.stall = std::chrono::seconds(2);
    ServerProcess server(HeavyFilm, s);
    // This client is never pumped, so with about 12 KB a frame the server's writes to it back up
    // at once.
    TelnetClient stalled(server.Host(), server.Port(), 4096);
    // 220x70 has room for the whole 200x60 frame and the status line, so both viewers get the
    // full-size frames.
    stalled.SendWindowSize(220, 70);
    TelnetClient reader(server.Host(), server.Port());
    reader.SendWindowSize(220, 70);
    const auto start = std::chrono::steady_clock::now();
    bool stalledClosed = false;
    int drift = 0;
    // Only the reader is pumped for 6 s; the stalled one is left alone throughout.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(6)) {
        reader.Pump(milliseconds(20));
        // Drift is measured once, when the log first shows the stalled viewer closed, the moment
        // when the reader could have been held back most.
        if (!stalledClosed && server.Log().find("stalled") != std::string::npos) {
            stalledClosed = true;
            // Where the reader is against where the film is: frames are 40 ms.
            const auto elapsed =
                std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start).count();
            // Worked: 2400 ms since start means frame 60; a reader showing 57 has drift 3. Start
            // is taken after connecting, so a small offset is expected and ±5 is allowed.
            drift = static_cast<int>(elapsed / 40) - ShownFrame(reader, 220, 70);
        }
    }
    ASSERT_TRUE(stalledClosed) << server.Log();
    // The count of skipped frames must be logged as well, showing the server skipped frames before
    // it gave up.
    EXPECT_TRUE(std::regex_search(server.Log(), std::regex("[0-9]+ frames skipped: stalled")))
        << "frames were skipped before it was closed: " << server.Log();
    EXPECT_LE(std::abs(drift), 5) << "the reading viewer fell behind by " << drift << " frames";
    // The reader must outlive the stalled viewer's close.
    EXPECT_FALSE(reader.ClosedByServer());
    const auto elapsed =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The same drift check at the end of the 6 s, about frame 150, proving the reader kept time
    // after the close too.
    EXPECT_LE(std::abs(static_cast<int>(elapsed / 40) - ShownFrame(reader, 220, 70)), 5);
}

// One row of the Limits table: the server's two connection limits, what the last connection sends
// and what must follow. logged is the log text expected when the connection is closed.
struct LimitCase {
    const char* name;
    int maxViewers;
    int perAddress;
    int before;  // connections made (and kept) first
    std::string send;
    bool closed;
    std::string firstBytes;  // what the last connection receives first, when refused
    std::string logged;
};

// WILL NEW-ENVIRON, then `count` INFO answers of COLORTERM, its value changing each time.
std::string ColortermAnswers(int count) {
    // The WILL counts as one negotiation, so in the table below 99 answers make 100 in all, which
    // passes, and 100 answers make 101, which closes.
    std::string s = "\xff\xfb\x27";
    for (int i = 0; i < count; ++i) {
        s += "\xff\xfa\x27\x02\x03";  // IAC SB NEW-ENVIRON INFO USERVAR
        s += "COLORTERM\x01";         // the name, VALUE
        // Alternating values, so no answer repeats the one before it.
        s += i % 2 ? "no" : "truecolor";
        s += "\xff\xf0";
    }
    return s;
}

// Each limit is tried just past and just at its bound, so an off-by-one on either side fails a
// row.
TEST(ServerLoopback, Limits) {
    std::string negotiations100, negotiations101;
    // 100 identical negotiations sit exactly at the limit; the 101-long string is one past it.
    for (int i = 0; i < 100; ++i) negotiations100 += "\xff\xfd\x18";
    negotiations101 = negotiations100 + "\xff\xfd\x18";
    std::string typeRepeated = "\xff\xfb\x18";
    // The length 9 is needed because the answer holds a NUL, which a plain C-string constructor
    // would stop at. 300 answers run well past the negotiation limit, yet the row expects no
    // close: repeats are not counted.
    for (int i = 0; i < 300; ++i) typeRepeated += std::string("\xff\xfa\x18\x00xterm", 9) + "\xff\xf0";
    const LimitCase cases[] = {
        {"the viewer past --max-viewers", 2, 4, 2, "", true, "full, try later\r\n", "refused: full"},
        {"the viewer past --per-address", 8, 2, 2, "", true,
         "too many connections from your address, try later\r\n", "refused: too many from the address"},
        {"more than 4096 bytes in a second", 8, 4, 0, std::string(4097, 'x'), true, "",
         "bytes of input a second"},
        {"4096 bytes in a second", 8, 4, 0, std::string(4096, 'x'), false, "", ""},
        {"more than 100 negotiations", 8, 4, 0, negotiations101, true, "",
         "more than 100 option negotiations"},
        {"100 negotiations", 8, 4, 0, negotiations100, false, "", ""},
        {"COLORTERM answered more than 99 times", 8, 4, 0, ColortermAnswers(100), true, "",
         "more than 100 option negotiations"},
        {"COLORTERM answered 99 times", 8, 4, 0, ColortermAnswers(99), false, "", ""},
        {"a terminal type answered 300 times: the first taken, the rest ignored", 8, 4, 0, typeRepeated,
         false, "", ""},
        {"a viewer that sends nothing", 8, 4, 0, "", false, "", ""},
    };
    // Rows that stay open must have both sides' limits unused by the earlier connections, hence 8
    // and 4.
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ServeSettings s = Settings();
        s.maxViewers = c.maxViewers;
        s.perAddress = c.perAddress;
        // A fresh server for each row, so counts from one row never carry into the next.
        ServerProcess server([] { return NumberedFilm(100, 100); }, s);
        std::vector<std::unique_ptr<TelnetClient>> first;
        // Each earlier connection waits for its first frame, so it is counted as a viewer before
        // the last one connects.
        for (int i = 0; i < c.before; ++i) {
            first.push_back(std::make_unique<TelnetClient>(server.Host(), server.Port()));
            ASSERT_TRUE(first.back()->ReadUntil([&] { return ShownFrame(*first.back()) >= 0; }));
        }
        TelnetClient last(server.Host(), server.Port());
        // An empty send writes nothing, so the silent and refused rows rely on the server alone.
        last.Send(c.send);
        if (c.closed) {
            EXPECT_TRUE(last.WaitForClose(milliseconds(3000)));
            if (!c.firstBytes.empty()) {
                // The whole reception must equal the message: a refused connection gets no
                // negotiation and no screen.
                EXPECT_EQ(last.Received(), c.firstBytes);
            }
            EXPECT_TRUE(server.WaitForLog(c.logged)) << server.Log();
        } else {
            // Open and playing a second later.
            EXPECT_TRUE(last.ReadUntil([&] { return ShownFrame(last) >= 10; }, milliseconds(3000)));
            EXPECT_FALSE(last.ClosedByServer()) << server.Log();
        }
        // Refusing or closing the last connection must leave the earlier ones open.
        for (auto& f : first) EXPECT_TRUE(f->Pump()) << "an earlier viewer was closed";
    }
}

// The 24-bit red every cell of PaintedFilm's frames has, in each depth's SGR.
const char* const kRedSgr[] = {"38;5;196m", "38;2;250;5;5m", ";91m"};
// Picks the expected red by depth; any depth other than 256 colours and truecolor falls to the
// 16-colour form. It returns the array's own pointers, which the pointer comparison in the colour
// test depends on.
const char* RedIn(tty::ColorDepth depth) {
    return depth == tty::ColorDepth::indexed256  ? kRedSgr[0]
           : depth == tty::ColorDepth::truecolor ? kRedSgr[1]
                                                 : kRedSgr[2];
}

MemoryFilm PaintedFilm() {
    // 300 frames of 50 ms, 15 s in all, so playback lasts through every case's negotiation.
    MemoryFilm film = NumberedFilm(300, 50);
    film.Paint({film::Color::Rgb(250, 5, 5), {}, 0});
    return film;
}

// Each viewer's colours come from what its terminal says, once it says it: its first frame is
// drawn at once in 256 colours, and the screen drawn again, whole, in its own depth when the
// answers come; every frame after is in that depth. --colors holds for every viewer.
TEST(ServerLoopback, EachViewerGetsTheColoursItsTerminalSays) {
    // One row per terminal: what it answers, any --colors setting and the depth every frame must
    // end up in.
    struct Case {
        const char* name;
        const char* type;       // the TERMINAL-TYPE answer, or null: WONT TERMINAL-TYPE
        const char* colorTerm;  // COLORTERM's value, or null: WONT NEW-ENVIRON
        std::optional<tty::ColorDepth> colors;
        tty::ColorDepth depth;
    };
    using D = tty::ColorDepth;
    const Case cases[] = {
        {"a silent client", nullptr, nullptr, std::nullopt, D::indexed256},
        {"XTERM", "XTERM", nullptr, std::nullopt, D::basic16},
        {"XTERM-256COLOR", "XTERM-256COLOR", nullptr, std::nullopt, D::indexed256},
        {"xterm-direct", "xterm-direct", nullptr, std::nullopt, D::truecolor},
        {"COLORTERM=truecolor alone", nullptr, "truecolor", std::nullopt, D::truecolor},
        {"VT100 with COLORTERM=24bit", "VT100", "24bit", std::nullopt, D::truecolor},
        {"--colors 16 over COLORTERM=truecolor", "xterm-256color", "truecolor", D::basic16, D::basic16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServeSettings s = Settings();
        // Only the last row sets --colors; every other row leaves the depth to the terminal's
        // answers.
        s.viewer.colors = c.colors;
        ServerProcess server(PaintedFilm, s);
        TelnetClient client(server.Host(), server.Port());
        // A silent client sends neither WILL nor WONT for either option and never answers.
        const bool silent = !c.type && !c.colorTerm;
        if (!silent) {
            // The client announces both options up front, WILL for those it will answer and WONT
            // for the others, before the server asks.
            client.Send(std::string(c.type ? "\xff\xfb\x18" : "\xff\xfc\x18") +
                        (c.colorTerm ? "\xff\xfb\x27" : "\xff\xfc\x27"));
        }
        const auto holds = [&](const std::string& text) {
            return client.Received().find(text) != std::string::npos;
        };
        // The first frame comes without waiting for any answer.
        ASSERT_TRUE(client.ReadUntil([&] { return ShownFrame(client) >= 0; }));
        // With no answer yet, the depth is the --colors one if given, else 256 colours.
        EXPECT_TRUE(holds(RedIn(c.colors.value_or(D::indexed256)))) << "the first frame, before any answer";
        std::size_t answered = 0;
        // Each answer is sent only after the server's request has been seen, as a real terminal
        // would.
        if (c.type) {
            ASSERT_TRUE(client.ReadUntil([&] { return holds("\xff\xfa\x18\x01\xff\xf0"); }))
                << "SEND the type";
            // Explicit length 4 again because of the NUL in the prefix.
            client.Send(std::string("\xff\xfa\x18\x00", 4) + c.type + "\xff\xf0");
        }
        if (c.colorTerm) {
            ASSERT_TRUE(client.ReadUntil([&] {
                // The length 26 carries the NUL inside the request; without it the literal would
                // end there.
                return holds(
                    std::string("\xff\xfa\x27\x01\x00"
                                "COLORTERM\x03"
                                "COLORTERM\xff\xf0",
                                26));
            })) << "SEND COLORTERM";
            client.Send(std::string("\xff\xfa\x27\x00\x03"
                                    "COLORTERM\x01",
                                    15) +
                        c.colorTerm + "\xff\xf0");
        }
        // The reception's size once the answers are sent; searches for the final depth start here,
        // so the 256-colour first frame cannot be mistaken for it. A silent client keeps 0.
        if (!silent) answered = client.Received().size();
        // From the first frame in the depth on, five more frames, none in another depth.
        std::size_t first = std::string::npos;
        int frameThen = -1;
        // frameThen is taken when the depth's red is first seen; waiting for five more frames
        // gives the check below something to look at.
        ASSERT_TRUE(client.ReadUntil([&] {
            if (first == std::string::npos) {
                first = client.Received().find(RedIn(c.depth), answered);
                if (first != std::string::npos) frameThen = ShownFrame(client);
            }
            return first != std::string::npos && ShownFrame(client) >= frameThen + 5;
        })) << "no frame in the viewer's depth: "
            << ::testing::PrintToString(client.Received().substr(answered, 600));
        const std::string after = client.Received().substr(first);
        // Every red other than the expected one must be absent from the first frame in the depth
        // onward.
        for (const char* sgr : kRedSgr) {
            // Comparing pointers works because RedIn returns elements of kRedSgr itself.
            if (sgr != RedIn(c.depth)) {
                EXPECT_EQ(after.find(sgr), std::string::npos) << sgr;
            }
        }
        // A redraw is expected only when the answers move the depth off the 256-colour start and
        // --colors does not fix it: XTERM redraws, XTERM-256COLOR does not.
        const bool redrawn = !c.colors && c.depth != D::indexed256;
        if (redrawn) {
            // Drawn again whole: the screen cleared between the answer and the first frame in the depth.
            const std::size_t clear = client.Received().find("\x1b[2J", answered);
            // If no clear came after the answers, find gives npos and this fails, as it should.
            EXPECT_LT(clear, first) << "not drawn whole again";
            ScreenModel model(80, 24);
            model.Feed(client.Received());
            // The status line has to come back after the clear, not just the frame.
            EXPECT_NE(model.Row(23).find("numbers"), std::string::npos) << "the status line, drawn again";
        }
    }
}

// With one viewer allowed per address, two loopback addresses get one each and a second from the
// same address is refused.
TEST(ServerLoopback, PerAddressCountsEachAddressApart) {
    ServeSettings s = Settings();
    s.perAddress = 1;
    ServerProcess server([] { return NumberedFilm(100, 100); }, s);
    // The last argument is the address the connection comes from; the log and the refusal below
    // bear this out.
    TelnetClient a(server.Host(), server.Port(), 0, "127.0.0.1");
    ASSERT_TRUE(a.ReadUntil([&] { return ShownFrame(a) >= 0; }));
    TelnetClient b(server.Host(), server.Port(), 0, "127.0.0.2");
    EXPECT_TRUE(b.ReadUntil([&] { return ShownFrame(b) >= 0; })) << server.Log();
    TelnetClient c(server.Host(), server.Port(), 0, "127.0.0.2");
    EXPECT_TRUE(c.WaitForClose());
    // The refusal text from the Limits table, compared on its first nine bytes.
    EXPECT_EQ(c.Received().substr(0, 9), "too many ");
}

// Each key that leaves must close the connection with the terminal given back, and the log must
// record the reason.
TEST(ServerLoopback, KeysThatLeaveGiveTheTerminalBack) {
    struct Row {
        const char* name;
        std::string key;
        const char* reason;
    };
    const Row rows[] = {
        {"q", "q", ": quit"},
        {"Q", "Q", ": quit"},
        {"Ctrl-C", "\x03", ": quit"},
        {"Esc alone", "\x1b", ": quit"},
        {"telnet IP", "\xff\xf4", ": interrupted"},
        {"q split from a preceding escape sequence", "\x1b[", ": quit"},
    };
    // One server for every row; each row opens its own client, so the server must survive each
    // viewer leaving.
    ServerProcess server([] { return NumberedFilm(100, 100); }, Settings());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TelnetClient client(server.Host(), server.Port());
        ASSERT_TRUE(client.ReadUntil([&] { return ShownFrame(client) >= 0; }));
        client.Send(r.key);
        // An unfinished escape sequence: after 100 ms the server must not have taken its ESC as a
        // lone Esc and quit. "C" then completes it as Right, and only the q that follows quits.
        if (r.key == "\x1b[") {
            client.Pump(milliseconds(100));
            EXPECT_FALSE(client.ClosedByServer());
            client.Send("Cq");  // Right, then q
        }
        EXPECT_TRUE(client.WaitForClose());
        EXPECT_TRUE(EndsWithLeave(client));
    }
    // The telnet interrupt row logs its own reason; the other rows log quit.
    EXPECT_TRUE(server.WaitForLog(": interrupted"));
    EXPECT_NE(server.Log().find(": quit"), std::string::npos);
}

// A viewer has the local player's keys, each acting on its own playback: the keys go through
// the one decoder and the one table of actions.
TEST(ServerLoopback, AViewerHasThePlayersKeys) {
    // The last of 24 rows, the status line, as it stands now.
    const auto status = [](const TelnetClient& client) {
        ScreenModel model(80, 24);
        model.Feed(client.Received());
        return model.Row(23);
    };
    // All 24 rows joined, for checks anywhere on the screen and for failure messages.
    const auto screen = [](const TelnetClient& client) {
        ScreenModel model(80, 24);
        model.Feed(client.Received());
        std::string all;
        for (int r = 0; r < 24; ++r) all += model.Row(r) + "\n";
        return all;
    };
    struct Step {
        std::string keys;
        std::function<bool(const TelnetClient&)> shows;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
    };
    // Makes a predicate that holds when the screen shows exactly frame k.
    const auto frameIs = [](int k) { return [k](const TelnetClient& c) { return ShownFrame(c) == k; }; };
    // Rows that check a frame pause first with the space, so playback cannot move past the frame
    // before it is read. With 100 frames, digit 5 gives frame 50 and End gives 99.
    const Row rows[] = {
        {"a digit jumps to that tenth, paused", {{" 5", frameIs(50)}}},
        {"End and Home", {{" \x1b[F", frameIs(99)}, {"\x1b[H", frameIs(0)}}},
        {"l turns the loop on",
         {{"l", [&](const TelnetClient& c) { return status(c).find("loop") != std::string::npos; }}}},
        {"+ plays faster",
         {{"+", [&](const TelnetClient& c) { return status(c).find("x2") != std::string::npos; }}}},
        {"? shows the help, and a key closes it",
         {{"?", [&](const TelnetClient& c) { return screen(c).find("pause / play") != std::string::npos; }},
          {"x", [&](const TelnetClient& c) { return screen(c).find("pause / play") == std::string::npos; }}}},
    };
    ServerProcess server([] { return NumberedFilm(100, 100); }, Settings());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TelnetClient client(server.Host(), server.Port());
        // Each row gets a fresh client, so a pause, the loop or a speed from one row never affects
        // the next.
        ASSERT_TRUE(client.ReadUntil([&] { return ShownFrame(client) >= 0; }));
        for (const Step& step : r.steps) {
            client.Send(step.keys);
            // The failure message prints the keys sent and the whole screen as it stands.
            EXPECT_TRUE(client.ReadUntil([&] { return step.shows(client); })) << step.keys << "\n"
                                                                              << screen(client);
        }
        EXPECT_FALSE(client.ClosedByServer());
    }
}

// Sequences that contain a q or look like ending keys must neither close the viewer nor stop its
// playback.
TEST(ServerLoopback, OtherKeysAreNeverActedOn) {
    ServerProcess server([] { return NumberedFilm(100, 50); }, Settings());
    TelnetClient client(server.Host(), server.Port());
    ASSERT_TRUE(client.ReadUntil([&] { return ShownFrame(client) >= 1; }));
    // The literal is split because a hex escape takes every hex digit that follows: "\x1aexit"
    // would read the e as part of the escape.
    client.Send(
        "\x1bq\x1b[1;5q\x1b[1;5C\r\n\x04\x1a"
        "exit\n");  // ESC q, a CSI ending in q, a modified arrow, EOF keys, Ctrl-Z
    // Taken after sending, so the ten frames below are counted from after the keys.
    const int before = ShownFrame(client);
    // Ten frames of 50 ms are about half a second; 3 s allows for slow machines, so a pause or a
    // close fails here.
    EXPECT_TRUE(client.ReadUntil([&] { return ShownFrame(client) >= before + 10; }, milliseconds(3000)));
    EXPECT_FALSE(client.ClosedByServer());
}

TEST(ServerLoopback, TheEndOfTheFilm) {
    // The same three-frame film with and without loop: it either starts again or holds its last
    // frame, then leaves.
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "with --loop" : "without --loop");
        ServeSettings s = Settings();
        s.viewer.playback.loop = loop;
        // Three frames of 100 ms, labelled 0 to 2, so the end comes 300 ms in.
        ServerProcess server([] { return NumberedFilm(3, 100); }, s);
        const auto start = std::chrono::steady_clock::now();
        TelnetClient client(server.Host(), server.Port());
        ASSERT_TRUE(client.ReadUntil([&] { return ShownFrame(client) == 2; }));
        if (loop) {
            EXPECT_TRUE(client.ReadUntil([&] { return ShownFrame(client) == 0; }));
            // 3.6 s is longer than the 3 s hold, so a looping viewer closed at the end of a pass
            // fails here.
            EXPECT_FALSE(client.WaitForClose(milliseconds(3600)));
            continue;
        }
        ASSERT_TRUE(client.WaitForClose(milliseconds(6000)));
        const auto stayed = std::chrono::steady_clock::now() - start;
        // 300 ms of film plus the 3 s hold on the last frame gives 3300 ms; start is taken before
        // connecting, so this is a lower bound.
        EXPECT_GE(stayed, milliseconds(3300)) << "the last frame stays 3 s";
        // The last frame is still on the screen when the connection closes.
        EXPECT_EQ(ShownFrame(client), 2);
        EXPECT_TRUE(EndsWithLeave(client));
        EXPECT_TRUE(server.WaitForLog(": end of the film"));
    }
}

// Every signal whose default ends a process gives every viewer's terminal back first. The
// server's three stop signals then end it with 0; any other ends it as that signal would.
TEST(ServerLoopback, StopSignalsGiveEveryTerminalBack) {
    struct Row {
        int signal;
        int status;
    };
    // The three stop signals must end the server with 0; the rest expect 128 plus the signal, e.g.
    // 131 for SIGQUIT (3).
    const Row rows[] = {{SIGTERM, 0},
                        {SIGINT, 0},
                        {SIGHUP, 0},
                        {SIGQUIT, 128 + SIGQUIT},
                        {SIGUSR1, 128 + SIGUSR1},
                        {SIGUSR2, 128 + SIGUSR2},
                        {SIGALRM, 128 + SIGALRM}};
    for (const Row& r : rows) {
        SCOPED_TRACE(strsignal(r.signal));
        // The function given last runs for the server process: its limit has to apply there, not
        // in the test.
        ServerProcess server([] { return NumberedFilm(100, 100); }, Settings(), "127.0.0.1:0",
                             [] {
                                 const rlimit none{0, 0};  // no core file from SIGQUIT
                                 setrlimit(RLIMIT_CORE, &none);
                             });
        TelnetClient a(server.Host(), server.Port());
        TelnetClient b(server.Host(), server.Port());
        // Both viewers must be playing before the signal, so both are live connections when it
        // arrives.
        ASSERT_TRUE(a.ReadUntil([&] { return ShownFrame(a) >= 0; }));
        ASSERT_TRUE(b.ReadUntil([&] { return ShownFrame(b) >= 0; }));
        kill(server.Pid(), r.signal);
        EXPECT_TRUE(a.WaitForClose());
        EXPECT_TRUE(b.WaitForClose());
        EXPECT_TRUE(EndsWithLeave(a));
        EXPECT_TRUE(EndsWithLeave(b));
        // Stop returns the server's exit status, compared with the row's expected one.
        EXPECT_EQ(server.Stop(0), r.status) << server.Log();
        EXPECT_NE(server.Log().find("the server stopped"), std::string::npos);
    }
}

// A viewer that closes its sending side after its input (nc -N does) still reads: it watches
// on, and leaves only as any viewer does.
TEST(ServerLoopback, AViewerThatHalfClosesWatchesOn) {
    // A viewer that shuts down its sending side must keep receiving frames, while one that closes
    // its connection whole must be dropped.
    ServerProcess server([] { return NumberedFilm(200, 50); }, Settings());
    TelnetClient client(server.Host(), server.Port());
    ASSERT_TRUE(client.ReadUntil([&] { return ShownFrame(client) >= 1; }));
    // The size is sent before the shutdown, since nothing can be sent after it; frames are read at
    // 100x30 from here on.
    client.SendWindowSize(100, 30);
    client.ShutdownSending();
    const int before = ShownFrame(client, 100, 30);
    EXPECT_TRUE(
        client.ReadUntil([&] { return ShownFrame(client, 100, 30) >= before + 10; }, milliseconds(3000)))
        << server.Log();
    EXPECT_FALSE(client.ClosedByServer()) << server.Log();
    // The half-closed viewer must not have been logged as leaving.
    EXPECT_EQ(server.Log().find(" left after "), std::string::npos) << server.Log();
    // A viewer that closes its connection whole is dropped at once, even paused, when no frame
    // would tell the server it is gone.
    {
        TelnetClient gone(server.Host(), server.Port());
        ASSERT_TRUE(gone.ReadUntil([&] { return ShownFrame(gone) >= 0; }));
        gone.Send(" ");
        ASSERT_TRUE(gone.ReadUntil([&] { return ShowsPaused(gone); }));
    }
    EXPECT_TRUE(server.WaitForLog(" left after ", milliseconds(3000))) << server.Log();
    // Pump returning true means the half-closed viewer is still open after the other was dropped.
    EXPECT_TRUE(client.Pump()) << "the half-closed viewer was closed with the other";
    // It is given back as any viewer is when the server stops, and the server does not wait for
    // an end of file it already has.
    kill(server.Pid(), SIGTERM);
    EXPECT_TRUE(client.WaitForClose(milliseconds(1500)));
    EXPECT_TRUE(EndsWithLeave(client));
    EXPECT_EQ(server.Stop(0), 0) << server.Log();
    EXPECT_EQ(server.Log().find("the rest not read"), std::string::npos) << server.Log();
}

// A second server on the same port must fail to listen, with an error naming the address and the
// cause.
TEST(ServerLoopback, APortInUseIsABindFailure) {
    ServerProcess first([] { return NumberedFilm(3, 100); }, Settings());
    MemoryFilm film = NumberedFilm(3, 100);
    ServeSettings s = Settings();
    std::string error;
    // The address is built from the first server's port, so the second server is sure to find that
    // port taken.
    ASSERT_TRUE(ParseListenAddress("127.0.0.1:" + std::to_string(first.Port()), s.listen, error));
    std::ostringstream log;
    // This server runs inside the test and logs to a string stream; only Listen is called, and its
    // error text is checked.
    Server second(film, s, log);
    EXPECT_FALSE(second.Listen(error));
    EXPECT_NE(error.find("127.0.0.1:" + std::to_string(first.Port())), std::string::npos) << error;
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
}

// Binding to [::1] takes IPv6 only; binding to [::] takes IPv4 too and counts a mapped IPv4 peer
// by its IPv4 address.
TEST(ServerLoopback, Ipv6AndDualStack) {
    if (!HaveIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    {
        ServerProcess server([] { return NumberedFilm(100, 100); }, Settings(), "[::1]:0");
        TelnetClient client("::1", server.Port());
        EXPECT_TRUE(client.ReadUntil([&] { return ShownFrame(client) >= 0; }));
        // IPv6 peers are logged in brackets.
        EXPECT_TRUE(server.WaitForLog("[::1]:"));
        TelnetClient v4("127.0.0.1", server.Port());
        EXPECT_FALSE(v4.Connected()) << "[::1] is IPv6 only";
    }
    {
        ServeSettings s = Settings();
        s.perAddress = 1;
        // One per address, so the IPv6 and IPv4 loopback viewers are both allowed and a second
        // IPv4 one is not.
        ServerProcess server([] { return NumberedFilm(100, 100); }, s, "[::]:0");
        TelnetClient v6("::1", server.Port());
        EXPECT_TRUE(v6.ReadUntil([&] { return ShownFrame(v6) >= 0; }));
        TelnetClient v4("127.0.0.1", server.Port());
        EXPECT_TRUE(v4.ReadUntil([&] { return ShownFrame(v4) >= 0; })) << "[::] takes IPv4 too";
        // A second IPv4 viewer arrives as ::ffff:127.0.0.1 and counts as 127.0.0.1.
        TelnetClient again("127.0.0.1", server.Port());
        EXPECT_TRUE(again.WaitForClose());
        EXPECT_EQ(again.Received().substr(0, 9), "too many ");
        EXPECT_TRUE(server.WaitForLog("127.0.0.1:")) << "mapped addresses are logged as IPv4";
    }
}

// Returns the user plus system CPU time of a process, in clock ticks, from its stat file in /proc.
long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name in field 2 is in parentheses and may itself contain spaces or ')', so the
    // last ')' marks its end; +2 skips ") " to field 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    long utime = 0, stime = 0;
    // Counting starts at 3 to match that position; fields 14 and 15 are the user and system times.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stol(f);
        if (i == 15) stime = std::stol(f);
    }
    return utime + stime;
}

// With the descriptor table full, the server must stop accepting, stay idle and accept again when
// a viewer leaves.
TEST(ServerLoopback, OutOfDescriptorsPausesAcceptingInsteadOfSpinning) {
    // The test sizes the descriptor table to the server's own needs; AddressSanitizer's runtime
    // takes descriptors of its own in the server process, so the count cannot hold there.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "descriptor counting does not hold under AddressSanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "descriptor counting does not hold under AddressSanitizer";
#endif
#endif
    // The server's own descriptors (epoll, signal, listener) and room for two viewers.
    ServerProcess server([] { return NumberedFilm(100, 100); }, Settings(), "127.0.0.1:0",
                         [] {
                             // The limit caps descriptor numbers: it is set where the fifth free number is
                             // taken.
                             int limit = 0;
                             // Walks descriptor numbers from 0, counting free ones; the limit ends
                             // one past the fifth. Worked: with 0 to 2 open and 3 to 7 free, the
                             // limit is 8 and numbers 0 to 7 can be used.
                             for (int free = 0; free < 5; ++limit) {
                                 if (fcntl(limit, F_GETFD) < 0) ++free;
                             }
                             // Soft and hard limits are equal, so the server cannot raise its own.
                             rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
                             setrlimit(RLIMIT_NOFILE, &r);
                         });
    std::vector<std::unique_ptr<TelnetClient>> clients;
    // Four clients connect; the descriptors leave room for two.
    for (int i = 0; i < 4; ++i)
        clients.push_back(std::make_unique<TelnetClient>(server.Host(), server.Port()));
    ASSERT_TRUE(clients[0]->ReadUntil([&] { return ShownFrame(*clients[0]) >= 0; }));
    ASSERT_TRUE(clients[1]->ReadUntil([&] { return ShownFrame(*clients[1]) >= 0; }));
    // The log line gives the pause and the errno text that caused it.
    ASSERT_TRUE(server.WaitForLog("accepting paused: Too many open files")) << server.Log();
    // CPU time is measured across the rounds of reading below, while the server is full.
    const long ticksBefore = CpuTicks(server.Pid());
    for (int i = 0; i < 20; ++i) {
        for (auto& c : clients) c->Pump(milliseconds(25));
    }
    // sysconf(_SC_CLK_TCK)/4 is a quarter second of CPU: at 100 ticks a second, 25 ticks.
    const long ticks = CpuTicks(server.Pid()) - ticksBefore;
    EXPECT_LT(ticks, sysconf(_SC_CLK_TCK) / 4)
        << "the server spent " << ticks << " ticks in 0.5 s while full";
    // An empty reception means not even the negotiation reached the third client.
    EXPECT_EQ(clients[2]->Received(), "") << "a third viewer was served without a descriptor";
    // A quit frees one viewer's descriptor; then a waiting client must be served.
    clients[0]->Send("q");
    EXPECT_TRUE(clients[0]->WaitForClose());
    // || stops at the first success, so clients[3] is waited for only if clients[2] was not
    // served.
    EXPECT_TRUE(clients[2]->ReadUntil([&] { return ShownFrame(*clients[2]) >= 0; }) ||
                clients[3]->ReadUntil([&] { return ShownFrame(*clients[3]) >= 0; }))
        << "a waiting viewer is served once one leaves: " << server.Log();
}

}  // namespace
}  // namespace tty::server::testing
