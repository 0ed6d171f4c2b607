// AddressBook: how many viewers each address has, for the per-address limit. An IPv4-mapped
// IPv6 address (::ffff:a.b.c.d, what a dual-stack socket reports) counts as its IPv4 address;
// an IPv6 address counts by its /64, since one host is usually given a whole /64.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace tty::server {

struct AddressKey {
    // 4 bytes of IPv4, or 8 bytes of an IPv6 prefix, after a family byte.
    std::array<std::uint8_t, 9> bytes{};
    friend auto operator<=>(const AddressKey&, const AddressKey&) = default;
};

AddressKey AddressKeyOf(const sockaddr_storage& address);
// The numeric text of an address, IPv4-mapped ones as IPv4, for the log.
std::string AddressText(const sockaddr_storage& address);

class AddressBook {
public:
    explicit AddressBook(int perAddress) : m_perAddress(perAddress) {}

    // Counts one more viewer from `key`; false (and nothing counted) when that one is over the limit.
    bool Admit(const AddressKey& key);
    void Release(const AddressKey& key);
    std::size_t Addresses() const { return m_counts.size(); }

private:
    int m_perAddress;
    std::map<AddressKey, int> m_counts;
};

}  // namespace tty::server
