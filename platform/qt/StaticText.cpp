/*
 * Builds a plain-text, top-left label from the template text after prefix handling; texts set
 * later through the window layer are shown as given, without that handling.
 */
#include "StaticText.h"

#include "ControlTable.h"
#include "QtText.h"

namespace {

// A static text shows "&&" as "&" and drops a lone "&", unless it asks for no prefix.
QString staticText(const char* text, DWORD style) {
    const QString raw = QString::fromUtf8(text);
    if (style & SS_NOPREFIX) return raw;
    QString out;
    // Traced: a&&b gives a&b, &File gives File, and a trailing & is dropped; with SS_NOPREFIX the
    // text stays raw.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'&') {
            if (i + 1 < raw.size() && raw[i + 1] == u'&') out += u'&';
            ++i;
            if (i < raw.size() && raw[i] != u'&') out += raw[i];
            continue;
        }
        out += raw[i];
    }
    return out;
}

}  // namespace

StaticText::StaticText(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

DialogControl* StaticText::create(const ControlSite& site) {
    return new StaticText(staticText(site.item.text, site.item.style), site.parent);
}

CString StaticText::windowText() const {
    return toCString(text().toUtf8());
}

void StaticText::setWindowText(const CString& text) {
    setText(fromUtf8(text));
}
