// ByteSink: where a renderer's bytes go: the local terminal, a test's string, a network viewer.
#pragma once

#include <string>
#include <string_view>

namespace tty {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(std::string_view bytes) = 0;
};

// A sink that keeps everything written, for tests and benchmarks.
class StringSink : public ByteSink {
public:
    void Write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

}  // namespace tty
