#include "FrameDisplay.h"

#include "FrameEditor.h"
#include "FrameText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Keys that belong to the dialog or to nobody: they never bring the edit in.
bool isDialogKey(const QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Menu:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return true;
        default:
            return event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F35;
    }
}

bool isInputEvent(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
    }
}

// A line is never drawn past this many characters: enough for any box, bounded for any file.
constexpr qsizetype kLayoutPrefixPerColumn = 4;

}  // namespace

FrameDisplay::FrameDisplay(QWidget* parent) : QFrame(parent) {
    // Made here, not in the initialiser list: the new child sends ChildAdded to event(), which
    // reads m_forwarding, and that is set only once every member has been initialised.
    m_editor = new FrameEditor(this);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);
    setBackgroundRole(QPalette::Base);
    m_editor->hide();
    m_lines = QStringList{QString()};
}

FrameDisplay::~FrameDisplay() = default;

// --- the frame ----------------------------------------------------------------------------------

void FrameDisplay::setFrameText(std::string_view bytes) {
    QStringList lines = FrameText::splitLines(bytes);
    swapOut();
    m_editorSynced = false;
    if (!storeIsCurrent()) {
        m_lines = std::move(lines);
        rebuild();
        update();
    } else {
        const int rows =
            static_cast<int>(std::min<qsizetype>(visibleRows(), std::max(lines.size(), m_lines.size())));
        std::swap(m_lines, lines);  // lines: what was shown
        for (int row = 0; row < rows; ++row) {
            const bool had = row < lines.size(), has = row < m_lines.size();
            if (had == has && (!has || lines[row] == m_lines[row])) continue;
            // Only as far right as either line drew: past that both are blank.
            const int before = m_rowInk[static_cast<std::size_t>(row)];
            renderRow(row);
            const int right = std::max(before, m_rowInk[static_cast<std::size_t>(row)]);
            if (right == 0) continue;
            QRect damage = lineRect(row);
            damage.setWidth(
                std::min(damage.width(), static_cast<int>(std::ceil(right / devicePixelRatioF()))));
            update(damage);
        }
    }
    emit frameReplaced();
}

QByteArray FrameDisplay::frameText() const {
    if (m_editorSynced) return m_editor->frameText();
    return m_lines.join(QStringLiteral("\r\n")).toUtf8();
}

QString FrameDisplay::toPlainText() const {
    if (m_editorSynced) return m_editor->toPlainText();
    return m_lines.join(u'\n');
}

bool FrameDisplay::isReadOnly() const {
    return m_editor->isReadOnly();
}

void FrameDisplay::setReadOnly(bool readOnly) {
    m_editor->setReadOnly(readOnly);
}

QSize FrameDisplay::visibleCells() const {
    const QFontMetricsF metrics(font());
    const qreal margin = 2 * FrameEditor::kDocumentMargin;
    const QRect area = contentsRect();
    return {static_cast<int>((area.width() - margin) / metrics.horizontalAdvance(u'M')),
            static_cast<int>((area.height() - margin) / metrics.lineSpacing())};
}

FrameEditor* FrameDisplay::editor() const {
    if (!m_editorSynced) {
        m_editor->setLines(m_lines);
        m_editorSynced = true;
    }
    return m_editor;
}

QTextDocument* FrameDisplay::document() const {
    return editor()->document();
}

QTextCursor FrameDisplay::textCursor() const {
    return editor()->textCursor();
}

QScrollBar* FrameDisplay::horizontalScrollBar() const {
    return editor()->horizontalScrollBar();
}

QScrollBar* FrameDisplay::verticalScrollBar() const {
    return editor()->verticalScrollBar();
}

// --- swapping the edit in and out -----------------------------------------------------------------

void FrameDisplay::swapIn() {
    if (!m_editing) {
        editor();  // filled with the current frame
        m_editor->setGeometry(rect());
        m_editor->show();
        m_editor->raise();
        m_editing = true;
        update(caretRect());
    }
    if (hasFocus() && !m_editorFocused) tellEditorFocus(true, Qt::OtherFocusReason);
}

void FrameDisplay::swapOut() {
    if (!m_editing) return;
    if (m_editorFocused) tellEditorFocus(false, Qt::OtherFocusReason);
    m_editor->hide();
    m_editing = false;
    m_mouseToEditor = false;
    update(caretRect());
}

void FrameDisplay::tellEditorFocus(bool in, Qt::FocusReason reason) {
    // The edit never holds the focus itself (hiding it would move the focus on); it is told,
    // so that it shows and blinks its caret and draws its selection as focused.
    QFocusEvent focus(in ? QEvent::FocusIn : QEvent::FocusOut, reason);
    QCoreApplication::sendEvent(m_editor, &focus);
    m_editorFocused = in;
}

void FrameDisplay::forward(QWidget* target, QEvent* event) {
    // What the edit leaves unhandled comes back up through us to the dialog; let it pass.
    m_forwarding = true;
    QCoreApplication::sendEvent(target, event);
    m_forwarding = false;
    event->accept();
}

void FrameDisplay::forwardMouse(QMouseEvent* event) {
    QWidget* viewport = m_editor->viewport();
    QMouseEvent copy(event->type(), viewport->mapFrom(this, event->position().toPoint()),
                     event->scenePosition(), event->globalPosition(), event->button(), event->buttons(),
                     event->modifiers());
    forward(viewport, &copy);
}

bool FrameDisplay::event(QEvent* event) {
    if (m_forwarding && isInputEvent(event->type())) {
        event->ignore();
        return false;
    }
    return QFrame::event(event);
}

void FrameDisplay::keyPressEvent(QKeyEvent* event) {
    if (isDialogKey(event)) {
        event->ignore();
        return;
    }
    swapIn();
    forward(m_editor, event);
}

void FrameDisplay::keyReleaseEvent(QKeyEvent* event) {
    if (!m_editing) {
        event->ignore();
        return;
    }
    forward(m_editor, event);
}

void FrameDisplay::mousePressEvent(QMouseEvent* event) {
    swapIn();
    m_mouseToEditor = true;
    forwardMouse(event);
}

void FrameDisplay::mouseMoveEvent(QMouseEvent* event) {
    if (!m_editing || !m_mouseToEditor) {
        event->ignore();
        return;
    }
    forwardMouse(event);
}

void FrameDisplay::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_editing || !m_mouseToEditor) {
        event->ignore();
        return;
    }
    m_mouseToEditor = false;
    forwardMouse(event);
}

void FrameDisplay::mouseDoubleClickEvent(QMouseEvent* event) {
    swapIn();
    m_mouseToEditor = true;
    forwardMouse(event);
}

void FrameDisplay::contextMenuEvent(QContextMenuEvent* event) {
    // The edit's own menu, as a right-click or the Menu key in the edit would show.
    swapIn();
    if (event->reason() == QContextMenuEvent::Mouse) {
        QWidget* viewport = m_editor->viewport();
        QContextMenuEvent copy(event->reason(), viewport->mapFrom(this, event->pos()), event->globalPos(),
                               event->modifiers());
        forward(viewport, &copy);
    } else {
        QContextMenuEvent copy(event->reason(), event->pos(), event->globalPos(), event->modifiers());
        forward(m_editor, &copy);
    }
}

void FrameDisplay::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    switch (event->reason()) {
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
        case Qt::MenuBarFocusReason:
            // The window came back: the box is as it was left.
            if (m_editing) tellEditorFocus(true, event->reason());
            break;
        default:
            swapIn();  // focus given for editing: Tab, a click, a mnemonic, the program
    }
    update(caretRect());
}

void FrameDisplay::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    if (m_editorFocused) tellEditorFocus(false, event->reason());
    update(caretRect());
}

void FrameDisplay::inputMethodEvent(QInputMethodEvent* event) {
    swapIn();
    forward(m_editor, event);
}

QVariant FrameDisplay::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (m_editing) return m_editor->inputMethodQuery(query);
    return QFrame::inputMethodQuery(query);
}

// --- drawing ---------------------------------------------------------------------------------------

void FrameDisplay::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    m_editor->setGeometry(rect());
    rebuild();
}

void FrameDisplay::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::EnabledChange:
            rebuild();
            update();
            break;
        default:
            break;
    }
}

bool FrameDisplay::storeIsCurrent() const {
    const QSize size = contentsRect().size() * devicePixelRatioF();
    return !m_store.isNull() && m_store.size() == size.expandedTo(QSize(1, 1)) && m_atlas.font() == font() &&
           m_atlas.devicePixelRatio() == devicePixelRatioF();
}

void FrameDisplay::rebuild() {
    const qreal dpr = devicePixelRatioF();
    m_atlas.reset(font(), palette().color(QPalette::Text), palette().color(QPalette::Base), dpr);
    const QSize size = (contentsRect().size() * dpr).expandedTo(QSize(1, 1));
    m_store = QImage(size, QImage::Format_RGB32);
    m_baseRgb = palette().color(QPalette::Base).rgb();
    m_store.fill(m_baseRgb);
    const int margin = static_cast<int>(std::lround(FrameEditor::kDocumentMargin * dpr));
    m_originPx = QPoint(margin, margin);
    // Where each visible column starts, and one more for the right edge of the last.
    m_columnX.clear();
    m_columnPhase.clear();
    for (qsizetype col = 0;; ++col) {
        int phase = 0;
        const int x = margin + m_atlas.columnPx(col, &phase);
        m_columnX.push_back(std::min(x, size.width()));
        m_columnPhase.push_back(phase);
        if (x >= size.width()) break;
    }
    const int rows = static_cast<int>(std::min<qsizetype>(visibleRows(), m_lines.size()));
    m_rowInk.assign(static_cast<std::size_t>(visibleRows()), 0);
    for (int row = 0; row < rows; ++row) renderRow(row);
}

int FrameDisplay::visibleRows() const {
    const int height = m_store.height() - m_originPx.y();
    return height <= 0 ? 0 : (height + m_atlas.lineHeightPx() - 1) / m_atlas.lineHeightPx();
}

QRect FrameDisplay::lineRect(int row) const {
    const QRect area = contentsRect();
    const qreal dpr = devicePixelRatioF();
    const int top = static_cast<int>(std::floor((m_originPx.y() + row * m_atlas.lineHeightPx()) / dpr));
    const int bottom =
        static_cast<int>(std::ceil((m_originPx.y() + (row + 1) * m_atlas.lineHeightPx()) / dpr));
    return QRect(area.left(), area.top() + top, area.width(), bottom - top) & area;
}

QRect FrameDisplay::caretRect() const {
    const QRect line = lineRect(0);
    return QRect(line.left() + static_cast<int>(FrameEditor::kDocumentMargin), line.top(), 1, line.height());
}

void FrameDisplay::fillBand(int top, int height, int left, int right) {
    if (left >= right) return;
    const qsizetype stride = m_store.bytesPerLine();
    uchar* band = m_store.bits() + top * stride;
    for (int y = 0; y < height; ++y) {
        auto* px = reinterpret_cast<QRgb*>(band + y * stride);
        std::fill(px + left, px + right, m_baseRgb);
    }
}

void FrameDisplay::renderRow(int row) {
    const int top = m_originPx.y() + row * m_atlas.lineHeightPx();
    if (top >= m_store.height()) return;
    const int height = std::min(m_atlas.lineHeightPx(), m_store.height() - top);
    int& ink = m_rowInk[static_cast<std::size_t>(row)];
    if (row < m_lines.size() && renderFromAtlas(m_lines[row], top, height, &ink)) return;
    fillBand(top, height, 0, m_store.width());
    ink = 0;
    if (row < m_lines.size()) {
        renderWithLayout(m_lines[row], top, height);
        ink = m_store.width();
    }
}

bool FrameDisplay::renderFromAtlas(const QString& line, int top, int height, int* ink) {
    // Each pixel of the band is written once: glyphs are copied whole (their images are
    // padded with the base colour), and what no glyph covers is filled.
    const int width = m_store.width();
    const qsizetype stride = m_store.bytesPerLine();
    uchar* band = m_store.bits() + top * stride;
    const qsizetype lastColumn = static_cast<qsizetype>(m_columnX.size()) - 1;
    int filled = 0;  // the band is right up to here
    qsizetype col = 0;
    for (const QChar ch : line) {
        if (col >= lastColumn) break;
        if (ch == u'\t') {
            col = (col / FrameEditor::kTabColumns + 1) * FrameEditor::kTabColumns;
            continue;
        }
        const QImage* glyph = m_atlas.cellGlyph(ch, m_columnPhase[static_cast<std::size_t>(col)]);
        if (!glyph) return false;
        const int x = m_columnX[static_cast<std::size_t>(col)];
        ++col;
        if (ch == u' ') continue;  // filled with the gap before the next glyph
        fillBand(top, height, filled, x);
        const uchar* src = glyph->constBits();
        const qsizetype srcStride = glyph->bytesPerLine();
        uchar* dst = band + static_cast<qsizetype>(x) * 4;
        if (glyph->width() == GlyphAtlas::kFastWidthPx && x + GlyphAtlas::kFastWidthPx <= width) {
            // A copy of known size, which the compiler turns into a few vector moves.
            for (int y = 0; y < height; ++y) {
                std::memcpy(dst + y * stride, src + y * srcStride, GlyphAtlas::kFastWidthPx * 4);
            }
        } else {
            const std::size_t bytes = static_cast<std::size_t>(std::min(glyph->width(), width - x)) * 4;
            for (int y = 0; y < height; ++y) std::memcpy(dst + y * stride, src + y * srcStride, bytes);
        }
        filled = std::min(width, x + glyph->width());
        // The glyph's padding reaches into the next cell; its own glyph or fill comes next.
        filled = std::min(filled, m_columnX[static_cast<std::size_t>(col)]);
    }
    *ink = filled;
    fillBand(top, height, filled, width);
    return true;
}

void FrameDisplay::renderWithLayout(const QString& line, int top, int height) {
    // As the edit draws it: one text layout line, leading included, the same tab stops. Only a
    // prefix can reach the right edge, so a huge line costs no more than a short one.
    const qreal dpr = m_atlas.devicePixelRatio();
    const qsizetype columns = static_cast<qsizetype>(m_store.width() / (m_atlas.advance() * dpr)) + 2;
    QTextLayout layout(line.left(columns * kLayoutPrefixPerColumn), m_atlas.font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(FrameEditor::kTabColumns * m_atlas.advance());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    if (textLine.isValid()) textLine.setLeadingIncluded(true);
    layout.endLayout();

    m_store.setDevicePixelRatio(dpr);
    {
        QPainter painter(&m_store);
        const QRectF band(0, top / dpr, m_store.width() / dpr, height / dpr);
        painter.setClipRect(band);
        painter.setPen(palette().color(QPalette::Text));
        layout.draw(&painter, QPointF(m_originPx.x() / dpr, top / dpr));
    }
    m_store.setDevicePixelRatio(1);
    ++m_layoutDraws;
}

void FrameDisplay::paintEvent(QPaintEvent* event) {
    if (!storeIsCurrent()) rebuild();
    QPainter painter(this);
    const QRect area = contentsRect();
    const QRect target = event->rect() & area;
    if (!target.isEmpty()) {
        const qreal dpr = devicePixelRatioF();
        const QRectF source((target.left() - area.left()) * dpr, (target.top() - area.top()) * dpr,
                            target.width() * dpr, target.height() * dpr);
        painter.drawImage(QRectF(target), m_store, source);
    }
    if (event->rect() != target) drawFrame(&painter);
    if (hasFocus() && !m_editing && !isReadOnly())
        painter.fillRect(caretRect(), palette().color(QPalette::Text));
}
