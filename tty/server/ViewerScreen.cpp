#include "ViewerScreen.h"

#include "TelnetOutput.h"

#include "ByteSink.h"

namespace tty::server {

namespace {
class TelnetQueueSink final : public tty::ByteSink {
public:
    explicit TelnetQueueSink(std::string& queue) : m_queue(queue) {}
    void Write(std::string_view bytes) override { AppendTelnetEscaped(m_queue, bytes); }

private:
    std::string& m_queue;
};
}  // namespace

ViewerScreen::ViewerScreen() : m_screen(kDefaultSize.columns, kDefaultSize.rows, tty::Charset::utf8) {}

void ViewerScreen::resize(WindowSize size) {
    if (size == this->size()) return;
    m_screen.Resize(size.columns, size.rows);
}

void ViewerScreen::draw(const tty::Screen& drawing, std::string& queue) {
    m_screen.CopyCellsFrom(drawing);
    TelnetQueueSink sink(queue);
    m_screen.Flush(sink);
}

}  // namespace tty::server
