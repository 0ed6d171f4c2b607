// The environment for a terminal a test starts (tmux): this process's own, with its locale set
// to C.UTF-8 whatever the caller's is. Where LANG is unset (a container, a cron job) the programs
// in the terminal would take the C locale and draw ASCII stand-ins, and a test would check the
// caller's settings instead of the program.
#pragma once

#include <string>
#include <vector>

class Utf8Environment {
public:
    Utf8Environment();
    Utf8Environment(const Utf8Environment&) = delete;
    Utf8Environment& operator=(const Utf8Environment&) = delete;

    // NAME=VALUE strings ending in a null pointer, for execve and posix_spawn; valid while this
    // object lives.
    char* const* Get() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_variables;
    std::vector<char*> m_pointers;
};
