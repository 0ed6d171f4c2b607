// TelnetParser: splits the byte stream a viewer sends into the bytes it typed, option
// negotiations, window sizes, what its terminal says it is, and interrupts.
//
// Implemented:  [x] IAC commands (NOP, GA, AYT, IP, ...), IAC IAC as a data byte 0xFF
//               [x] WILL/WONT/DO/DONT with their option, split across any number of reads
//               [x] SB ... IAC SE, with IAC IAC inside unescaped; a payload past kMaxPayload is
//                   dropped rather than stored, and a subnegotiation that never ends just
//                   swallows what follows (the input limit closes such a connection)
//               [x] NAWS (window size), 0 meaning "not known", clamped to kMaxColumns x kMaxRows
//               [x] TERMINAL-TYPE IS (RFC 1091): the name, when it fits the payload
//               [x] NEW-ENVIRON IS and INFO (RFC 1572): each VAR or USERVAR with its VALUE (or
//                   none: not defined), ESC unescaped; read as it comes, so an answer of any
//                   length holds one name and one value, and a name or value longer than
//                   kMaxEnvironmentText drops that variable only
//               [x] CR NUL and CR LF read as one CR
// Not provided: [ ] any other subnegotiation (they are parsed and ignored)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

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
inline constexpr std::uint8_t kOptTerminalType = 24;
inline constexpr std::uint8_t kOptNaws = 31;
inline constexpr std::uint8_t kOptNewEnviron = 39;

// The first byte of a TERMINAL-TYPE or NEW-ENVIRON subnegotiation.
inline constexpr std::uint8_t kIs = 0;
inline constexpr std::uint8_t kSend = 1;
inline constexpr std::uint8_t kInfo = 2;
// NEW-ENVIRON's marks inside a list of variables.
inline constexpr std::uint8_t kEnvVar = 0;
inline constexpr std::uint8_t kEnvValue = 1;
inline constexpr std::uint8_t kEnvEsc = 2;
inline constexpr std::uint8_t kEnvUserVar = 3;
}  // namespace telnet

// A NEW-ENVIRON variable is one of the well-known ones (VAR) or one of the user's (USERVAR).
enum class EnvironmentKind : std::uint8_t { var, userVar };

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
    // The client's TERMINAL-TYPE IS: the name as sent.
    virtual void OnTerminalType(std::string_view name) = 0;
    // One variable of the client's NEW-ENVIRON IS or INFO; no value: the client has it undefined.
    virtual void OnEnvironment(EnvironmentKind kind, std::string_view name,
                               std::optional<std::string_view> value) = 0;
    virtual void OnInterrupt() = 0;
};

class TelnetParser {
public:
    static constexpr std::size_t kMaxPayload = 64;
    // The longest NEW-ENVIRON name or value kept, in bytes.
    static constexpr std::size_t kMaxEnvironmentText = 64;

    explicit TelnetParser(TelnetEvents& events) : m_events(events) {}
    void Feed(std::span<const std::uint8_t> bytes);

    // The size a NAWS payload asks for, with 0 (not known) taking the default and the rest clamped.
    static WindowSize WindowSizeFrom(unsigned columns, unsigned rows);

private:
    enum class State { Data, AfterCr, Iac, Option, Sub, SubIac };
    // Where a NEW-ENVIRON list stands: before its first variable, in a name, in a value.
    enum class EnvironmentPart { none, name, value };
    struct Text {
        char bytes[kMaxEnvironmentText] = {};
        std::size_t length = 0;
        std::string_view View() const { return {bytes, length}; }
    };

    void Byte(std::uint8_t c);
    // A byte of a subnegotiation's payload, IAC IAC already one 0xFF.
    void SubByte(std::uint8_t c);
    void EndSubnegotiation();
    bool InEnvironmentList() const;
    void EnvironmentByte(std::uint8_t c);
    // The variable read so far is complete: it is reported, unless it did not fit or was malformed.
    void EndVariable();

    TelnetEvents& m_events;
    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    std::uint8_t m_payload[kMaxPayload] = {};
    std::size_t m_payloadLength = 0;
    bool m_payloadOverflow = false;
    // The NEW-ENVIRON variable being read.
    EnvironmentPart m_part = EnvironmentPart::none;
    EnvironmentKind m_kind = EnvironmentKind::var;
    bool m_escaped = false;
    bool m_hasValue = false;
    bool m_variableBad = false;
    Text m_name;
    Text m_value;
};

}  // namespace tty::server
