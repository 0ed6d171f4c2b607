// The local player's loop on a recording whose first frame is one long event: the terminal is
// taken and the status line drawn before the frame is played, and a key or a signal that comes
// while the frame is played ahead is answered after at most one more slice. The player runs in
// a child on a pseudo-terminal; the film it plays is the real one behind a double that counts
// the output each call gives the emulator and, inside the first call that gives any, types the
// key or raises the signal.
#include "EmulatedFilm.h"
#include "Emulator.h"
#include "Options.h"
#include "PlayerLoop.h"
#include "Playback.h"
#include "TempFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t kLongBytes = 8u << 20;
// An index slice, a slice played ahead and the replay a frame read at once is allowed.
constexpr std::uint64_t kSliceBound = 128 * 1024 + tty::PlaybackSettings{}.playAheadBytes + 2 * 256 * 1024;

// What the child tells: written in a shared page, so that it is there when it dies of a signal.
struct Report {
    std::uint64_t most = 0;          // the most output one call of the film gave the emulator
    int workingCallsAfterInput = -1;  // calls that gave output after the key or signal came
};

enum class Input { key, signal };

// The film the loop plays, counting each call's output.
class CountingFilm : public film::Film {
public:
    CountingFilm(film::EmulatedFilm& film, Report& report, Input input, int masterFd)
        : m_film(film), m_report(report), m_input(input), m_masterFd(masterFd) {}

    film::Format GetFormat() const override { return m_film.GetFormat(); }
    const std::string& Title() const override { return m_film.Title(); }
    bool HasDurations() const override { return m_film.HasDurations(); }
    std::uint64_t FramesKnown() const override { return m_film.FramesKnown(); }
    bool AllKnown() const override { return m_film.AllKnown(); }
    void Index(std::size_t budgetBytes) override {
        Count([&] { m_film.Index(budgetBytes); });
    }
    const std::string& IndexProblem() const override { return m_film.IndexProblem(); }
    bool IndexWorkLeft() const override { return m_film.IndexWorkLeft(); }
    double IndexedFraction() const override { return m_film.IndexedFraction(); }
    film::Frame ReadFrame(std::uint64_t k) override {
        film::Frame frame;
        Count([&] { frame = m_film.ReadFrame(k); });
        return frame;
    }
    film::Picture ReadPicture(std::uint64_t k) override {
        film::Picture picture;
        Count([&] { picture = m_film.ReadPicture(k); });
        return picture;
    }
    const film::Picture& PictureAt(std::uint64_t k) override {
        const film::Picture* picture = nullptr;
        Count([&] { picture = &m_film.PictureAt(k); });
        return *picture;
    }
    bool ReadsAtOnce(std::uint64_t k) const override { return m_film.ReadsAtOnce(k); }
    double ReadyFraction(std::uint64_t k) const override { return m_film.ReadyFraction(k); }
    bool PlayAhead(std::uint64_t k, std::size_t budgetBytes) override {
        bool worked = false;
        Count([&] { worked = m_film.PlayAhead(k, budgetBytes); });
        return worked;
    }
    film::FrameTime TimeOf(std::uint64_t k) const override { return m_film.TimeOf(k); }
    bool IsTerminalRecording() const override { return true; }

private:
    template <typename Call>
    void Count(Call call) {
        const std::uint64_t before = m_film.FedBytes();
        call();
        const std::uint64_t fed = m_film.FedBytes() - before;
        if (fed == 0) return;
        m_report.most = std::max(m_report.most, fed);
        if (m_report.workingCallsAfterInput >= 0) {
            ++m_report.workingCallsAfterInput;
            return;
        }
        // The first slice of the long frame: the key is typed, or the signal sent, now.
        m_report.workingCallsAfterInput = 0;
        if (m_input == Input::key) {
            [[maybe_unused]] const ssize_t n = ::write(m_masterFd, "q", 1);
        } else {
            ::kill(::getpid(), SIGINT);
        }
    }

    film::EmulatedFilm& m_film;
    Report& m_report;
    Input m_input;
    int m_masterFd;
};

std::string LongCast() {
    std::string data;
    for (int n = 0; data.size() < kLongBytes; ++n) data += "line " + std::to_string(n) + "\\r\\n";
    return "{\"version\": 2, \"width\": 80, \"height\": 24}\n[0.0, \"o\", \"" + data +
           "\"]\n[0.5, \"o\", \"after\"]\n";
}

struct Outcome {
    int status = 0;  // as waitpid gives it
    Report report;
    std::string screen;  // what the player wrote to its terminal
};

Outcome Play(const std::string& path, Input input) {
    Outcome outcome;
    auto* report = static_cast<Report*>(
        ::mmap(nullptr, sizeof(Report), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    EXPECT_NE(report, MAP_FAILED);
    if (report == MAP_FAILED) return outcome;
    *report = Report{};
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    const winsize size{24, 80, 0, 0};
    const std::string slavePath = ::ptsname(master);
    const pid_t child = ::fork();
    if (child == 0) {
        const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
        ::ioctl(slave, TIOCSWINSZ, &size);
        film::OpenResult opened = film::OpenFilm(path, {});
        auto* emulated = dynamic_cast<film::EmulatedFilm*>(opened.film.get());
        if (slave < 0 || !emulated) ::_exit(99);
        CountingFilm film(*emulated, *report, input, master);
        tty::Options options;
        options.colors = tty::ColorDepth::none;
        std::string failure;
        ::_exit(tty::RunPlayer(film, options, slave, slave, failure));
    }
    // The player's output is read as it comes, so that its writes never wait.
    for (;;) {
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) outcome.screen.append(buffer, static_cast<std::size_t>(n));
        }
        if (::waitpid(child, &outcome.status, WNOHANG) == child) break;
    }
    ::close(master);
    outcome.report = *report;
    ::munmap(report, sizeof(Report));
    return outcome;
}

TEST(LongFrameLoop, AKeyOrASignalDuringALongFirstFrameIsAnsweredAfterAtMostOneSlice) {
    TempDir dir;
    const std::string path = dir.Write("long.cast", LongCast());
    for (const Input input : {Input::key, Input::signal}) {
        SCOPED_TRACE(input == Input::key ? "q" : "SIGINT");
        const Outcome outcome = Play(path, input);
        if (input == Input::key) {
            ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.status;
            EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
        } else {
            ASSERT_TRUE(WIFSIGNALED(outcome.status)) << outcome.status;
            EXPECT_EQ(WTERMSIG(outcome.status), SIGINT);
        }
        EXPECT_GE(outcome.report.workingCallsAfterInput, 0) << "no slice was played";
        EXPECT_LE(outcome.report.workingCallsAfterInput, 1);
        EXPECT_LE(outcome.report.most, kSliceBound);
        // The status line was drawn before the frame, telling it is played ahead: the screen
        // as the player left it, before it gave the main screen back.
        const std::size_t back = outcome.screen.rfind("\x1b[?1049l");
        film::Emulator terminal(80, 24);
        terminal.Write(std::string_view(outcome.screen).substr(0, back));
        const film::Picture shown = terminal.Draw(false);
        ASSERT_EQ(shown.rows.size(), 24u);
        EXPECT_EQ(shown.RowText(23).rfind(" big frame ", 0), 0u) << shown.RowText(23);
        EXPECT_EQ(shown.RowText(0).find("line"), std::string::npos) << "the long frame was shown";
    }
}

}  // namespace
