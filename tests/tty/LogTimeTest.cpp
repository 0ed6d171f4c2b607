// The time of day that opens each of the server's log lines: ISO 8601, UTC, to the second.
#include "LogTime.h"

#include <gtest/gtest.h>

namespace {

TEST(LogTime, IsoUtcToTheSecond) {
    using std::chrono::seconds;
    using std::chrono::system_clock;
    const std::pair<system_clock::time_point, const char*> rows[] = {
        {system_clock::time_point(seconds(0)), "1970-01-01T00:00:00Z"},
        {system_clock::time_point(seconds(951782400)), "2000-02-29T00:00:00Z"},
        {system_clock::time_point(seconds(1797510896)) + std::chrono::milliseconds(999),
         "2026-12-17T12:34:56Z"},
        {system_clock::time_point(seconds(4102444799)), "2099-12-31T23:59:59Z"},
    };
    for (const auto& [when, text] : rows) EXPECT_EQ(tty::IsoUtcTime(when), text);
}

}  // namespace
