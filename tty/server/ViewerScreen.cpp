#include "ViewerScreen.h"

#include "ByteSink.h"

namespace zentrope::server {

namespace {
class AppendSink final : public tty::ByteSink {
public:
    explicit AppendSink(std::string& out) : m_out(out) {}
    void Write(std::string_view bytes) override { m_out.append(bytes); }

private:
    std::string& m_out;
};
}  // namespace

ViewerScreen::ViewerScreen() : m_screen(kDefaultSize.columns, kDefaultSize.rows, tty::Charset::utf8) {}

void ViewerScreen::resize(WindowSize size) {
    if (size == this->size()) return;
    m_screen.Resize(size.columns, size.rows);
}

void ViewerScreen::draw(const std::vector<std::u32string>& frame, const tty::StatusInfo& status,
                        std::string& out) {
    m_view.SetFrame(frame);
    m_view.Draw(m_screen, status, false);
    // The lines are the server's, shared by every viewer: the view keeps only the box it learnt.
    m_view.SetFrame({});
    AppendSink sink(out);
    m_screen.Flush(sink);
}

}  // namespace zentrope::server
