#include "TelnetOutput.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace tty::server {

namespace {
// The first of IAC or CR in [from, end), or end. memchr scans fast, and both bytes are rare in
// what the screen writes.
const char* NextSpecial(const char* from, const char* end) {
    const auto size = static_cast<std::size_t>(end - from);
    const auto* iac = static_cast<const char*>(std::memchr(from, 0xff, size));
    const auto* cr = static_cast<const char*>(std::memchr(from, '\r', size));
    return std::min(iac ? iac : end, cr ? cr : end);
}
}  // namespace

void AppendTelnetEscaped(std::string& out, std::string_view bytes) {
    if (bytes.empty()) return;
    const char* clean = bytes.data();  // start of the run not copied yet
    const char* const end = bytes.data() + bytes.size();
    for (const char* at = NextSpecial(clean, end); at != end; at = NextSpecial(at + 1, end)) {
        if (*at == '\xff') {
            out.append(clean, at + 1);
            out.push_back('\xff');
            clean = at + 1;
        } else if (at + 1 == end || at[1] != '\n') {  // a CR alone goes as CR NUL
            out.append(clean, at + 1);
            out.push_back('\0');
            clean = at + 1;
        }
    }
    out.append(clean, end);
}

}  // namespace tty::server
