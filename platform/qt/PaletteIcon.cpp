/*
 * Builds Qt images from icon resources whose images are rows of palette-index characters. toImage
 * maps each character to a palette colour. toIcon gathers every image of a resource into one
 * QIcon. atSize scales up an image whose size divides the requested one.
 */
#include "PaletteIcon.h"

#include "Resources.h"

#include <QPixmap>

namespace {

int paletteIndex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;  // '.' and anything else: transparent
}

}  // namespace

namespace PaletteIcon {

QImage toImage(const ICONRESOURCE& icon, const ICONIMAGE& image) {
    QImage out(image.size, image.size, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    int y = 0;
    for (const char* row : image.rows) {
        if (y >= image.size) break;
        // A row shorter than size stops at its terminating NUL and leaves the rest transparent;
        // rows past size are skipped above.
        for (int x = 0; x < image.size && row[x] != '\0'; ++x) {
            const int index = paletteIndex(row[x]);
            // An index beyond the palette's end also leaves the pixel transparent.
            if (index >= 0 && static_cast<std::size_t>(index) < icon.palette.size()) {
                out.setPixel(x, y, icon.palette[static_cast<std::size_t>(index)]);
            }
        }
        ++y;
    }
    return out;
}

QIcon toIcon(const ICONRESOURCE& icon) {
    QIcon out;
    for (const ICONIMAGE& image : icon.images) {
        out.addPixmap(QPixmap::fromImage(toImage(icon, image)));
    }
    return out;
}

QImage atSize(const ICONRESOURCE& icon, int size) {
    for (const ICONIMAGE& image : icon.images) {  // largest first
        // The first image in order whose size divides the request is taken. For example, 48 with
        // images of 32 and 16: 48 % 32 is 16, so 16 is chosen and scaled by 3. The size check
        // keeps the modulo off zero.
        if (image.size > 0 && size % image.size == 0) {
            // Nearest-pixel scaling by a whole factor makes each source pixel an equal square
            // block.
            return toImage(icon, image).scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        }
    }
    return {};
}

}  // namespace PaletteIcon
