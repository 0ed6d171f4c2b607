#include "TelnetOutput.h"

#include <cstddef>

namespace tty::server {

void AppendTelnetEscaped(std::string& out, std::string_view bytes) {
    std::size_t clean = 0;  // start of the run not copied yet
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\xff') {
            out.append(bytes.substr(clean, i + 1 - clean));
            out.push_back('\xff');
            clean = i + 1;
        } else if (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) {
            out.append(bytes.substr(clean, i + 1 - clean));
            out.push_back('\0');
            clean = i + 1;
        }
    }
    out.append(bytes.substr(clean));
}

}  // namespace tty::server
