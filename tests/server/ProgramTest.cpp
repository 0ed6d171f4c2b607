// zentrope-tty --serve as a program: its exit codes, a film file served, and the real telnet
// client in tmux (its own socket, no configuration, a fixed size) showing the film and leaving
// on q.
#include "AddressBook.h"
#include "Film.h"
#include "Loopback.h"
#include "ServeMain.h"
#include "TempFiles.h"
#include "Utf8Environment.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

namespace tty::server::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Runs the program with `args`, standard error to a pipe.
class Program {
public:
    // Forks and runs the built program, with argv[0] set to its path. The child's standard error
    // goes to the pipe and its standard input and output to /dev/null, so only diagnostics reach
    // the test.
    explicit Program(std::vector<std::string> args) {
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        m_pid = fork();
        if (m_pid == 0) {
            // dup2 gives descriptor 2 no close-on-exec flag, so it survives execv while the
            // original pipe descriptors close at exec.
            dup2(fds[1], 2);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            std::vector<char*> argv{const_cast<char*>(ZENTROPE_TTY)};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(ZENTROPE_TTY, argv.data());
            // Reached only when execv fails; Wait then reports 127.
            _exit(127);
        }
        // The parent closes its write end, so reads reach end of file once the program has closed
        // its standard error.
        close(fds[1]);
        m_err = fds[0];
    }
    ~Program() {
        // Kills and reaps a program the test did not wait for, so no process outlives the test.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_err);
    }
    // Standard error until it holds `text` or the program ends or the deadline passes.
    const std::string& ReadUntil(const std::string& text, milliseconds deadline = milliseconds(5000)) {
        // Polls in 50 ms slices so the deadline is checked between reads. A read of 0 or less
        // means standard error was closed and ends the loop. The text is returned whether or not
        // it was found.
        const Clock::time_point end = Clock::now() + deadline;
        while (m_stderr.find(text) == std::string::npos && Clock::now() < end) {
            pollfd p{m_err, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buffer[1024];
            const ssize_t n = read(m_err, buffer, sizeof buffer);
            if (n <= 0) break;
            m_stderr.append(buffer, static_cast<std::size_t>(n));
        }
        return m_stderr;
    }
    // Tries to reap every 10 ms. A normal exit gives its code and a signal gives 128 plus its
    // number, so SIGKILL gives 137. After the deadline it returns -1 and keeps m_pid, so the
    // destructor still kills the program.
    int Wait(milliseconds deadline = milliseconds(5000)) {
        const Clock::time_point end = Clock::now() + deadline;
        while (Clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        return -1;
    }
    pid_t Pid() const { return m_pid; }
    int Port() {
        const std::string& err = ReadUntil("serving on 127.0.0.1:");
        const std::size_t at = err.find("serving on 127.0.0.1:");
        return at == std::string::npos ? 0 : std::atoi(err.c_str() + at + 21);
    }

private:
    pid_t m_pid = -1;
    int m_err = -1;
    std::string m_stderr;
};

const std::string kFilm = std::string(ZENTROPE_EXAMPLES) + "/wave.txt";

// Command-line mistakes are expected to exit 2 and a film that can't be opened to exit 1, each
// with the quoted text somewhere in standard error.
TEST(ServeProgram, ExitCodes) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    const Row rows[] = {
        {"no port", {"--serve"}, 2, "--serve needs"},
        {"a name instead of an address", {"--serve", "localhost:0", kFilm}, 2, "not a numeric address"},
        {"a port past 65535", {"--serve", "70000", kFilm}, 2, "not a port"},
        {"an IPv6 address without its port", {"--serve", "[::1]", kFilm}, 2, "[::1] needs a port"},
        {"with the converter", {"--serve", "0", "--convert", "out.txt", kFilm}, 2, "shown or converted"},
        {"--speed is per viewer", {"--serve", "0", "--speed", "2", kFilm}, 2, "does not go with --serve"},
        {"a bad --max-viewers", {"--serve", "0", "--max-viewers", "0", kFilm}, 2, "--max-viewers needs"},
        {"a missing film", {"--serve", "0", "/nonexistent/film.txt"}, 1, "/nonexistent/film.txt"},
        {"a folder without frames", {"--serve", "0", "/proc/self/fdinfo/none"}, 1, "none"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Program program(r.args);
        EXPECT_EQ(program.Wait(), r.code);
        // Every string contains the empty string, so ReadUntil("") returns at once with what has
        // been read, and the message shows the whole standard error.
        EXPECT_NE(program.ReadUntil(r.says).find(r.says), std::string::npos) << program.ReadUntil("");
    }
}

// A user's first try: the server's help wherever --help stands, with or without a port; after
// "--" it is a file's name.
TEST(ServeCommandLine, HelpWhereverItStands) {
    // The last line also carries an address that is otherwise refused, so help must win over that
    // error.
    const std::vector<std::vector<std::string>> lines = {
        {"--serve", "--help"},
        {"--help", "--serve"},
        {"--serve", "8023", "-h"},
        {"--serve", "bogus:port", "film.txt", "--help"},
    };
    for (const auto& args : lines) {
        const tty::server::ParsedServeCommand parsed = tty::server::ParseServeCommand(args);
        ASSERT_TRUE(parsed.command) << args.back() << ": " << parsed.error;
        EXPECT_TRUE(parsed.command->help) << args.back();
    }
    // After "--", every argument is a file name, so "--help" becomes the film's path and help
    // stays off.
    const auto file = tty::server::ParseServeCommand({"--serve", "8023", "--", "--help"});
    ASSERT_TRUE(file.command) << file.error;
    EXPECT_FALSE(file.command->help);
    EXPECT_EQ(file.command->path, "--help");
}

// What --serve takes: a port, an IPv4 address with its port, an IPv6 address in brackets with
// its port; each refusal says what is wrong with the text as given.
TEST(ServeCommandLine, ListenAddresses) {
    struct Row {
        const char* serve;
        std::vector<std::string> listen;  // the addresses bound; empty: refused
        const char* error;
    };
    // A bare port is expected to bind both loopback addresses, IPv4 first. Refusals are compared
    // word for word.
    const Row rows[] = {
        {"8023", {"127.0.0.1:8023", "[::1]:8023"}, ""},
        {"0.0.0.0:8023", {"0.0.0.0:8023"}, ""},
        {"[::1]:8023", {"[::1]:8023"}, ""},
        {"[::]:0", {"[::]:0"}, ""},
        {"[::1]", {}, "[::1] needs a port: [::1]:PORT"},
        {"[::1]:", {}, "not a port: [::1]:"},
        {"[::1]8023", {}, "not [ADDR]:PORT: [::1]8023"},
        {"[::1", {}, "no ] after the IPv6 address: [::1"},
        {"[1.2.3.4]:80", {}, "not a numeric IPv6 address: 1.2.3.4"},
        {"::1", {}, "an IPv6 address goes in brackets: [::1]:PORT"},
        {"::1:8023", {}, "an IPv6 address goes in brackets: [::1]:PORT"},
        {"1.2.3.4:x", {}, "not a port: 1.2.3.4:x"},
        {"70000", {}, "not a port: 70000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.serve);
        const auto parsed = tty::server::ParseServeCommand({"--serve", r.serve, "film.txt"});
        if (r.listen.empty()) {
            EXPECT_FALSE(parsed.command);
            EXPECT_EQ(parsed.error, r.error);
            continue;
        }
        ASSERT_TRUE(parsed.command) << parsed.error;
        std::vector<std::string> bound;
        // The bound addresses are turned back into text with AddressText so they compare as
        // strings with the table.
        for (const ListenAddress& a : parsed.command->settings.listen)
            bound.push_back(AddressText(a.address));
        EXPECT_EQ(bound, r.listen);
    }
}

// The server's options with an equals sign, and the options that belong to the converter or
// to one viewer refused with their own reason.
TEST(ServeCommandLine, EqualsFormsAndOptionsThatDoNotGoWithIt) {
    // Worked values: --stall=7 is seven seconds, and --delay=40 becomes 40000 microseconds of
    // playback delay.
    const auto joined =
        tty::server::ParseServeCommand({"--serve=127.0.0.1:8023", "--max-viewers=5", "--per-address=2",
                                        "--stall=7", "--delay=40", "film.txt"});
    ASSERT_TRUE(joined.command) << joined.error;
    EXPECT_EQ(joined.command->settings.maxViewers, 5);
    EXPECT_EQ(joined.command->settings.perAddress, 2);
    EXPECT_EQ(joined.command->settings.viewer.stall, std::chrono::seconds(7));
    EXPECT_EQ(joined.command->settings.viewer.playback.delayUs, 40000u);
    ASSERT_EQ(joined.command->settings.listen.size(), 1u);
    EXPECT_EQ(AddressText(joined.command->settings.listen[0].address), "127.0.0.1:8023");
    // WantsServe must see --serve in its equals form, but not after "--", where it is a file name.
    EXPECT_TRUE(tty::server::WantsServe({"--serve=8023", "film.txt"}));
    EXPECT_FALSE(tty::server::WantsServe({"--", "--serve=8023"}));

    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{"--serve", "0", "--convert", "out.txt", "f"},
         "--convert does not go with --serve: a film is shown or converted, not both"},
        {{"--serve", "0", "--convert=out.txt", "f"},
         "--convert does not go with --serve: a film is shown or converted, not both"},
        {{"--serve", "0", "--unit", "100", "f"},
         "--unit does not go with --serve: a film is shown or converted, not both"},
        {{"--serve", "0", "--force", "f"},
         "--force does not go with --serve: a film is shown or converted, not both"},
        {{"--serve", "0", "--speed", "2", "f"},
         "--speed does not go with --serve (each viewer sets their own speed)"},
        {{"--serve", "0", "--speed=2", "f"},
         "--speed does not go with --serve (each viewer sets their own speed)"},
        {{"--serve", "0", "--max-viewers=0", "f"}, "--max-viewers needs a whole number from 1 to 100000"},
        {{"--serve=", "f"}, "--serve needs [ADDR:]PORT"},
    };
    for (const auto& [args, error] : refused) {
        const auto parsed = tty::server::ParseServeCommand(args);
        EXPECT_FALSE(parsed.command) << args[2];
        EXPECT_EQ(parsed.error, error);
    }
}

// Each viewer's terminal chooses its colours unless the server is told a depth for all.
TEST(ServeCommandLine, ColorsForEveryViewer) {
    // Without --colors the depth stays empty, which leaves the choice to each viewer's terminal. A
    // word other than the four named is refused.
    const auto plain = tty::server::ParseServeCommand({"--serve", "8023", "film.txt"});
    ASSERT_TRUE(plain.command) << plain.error;
    EXPECT_EQ(plain.command->settings.viewer.colors, std::nullopt);
    const auto few = tty::server::ParseServeCommand({"--serve", "8023", "--colors", "16", "film.txt"});
    ASSERT_TRUE(few.command) << few.error;
    EXPECT_EQ(few.command->settings.viewer.colors, tty::ColorDepth::basic16);
    const auto bad = tty::server::ParseServeCommand({"--serve", "8023", "--colors", "many", "film.txt"});
    EXPECT_FALSE(bad.command);
    EXPECT_EQ(bad.error, "--colors needs 16, 256, truecolor or none");
}

TEST(ServeProgram, APortInUseExitsWithOne) {
    // Port 0 lets the system choose. The second program asks for that same port while the first
    // still holds it.
    Program first({"--serve", "127.0.0.1:0", kFilm});
    const int port = first.Port();
    ASSERT_GT(port, 0);
    Program second({"--serve", "127.0.0.1:" + std::to_string(port), kFilm});
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.ReadUntil("in use").find("cannot listen on 127.0.0.1:" + std::to_string(port)),
              std::string::npos);
}

// Whether the viewer's 80x24 screen comes to show what shows looks for.
bool ComesToShow(TelnetClient& client, const std::function<bool(const ScreenModel&)>& shows) {
    // Each check builds a new 80x24 model and replays every byte received so far, so it always
    // sees the latest screen.
    return client.ReadUntil([&] {
        ScreenModel model(80, 24);
        model.Feed(client.Received());
        return shows(model);
    });
}

TEST(ServeProgram, ServesAFilmFileAndStopsOnSigterm) {
    Program server({"--serve", "127.0.0.1:0", kFilm});
    const int port = server.Port();
    ASSERT_GT(port, 0) << server.ReadUntil("");
    TelnetClient client("127.0.0.1", port);
    // The film's text must appear somewhere on the screen, and the bottom row, index 23, must name
    // the film.
    EXPECT_TRUE(ComesToShow(client, [](const ScreenModel& model) {
        return model.Find("~.....~").first >= 0 && model.Row(23).find("wave") != std::string::npos;
    })) << client.Received();
    // SIGTERM is one of the stop signals, so the server is expected to close the viewer and exit
    // with 0.
    kill(server.Pid(), SIGTERM);
    EXPECT_TRUE(client.WaitForClose());
    EXPECT_EQ(server.Wait(), 0);
    const std::string& log = server.ReadUntil("the server stopped");
    EXPECT_NE(log.find("127.0.0.1:"), std::string::npos);
    EXPECT_NE(log.find(" connected"), std::string::npos);
    EXPECT_NE(log.find("bytes sent"), std::string::npos) << log;
    // Each line opens with the time of day, ISO 8601 in UTC.
    const std::regex stamped(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z zentrope-tty: .+)");
    std::istringstream lines(log);
    int count = 0;
    // count ends as the number of lines. Every line must carry the time stamp, and at least three
    // lines are expected.
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    }
    EXPECT_GE(count, 3) << log;
}

// ANSI art over telnet, as zentrope-tty plays it: its CP437 blocks, and its format named.
TEST(ServeProgram, ServesAnsiArt) {
    TempDir dir;
    // Clears the screen, sets a colour, then writes two block bytes and a word. Find expects those
    // two bytes to arrive as the character written in its string.
    const std::string art = dir.Write("art.ans", "\x1b[2J\x1b[1;33m\xdb\xdb yellow blocks\x1b[0m\r\n");
    Program server({"--serve", "127.0.0.1:0", "--baud", "0", art});
    const int port = server.Port();
    ASSERT_GT(port, 0) << server.ReadUntil("");
    TelnetClient client("127.0.0.1", port);
    EXPECT_TRUE(ComesToShow(client, [](const ScreenModel& model) {
        return model.Find("\u2588\u2588 yellow blocks").first >= 0 &&
               model.Row(23).find("ansi") != std::string::npos;
    })) << client.Received();
    kill(server.Pid(), SIGTERM);
    EXPECT_TRUE(client.WaitForClose());
    EXPECT_EQ(server.Wait(), 0);
}

// What a viewer receives while it steps through each sample with Right, every frame held a
// minute so only the keys move the film. The expectation was recorded from the renderer before
// it learned styles; a monochrome film must still send exactly those bytes.
// ZENTROPE_RECORD_STEPPED=1 writes the files instead of comparing.
TEST(ServeProgram, SteppedSamplesSendTheRecordedBytes) {
    // Only whether the variable is set matters, not its value.
    const bool record = std::getenv("ZENTROPE_RECORD_STEPPED") != nullptr;
    for (const char* name : {"bouncing-ball", "spinner", "walker", "wave"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(ZENTROPE_EXAMPLES) + "/" + name + ".txt";
        film::OpenResult opened = film::OpenFilm(path, {});
        ASSERT_TRUE(opened.film) << opened.error;
        while (!opened.film->AllKnown()) opened.film->Index(64 * 1024);
        const std::uint64_t frames = opened.film->FramesKnown();
        // --delay 60000 holds each frame for 60000 ms, so during the test only the keys change
        // frames.
        Program server({"--serve", "127.0.0.1:0", "--delay", "60000", path});
        const int port = server.Port();
        ASSERT_GT(port, 0) << server.ReadUntil("");
        TelnetClient client("127.0.0.1", port);
        for (std::uint64_t k = 1; k <= frames; ++k) {
            // Frame 1 is shown on connect; every later frame needs one Right arrow.
            if (k > 1) client.Send("\x1b[C");
            // The trailing space keeps a shorter count from matching a longer one: "frame 1 of 3 "
            // is not found in "frame 1 of 32 ".
            const std::string counter = "frame " + std::to_string(k) + " of " + std::to_string(frames) + " ";
            ASSERT_TRUE(client.ReadUntil([&] {
                ScreenModel model(80, 24);
                model.Feed(client.Received());
                return model.Row(23).find(counter) != std::string::npos;
            })) << counter;
        }
        const std::string expected = std::string(ZENTROPE_TEST_DATA) + "/stepped/" + name + ".served";
        // In recording mode the received bytes become the expected file, and nothing is compared.
        if (record) {
            std::ofstream(expected, std::ios::binary) << client.Received();
            continue;
        }
        std::ifstream in(expected, std::ios::binary);
        const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A missing or empty recording fails here instead of as a mismatch.
        ASSERT_FALSE(want.empty()) << "no recording at " << expected;
        // Comparing with == inside EXPECT_TRUE keeps the failure message to the two sizes instead
        // of both byte strings.
        EXPECT_TRUE(client.Received() == want)
            << client.Received().size() << " bytes, " << want.size() << " recorded";
    }
}

#ifdef ZENTROPE_TMUX
// tmux with its own server socket, killed when the test ends whatever happens.
class Tmux {
public:
    // The socket name carries the test's pid, so test runs at the same time use separate tmux
    // servers.
    Tmux() : m_socket("zentrope-serve-" + std::to_string(getpid())) {}
    // kill-server runs whether the test passed or not, ending the session and the telnet client
    // running in it.
    ~Tmux() { Run({"kill-server"}); }
    int Run(std::vector<std::string> args) {
        // -L selects the private socket, and -f /dev/null means no configuration file is read.
        std::vector<std::string> all{ZENTROPE_TMUX, "-L", m_socket, "-f", "/dev/null"};
        all.insert(all.end(), args.begin(), args.end());
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 2);
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            // Uses the UTF-8 environment instead of the caller's.
            execve(ZENTROPE_TMUX, argv.data(), m_environment.Get());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // tmux's exit code, or -1 when a signal ended it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Capture() {
        int fds[2];
        if (pipe(fds) != 0) return "";
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            // capture-pane -p prints the pane's text to standard output, which is read from the
            // pipe until tmux exits.
            execle(ZENTROPE_TMUX, ZENTROPE_TMUX, "-L", m_socket.c_str(), "-f", "/dev/null", "capture-pane",
                   "-p", "-t", "film", nullptr, m_environment.Get());
            _exit(127);
        }
        close(fds[1]);
        std::string out;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
        close(fds[0]);
        waitpid(pid, nullptr, 0);
        return out;
    }
    // Captures the pane every 50 ms until ok accepts it or 8 s pass.
    bool WaitFor(const std::function<bool(const std::string&)>& ok,
                 milliseconds deadline = milliseconds(8000)) {
        const Clock::time_point end = Clock::now() + deadline;
        while (Clock::now() < end) {
            if (ok(Capture())) return true;
            std::this_thread::sleep_for(milliseconds(50));
        }
        return false;
    }

private:
    std::string m_socket;
    Utf8Environment m_environment;  // tmux and telnet draw in UTF-8 whatever the caller's locale
};

TEST(ServeProgram, TheTelnetClientInTmuxShowsTheFilmAndLeavesOnQ) {
    // --loop keeps the film playing, so its frames are on screen whenever a capture runs.
    Program server({"--serve", "127.0.0.1:0", "--loop", kFilm});
    const int port = server.Port();
    ASSERT_GT(port, 0) << server.ReadUntil("");
    Tmux tmux;
    // remain-on-exit keeps the pane after telnet ends, so what it printed last can be read.
    ASSERT_EQ(tmux.Run({"-u", "new-session", "-d", "-s", "film", "-x", "80", "-y", "24", ZENTROPE_TELNET,
                        "127.0.0.1", std::to_string(port)}),
              0);
    tmux.Run({"set-option", "-t", "film", "remain-on-exit", "on"});
    std::string screen;
    EXPECT_TRUE(tmux.WaitFor([&](const std::string& s) {
        screen = s;
        return s.find("~.....~") != std::string::npos && s.find("wave") != std::string::npos &&
               s.find("of 32") != std::string::npos;
    })) << screen;
    tmux.Run({"send-keys", "-t", "film", "q"});
    EXPECT_TRUE(tmux.WaitFor([&](const std::string& s) {
        screen = s;
        return s.find("Connection closed by foreign host.") != std::string::npos;
    })) << screen;
    // The film's text being gone means the client's screen went back from the alternate screen.
    EXPECT_EQ(screen.find("~.....~"), std::string::npos) << "the alternate screen was left: " << screen;
    EXPECT_NE(server.ReadUntil(": quit").find(": quit"), std::string::npos);
}
#endif

}  // namespace
}  // namespace tty::server::testing
