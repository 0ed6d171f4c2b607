/*
 * Turns socket addresses into keys for counting viewers and into text for the log, and keeps a
 * count per key against the per-address limit. AddressKeyOf gives an IPv4-mapped IPv6 address the
 * same key as the plain IPv4 address, and keeps only the first 8 bytes of any other IPv6 address.
 * Admit and Release raise and lower a key's count, and a key leaves the map as soon as it would
 * hold zero, so Addresses counts only keys with a viewer.
 */
#include "AddressBook.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace tty::server {

namespace {
bool IsMappedV4(const in6_addr& a) {
    // The first 12 bytes of a mapped address; its IPv4 address is in bytes 12 to 15.
    static constexpr std::uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(a.s6_addr, kPrefix, sizeof kPrefix) == 0;
}
}  // namespace

AddressKey AddressKeyOf(const sockaddr_storage& address) {
    // An address of neither family returns this value-initialised key unchanged, so all such
    // addresses share one count.
    AddressKey key;
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        // The family byte keeps an IPv4 key apart from an IPv6 key whose prefix starts with the
        // same bytes.
        key.bytes[0] = 4;
        std::memcpy(&key.bytes[1], &v4.sin_addr, 4);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (IsMappedV4(v6.sin6_addr)) {
            key.bytes[0] = 4;
            // Same family byte and bytes as a plain IPv4 socket gives, so one client counts once
            // on either kind of socket.
            std::memcpy(&key.bytes[1], &v6.sin6_addr.s6_addr[12], 4);
        } else {
            key.bytes[0] = 6;
            // Eight bytes are the /64 prefix; the rest of the interface address is left out of the
            // key.
            std::memcpy(&key.bytes[1], v6.sin6_addr.s6_addr, 8);
        }
    }
    return key;
}

std::string AddressText(const sockaddr_storage& address) {
    // The "?" is what is returned for an address of neither family.
    char text[INET6_ADDRSTRLEN] = "?";
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
    }
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (IsMappedV4(v6.sin6_addr)) {
            inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
            return std::string(text) + ":" + std::to_string(ntohs(v6.sin6_port));
        }
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        // Appended piece by piece: GCC 12 at -O3 sees a false overlap in "[" + std::string.
        std::string out = "[";
        out += text;
        out += "]:";
        out += std::to_string(ntohs(v6.sin6_port));
        return out;
    }
    return text;
}

bool AddressBook::Admit(const AddressKey& key) {
    // operator[] inserts a zero count for a new key; a refusal erases it again so that refused
    // keys leave no entry. With a limit of 4, a count of 3 becomes 4 and is admitted, and a count
    // of 4 is refused and stays 4.
    int& count = m_counts[key];
    if (count >= m_perAddress) {
        if (count == 0) m_counts.erase(key);
        return false;
    }
    ++count;
    return true;
}

void AddressBook::Release(const AddressKey& key) {
    auto it = m_counts.find(key);
    // Releasing a key that has no entry changes nothing.
    if (it == m_counts.end()) return;
    if (--it->second <= 0) m_counts.erase(it);
}

}  // namespace tty::server
