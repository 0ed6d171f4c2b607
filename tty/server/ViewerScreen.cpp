#include "ViewerScreen.h"

#include "TelnetOutput.h"

namespace tty::server {

ViewerScreen::ViewerScreen(tty::ColorDepth depth)
    : m_terminal(kDefaultSize.columns, kDefaultSize.rows, depth, kClusterBudget) {
    m_terminal.KeepBottomRows(1);  // the status line under the film never scrolls
}

void ViewerScreen::Resize(WindowSize size) {
    if (size == Size()) return;
    m_terminal.Resize(size.columns, size.rows);
}

void ViewerScreen::Draw(const tty::CellGrid& drawing, std::string& queue) {
    // The changes are gathered in one scratch for every viewer (the server runs on one thread)
    // and appended to the queue at once, so the queue grows to the size it needs, not to the
    // next power of two, and a viewer holds no bytes of a frame beyond its queue.
    static std::string changes;
    changes.clear();
    m_terminal.AppendChanges(drawing, changes);
    AppendTelnetEscaped(queue, changes);
    if (changes.capacity() > 4 * 1024 * 1024) std::string().swap(changes);
}

std::size_t ViewerScreen::Bytes() const {
    return sizeof(*this) +
           static_cast<std::size_t>(m_terminal.Cols()) * static_cast<std::size_t>(m_terminal.Rows()) *
               sizeof(tty::CellGrid::Cell) +
           m_terminal.TableBytes();
}

}  // namespace tty::server
