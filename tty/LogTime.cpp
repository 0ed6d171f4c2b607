#include "LogTime.h"

#include <ctime>

namespace tty {

std::string IsoUtcTime(std::chrono::system_clock::time_point when) {
    // Rounded down: a line logged at 12:34:56.999 happened in that second.
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(when));
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, n);
}

}  // namespace tty
