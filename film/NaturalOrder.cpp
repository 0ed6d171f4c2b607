/*
 * Compares two names run by run. Digit runs are compared by value, first by their length once
 * leading zeros are dropped and then digit by digit, and other bytes are compared as unsigned
 * values. NaturalLess settles ties with plain byte order, so two different names never compare
 * equal.
 */
#include "NaturalOrder.h"

namespace film {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// <0, 0, >0 as a is before, equal to or after b, digit runs by value.
int CompareNatural(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei])) ++ei;
            while (ej < b.size() && IsDigit(b[ej])) ++ej;
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;  // leading zeros do not count
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            const std::string_view da = a.substr(si, ei - si), db = b.substr(sj, ej - sj);
            // A longer run is the larger number, so "10" comes after "9".
            if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db); c != 0) return c;
            i = ei;
            j = ej;
            continue;
        }
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    const bool aDone = i == a.size(), bDone = j == b.size();
    if (aDone && bDone) return 0;
    // A name that is a prefix of the other sorts first.
    return aDone ? -1 : 1;
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
    if (const int c = CompareNatural(a, b); c != 0) return c < 0;
    // "007" and "7" are equal here, so byte order puts "007" first.
    return a < b;
}

}  // namespace film
