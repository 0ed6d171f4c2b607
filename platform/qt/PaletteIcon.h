// PaletteIcon: the icons of the resources, drawn from their palette rows.
//
// Implemented:  [x] one image of the icon: each row's '0'..'f' a palette colour, '.' clear
//               [x] the whole icon as a QIcon holding every image (32x32 and 16x16)
//               [x] integer upscaling with square pixels, for the desktop's larger sizes
// Not provided: [ ] smooth scaling (the 16-colour art would blur), other image formats.
#pragma once

#include <QIcon>
#include <QImage>

struct ICONIMAGE;
struct ICONRESOURCE;

namespace PaletteIcon {

QImage toImage(const ICONRESOURCE& icon, const ICONIMAGE& image);
QIcon toIcon(const ICONRESOURCE& icon);
// The icon at size x size pixels: the largest image that divides size, scaled by whole steps.
// A null image when no image fits.
QImage atSize(const ICONRESOURCE& icon, int size);

}  // namespace PaletteIcon
