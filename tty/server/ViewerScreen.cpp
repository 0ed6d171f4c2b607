#include "ViewerScreen.h"

#include "TelnetOutput.h"

namespace zentrope::server {

ViewerScreen::ViewerScreen(tty::ColorDepth depth)
    : m_terminal(kDefaultSize.columns, kDefaultSize.rows, depth) {}

void ViewerScreen::Resize(WindowSize size) {
    if (size == Size()) return;
    m_terminal.Resize(size.columns, size.rows);
}

void ViewerScreen::Draw(const tty::CellGrid& drawing, std::string& queue) {
    // Written straight into the queue, so a viewer holds no bytes of a frame beyond it. The
    // renderer writes neither IAC nor a lone CR; should one ever come, that part is escaped.
    const std::size_t start = queue.size();
    m_terminal.AppendChanges(drawing, queue);
    if (queue.find_first_of("\xff\r", start) != std::string::npos) {
        const std::string raw = queue.substr(start);
        queue.resize(start);
        appendTelnetEscaped(queue, raw);
    }
}

std::size_t ViewerScreen::Bytes() const {
    return sizeof(*this) +
           static_cast<std::size_t>(m_terminal.Cols()) * static_cast<std::size_t>(m_terminal.Rows()) *
               sizeof(tty::CellGrid::Cell) +
           m_terminal.TableBytes();
}

}  // namespace zentrope::server
