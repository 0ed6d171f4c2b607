// TelnetOutput: what the server writes, made safe for the telnet stream. A 0xFF byte would
// start a command, so it is doubled; a CR not followed by LF is sent as CR NUL, as the network
// virtual terminal requires.
#pragma once

#include <string>
#include <string_view>

namespace tty::server {

void AppendTelnetEscaped(std::string& out, std::string_view bytes);

}  // namespace tty::server
