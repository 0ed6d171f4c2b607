// LogTime: the time of day that opens a log line, so that lines from a long-running server can
// be matched with what happened elsewhere.
#pragma once

#include <chrono>
#include <string>

namespace tty {

// ISO 8601 in UTC, to the second: "2026-12-17T12:34:56Z".
std::string IsoUtcTime(std::chrono::system_clock::time_point when);

}  // namespace tty
