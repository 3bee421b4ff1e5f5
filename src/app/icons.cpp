/*
 * Looks icons up by name, in the desktop theme first or straight in the built-in SVG drawings, and
 * renders them to pixmaps; each lookup goes through bundledIcon, which registers the resource
 * before its first use.
 */
#include "app/icons.h"

#include <QWidget>

// Resources of a static library need an explicit initialisation from outside any namespace.
static void initIconResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)done;
}

namespace skivo {

QIcon bundledIcon(const QString& name) {
    initIconResources();
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(name));
}

QIcon themedIcon(const QString& name) {
    return QIcon::fromTheme(name, bundledIcon(name));
}

QIcon appIcon() {
    return QIcon::fromTheme(QStringLiteral("skivo"), bundledIcon(QStringLiteral("skivo")));
}

// Without a widget the ratio is 1; size 18 at ratio 2 asks for 36 device pixels a side.
QPixmap iconPixmap(const QIcon& icon, int size, const QWidget* widget) {
    const qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
    return icon.pixmap(QSize(size, size), dpr);
}

} // namespace skivo
