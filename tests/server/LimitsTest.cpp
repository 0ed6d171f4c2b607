// The input limits and the per-address accounting, as tables.
#include "AddressBook.h"
#include "InputLimits.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace tty::server {
namespace {

using Clock = InputLimits::Clock;
using std::chrono::milliseconds;

// Every row gets its own InputLimits built with 4096 bytes and 100 negotiations, so the byte
// counts in the table are measured against 4096 bytes a second. A step's time is its offset in
// milliseconds from t0.
TEST(InputLimits, BytesPerSecond) {
    // One call to TakeBytes: how long after t0 it happens, how many bytes it takes, and whether it
    // must be allowed.
    struct Step {
        int atMs;
        std::size_t bytes;
        bool allowed;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"4096 at once is allowed", {{0, 4096, true}}},
        {"4097 at once is not", {{0, 4097, false}}},
        {"4096, then one more at once is not", {{0, 4096, true}, {0, 1, false}}},
        {"2048 twice within a second, then one more is not",
         {{0, 2048, true}, {500, 2048, true}, {900, 1, false}}},
        {"4096, then 4096 1.1 s later", {{0, 4096, true}, {1100, 4096, true}}},
        {"4000 every 1.1 s for 10 s",
         [] {
             std::vector<Step> v;
             for (int i = 0; i < 10; ++i) v.push_back({i * 1100, 4000, true});
             return v;
         }()},
        {"a quiet minute saves nothing", {{0, 10, true}, {60000, 4096, true}, {60000, 1, false}}},
    };
    // A default time point is the clock's epoch; only the offsets from it matter to the limits.
    const Clock::time_point t0{};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Built fresh for each row so bytes taken in one row never count against the next.
        InputLimits limits({4096, 100}, t0);
        for (const Step& step : r.steps) {
            EXPECT_EQ(limits.TakeBytes(step.bytes, t0 + milliseconds(step.atMs)), step.allowed)
                << "at " << step.atMs << " ms";
        }
    }
}

// A steady stream just above the rate is closed within two seconds; one just below never is.
TEST(InputLimits, SteadyStreams) {
    struct Row {
        std::size_t bytesEvery20Ms;
        bool closed;
    };
    // At 50 calls a second, 100 bytes is 5000 B/s and 83 is 4150 B/s, both over 4096. 80 is 4000
    // B/s and 10 is 500 B/s, both under.
    const Row rows[] = {{100, true}, {83, true}, {80, false}, {10, false}};
    const Clock::time_point t0{};
    for (const Row& r : rows) {
        InputLimits limits({4096, 100}, t0);
        bool open = true;
        int step = 1;
        const int steps = r.closed ? 100 : 500;  // 2 s, or 10 s
        // The loop stops at the first refused call, and step is then one past it; the failure
        // message prints that value.
        for (; step <= steps && open; ++step)
            open = limits.TakeBytes(r.bytesEvery20Ms, t0 + milliseconds(step * 20));
        EXPECT_EQ(!open, r.closed) << r.bytesEvery20Ms << " bytes every 20 ms, " << step << " steps";
    }
}

TEST(InputLimits, Negotiations) {
    InputLimits limits({4096, 100}, Clock::time_point{});
    // ASSERT stops at the first refusal and prints its index, so exactly 100 allowed calls are
    // proven before the 101st is expected to fail.
    for (int i = 1; i <= 100; ++i) ASSERT_TRUE(limits.TakeNegotiation()) << i;
    EXPECT_FALSE(limits.TakeNegotiation());
}

// Parses numeric text as IPv4 first and as IPv6 otherwise, into zeroed storage with port 0; text
// that is neither fails the test through the EXPECT.
sockaddr_storage AddressOf(const char* text) {
    sockaddr_storage s{};
    if (inet_pton(AF_INET, text, &reinterpret_cast<sockaddr_in&>(s).sin_addr) == 1) {
        s.ss_family = AF_INET;
    } else {
        EXPECT_EQ(inet_pton(AF_INET6, text, &reinterpret_cast<sockaddr_in6&>(s).sin6_addr), 1) << text;
        s.ss_family = AF_INET6;
    }
    return s;
}

// The table expects an IPv4 address and its ::ffff: mapped form to give one key. IPv6 addresses
// share a key when their first 64 bits match, e.g. 2001:db8:1:2::1 and
// 2001:db8:1:2:ffff:ffff:ffff:ffff.
TEST(AddressBook, WhatCountsAsOneAddress) {
    struct Row {
        const char* a;
        const char* b;
        bool same;
    };
    const Row rows[] = {
        {"192.0.2.1", "192.0.2.1", true},
        {"192.0.2.1", "192.0.2.2", false},
        {"192.0.2.1", "::ffff:192.0.2.1", true},
        {"::ffff:192.0.2.1", "::ffff:192.0.2.2", false},
        {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
        {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
        {"::1", "::2", true},  // both in ::/64
        {"::ffff:192.0.2.1", "::ffff:192.0.2.1", true},
        {"::192.0.2.1", "192.0.2.1", false},  // the old IPv4-compatible form is plain IPv6
    };
    // Only whether the two keys compare equal is checked, never what they hold.
    for (const Row& r : rows) {
        EXPECT_EQ(AddressKeyOf(AddressOf(r.a)) == AddressKeyOf(AddressOf(r.b)), r.same)
            << r.a << " vs " << r.b;
    }
}

// With a limit of 2, a and mapped count as one address, so a third admit of a fails while b is
// admitted on its own. One release of a then frees a place that mapped takes again.
TEST(AddressBook, AdmitsUpToTheLimitPerAddress) {
    AddressBook book(2);
    const AddressKey a = AddressKeyOf(AddressOf("192.0.2.1"));
    const AddressKey mapped = AddressKeyOf(AddressOf("::ffff:192.0.2.1"));
    const AddressKey b = AddressKeyOf(AddressOf("2001:db8::1"));
    EXPECT_TRUE(book.Admit(a));
    EXPECT_TRUE(book.Admit(mapped));
    EXPECT_FALSE(book.Admit(a));
    EXPECT_TRUE(book.Admit(b));
    book.Release(a);
    EXPECT_TRUE(book.Admit(mapped));
    // These two releases bring the shared address to zero and the next brings b to zero, so the
    // book must end with no address at all.
    book.Release(a);
    book.Release(a);
    book.Release(b);
    EXPECT_EQ(book.Addresses(), 0u) << "an address with nobody left is forgotten";
    // A limit of 0 refuses even the first connection and leaves no entry behind.
    AddressBook none(0);
    EXPECT_FALSE(none.Admit(a));
    EXPECT_EQ(none.Addresses(), 0u);
}

// Ports are set through htons because sockaddr ports are in network byte order. The mapped address
// is expected to print as plain IPv4 and the IPv6 one in brackets before its port.
TEST(AddressBook, AddressTextForTheLog) {
    sockaddr_storage mapped = AddressOf("::ffff:192.0.2.7");
    reinterpret_cast<sockaddr_in6&>(mapped).sin6_port = htons(23);
    EXPECT_EQ(AddressText(mapped), "192.0.2.7:23");
    sockaddr_storage v6 = AddressOf("2001:db8::5");
    reinterpret_cast<sockaddr_in6&>(v6).sin6_port = htons(8023);
    EXPECT_EQ(AddressText(v6), "[2001:db8::5]:8023");
}

}  // namespace
}  // namespace tty::server
