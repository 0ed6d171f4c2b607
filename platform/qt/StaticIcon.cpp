/*
 * Builds a top-left aligned label showing the first image of the template's icon; an unknown icon
 * id, or one without images, leaves the label empty. Its window text is plain UTF-8 label text.
 */
#include "StaticIcon.h"

#include "ControlTable.h"
#include "PaletteIcon.h"
#include "QtText.h"

StaticIcon::StaticIcon(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

DialogControl* StaticIcon::create(const ControlSite& site) {
    auto* label = new StaticIcon(site.parent);
    if (const ICONRESOURCE* icon = site.resources.FindIcon(site.item.iconId); icon && !icon->images.empty()) {
        label->setPixmap(QPixmap::fromImage(PaletteIcon::toImage(*icon, icon->images.front())));
    }
    return label;
}

CString StaticIcon::windowText() const {
    return toCString(text().toUtf8());
}

void StaticIcon::setWindowText(const CString& text) {
    setText(fromUtf8(text));
}
