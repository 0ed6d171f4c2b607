// Build tool: writes the program's icon as PNG files for the desktop's hicolor theme, drawn from
// the same palette rows as the window icon. Usage: zentrope_make_icons output-folder size...
// Each size lands in output-folder/SIZExSIZE/apps/io.github.zentrope.Zentrope.png.
#include "PaletteIcon.h"
#include "Resources.h"
#include "resource.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s output-folder size...\n", argv[0]);
        return 2;
    }
    const ICONRESOURCE* icon = ZentropeResources().FindIcon(IDI_APP);
    if (!icon) return 1;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        const QImage image = ok ? PaletteIcon::atSize(*icon, size) : QImage();
        if (image.isNull()) {
            std::fprintf(stderr, "no icon image divides size %s\n", argv[i]);
            return 1;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!out.mkpath(folder) ||
            !image.save(out.filePath(folder + QStringLiteral("/io.github.zentrope.Zentrope.png")), "PNG")) {
            std::fprintf(stderr, "cannot write the %d px icon\n", size);
            return 1;
        }
    }
    return 0;
}
