#include "Utf8Environment.h"

#include <string_view>

extern char** environ;

namespace {

// LANG, LANGUAGE and every LC_ variable. LC_ALL alone would win; the others go too, so that
// nothing of the caller's locale reaches the terminal at all.
bool IsLocaleVariable(std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    return name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_");
}

}  // namespace

Utf8Environment::Utf8Environment() {
    for (char** entry = environ; *entry; ++entry) {
        if (!IsLocaleVariable(*entry)) m_variables.emplace_back(*entry);
    }
    // C.UTF-8 is built into the C library of Debian 12 and of most systems since: no locale
    // package is needed for it.
    m_variables.emplace_back("LANG=C.UTF-8");
    m_variables.emplace_back("LC_ALL=C.UTF-8");
    for (std::string& variable : m_variables) m_pointers.push_back(variable.data());
    m_pointers.push_back(nullptr);
}
