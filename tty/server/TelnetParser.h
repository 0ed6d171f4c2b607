// TelnetParser: splits the byte stream a viewer sends into the bytes it typed, option
// negotiations, window sizes and interrupts.
//
// Implemented:  [x] IAC commands (NOP, GA, AYT, IP, ...), IAC IAC as a data byte 0xFF
//               [x] WILL/WONT/DO/DONT with their option, split across any number of reads
//               [x] SB ... IAC SE, with IAC IAC inside unescaped; a payload past kMaxPayload is
//                   dropped rather than stored, and a subnegotiation that never ends just
//                   swallows what follows (the input limit closes such a connection)
//               [x] NAWS (window size), 0 meaning "not known", clamped to kMaxColumns x kMaxRows
//               [x] CR NUL and CR LF read as one CR
// Not provided: [ ] any other subnegotiation (they are parsed and ignored)
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tty::server {

namespace telnet {
inline constexpr std::uint8_t kSe = 240;
inline constexpr std::uint8_t kNop = 241;
inline constexpr std::uint8_t kIp = 244;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kIac = 255;

inline constexpr std::uint8_t kOptEcho = 1;
inline constexpr std::uint8_t kOptSga = 3;
inline constexpr std::uint8_t kOptNaws = 31;
}  // namespace telnet

struct WindowSize {
    int columns = 80;
    int rows = 24;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// What a viewer's screen costs is bounded by these: 9600 cells of 8 bytes, and a frame of at most
// 80 bytes a cell in 256 colours beyond the 64 KiB of its queue, under 1 MiB a viewer.
inline constexpr int kMaxColumns = 160;
inline constexpr int kMaxRows = 60;
inline constexpr WindowSize kDefaultSize{80, 24};

// What the parser found, in the order it found it.
class TelnetEvents {
public:
    virtual ~TelnetEvents() = default;
    virtual void OnData(std::uint8_t byte) = 0;
    // verb is kWill, kWont, kDo or kDont.
    virtual void OnNegotiation(std::uint8_t verb, std::uint8_t option) = 0;
    virtual void OnWindowSize(WindowSize size) = 0;
    virtual void OnInterrupt() = 0;
};

class TelnetParser {
public:
    static constexpr std::size_t kMaxPayload = 64;

    explicit TelnetParser(TelnetEvents& events) : m_events(events) {}
    void Feed(std::span<const std::uint8_t> bytes);

    // The size a NAWS payload asks for, with 0 (not known) taking the default and the rest clamped.
    static WindowSize WindowSizeFrom(unsigned columns, unsigned rows);

private:
    enum class State { Data, AfterCr, Iac, Option, Sub, SubIac };
    void Byte(std::uint8_t c);
    void EndSubnegotiation();

    TelnetEvents& m_events;
    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    std::uint8_t m_payload[kMaxPayload] = {};
    std::size_t m_payloadLength = 0;
    bool m_payloadOverflow = false;
};

}  // namespace tty::server
