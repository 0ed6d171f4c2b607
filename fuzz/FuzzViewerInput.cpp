// The viewer-input fuzzer: each input is the byte stream one telnet viewer sends. It goes
// through a real viewer of the server, over a socket pair, in pieces whose sizes come from the
// input's first byte, one turn of the event loop per piece, so telnet commands, subnegotiations
// and escape sequences are split everywhere. Checks: no crash, no leak (the sanitizers); every
// byte the server sends is valid telnet (an IAC is always followed by a command byte, a
// subnegotiation is one of the two requests about the terminal, each sent at most once); after
// a window size the screen is drawn at a size within the largest the server accepts; the viewer
// only ever leaves for a reason the input can give.
#include "MemoryFilm.h"
#include "Server.h"
#include "TelnetParser.h"
#include "Viewer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace tty::server;
using tty::EventLoop;

MemoryFilm& TheFilm() {
    static MemoryFilm film = [] {
        std::vector<MemoryFilm::Frame> frames;
        for (int k = 0; k < 4; ++k) {
            std::vector<std::string> lines;
            for (int r = 0; r < 6; ++r)
                lines.push_back(std::string(12, static_cast<char>('a' + k)) + "\x1b[2J\xff\xe9");
            frames.push_back({lines, std::chrono::milliseconds(1)});
        }
        return MemoryFilm("fuzz \x1b]0;title\x07", std::move(frames));
    }();
    return film;
}

class FuzzHost final : public ViewerHost {
public:
    EventLoop& Loop() override { return m_loop; }
    film::Film& GetFilm() override { return TheFilm(); }
    const tty::CellGrid& Drawing(const DrawnState& state) override { return m_drawing.Drawing(state); }
    const ViewerSettings& Settings() const override { return m_settings; }
    void ViewerClosed(Viewer&, const std::string& reason) override { closedFor = reason; }
    void FrameSent(EventLoop::Clock::duration) override {}

    std::string closedFor;

private:
    EventLoop m_loop;
    ViewerSettings m_settings;
    SharedDrawing m_drawing{TheFilm()};
};

void OneTurn(EventLoop& loop) {
    loop.SetTimer(EventLoop::Clock::now(), [&loop] { loop.Stop(); });
    loop.Run();
}

// Where the check of the server's stream stands: in data, just after IAC, just after IAC and
// a negotiation verb (whose option byte, which may be 255 itself, comes next), or inside a
// subnegotiation, before or just after its IAC.
enum class Stream { data, afterIac, afterVerb, sub, subIac };

struct StreamCheck {
    Stream state = Stream::data;
    std::string sub;  // the subnegotiation being read
    int typeRequests = 0;
    int environmentRequests = 0;
};

// The server's only subnegotiations: SEND the terminal type, SEND COLORTERM.
void CheckSubnegotiation(StreamCheck& check) {
    static const std::string kType("\x18\x01", 2);
    static const std::string kEnvironment("\x27\x01\x00" "COLORTERM\x03" "COLORTERM", 22);
    int& sent = check.sub == kType ? check.typeRequests : check.environmentRequests;
    if ((check.sub != kType && check.sub != kEnvironment) || ++sent > 1) std::abort();
}

// Reads what the server sent and checks it as a telnet stream: IAC only before a command.
void DrainAndCheck(int fd, StreamCheck& check) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) {
            const auto b = static_cast<std::uint8_t>(buffer[i]);
            switch (check.state) {
                case Stream::afterVerb:
                    check.state = Stream::data;  // the option, whatever its value
                    break;
                case Stream::afterIac:
                    // The server sends doubled 0xFF, option commands and subnegotiations, nothing
                    // else after IAC.
                    if (b == 0xFF) {
                        check.state = Stream::data;
                    } else if (b >= telnet::kWill && b <= telnet::kDont) {
                        check.state = Stream::afterVerb;
                    } else if (b == telnet::kSb) {
                        check.state = Stream::sub;
                        check.sub.clear();
                    } else {
                        std::abort();
                    }
                    break;
                case Stream::sub:
                    if (b == 0xFF) {
                        check.state = Stream::subIac;
                    } else {
                        check.sub.push_back(static_cast<char>(b));
                        if (check.sub.size() > 64) std::abort();
                    }
                    break;
                case Stream::subIac:
                    if (b != telnet::kSe) std::abort();  // nothing the server asks holds a 255
                    CheckSubnegotiation(check);
                    check.state = Stream::data;
                    break;
                case Stream::data:
                    if (b == 0xFF) check.state = Stream::afterIac;
                    break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    FuzzHost host;
    {
        sockaddr_storage address{};
        address.ss_family = AF_INET;
        Viewer viewer(host, fds[0], address, EventLoop::Clock::now());
        viewer.Start();
        StreamCheck streamState;
        for (std::size_t at = 0; at < size && !viewer.Closed(); at += piece) {
            const std::size_t n = std::min(piece, size - at);
            if (send(fds[1], data + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;
            OneTurn(host.Loop());
            DrainAndCheck(fds[1], streamState);
            const WindowSize s = viewer.ScreenSize();
            if (s.columns < 1 || s.columns > kMaxColumns || s.rows < 1 || s.rows > kMaxRows) std::abort();
        }
        OneTurn(host.Loop());
        DrainAndCheck(fds[1], streamState);
        static const char* const kReasons[] = {"quit", "interrupted", "bytes of input", "option negotiations",
                                               "end of the film"};
        if (viewer.Closed()) {
            bool known = false;
            for (const char* r : kReasons) known = known || host.closedFor.find(r) != std::string::npos;
            if (!known) std::abort();
        }
    }
    close(fds[1]);
    return 0;
}
