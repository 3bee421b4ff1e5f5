#pragma once
// Icons by their freedesktop names: the user's icon theme when it has one, else Skivo's own
// drawings from the icons resource.
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace skivo {

QIcon themedIcon(const QString& name);
// Skivo's own drawing, ignoring the theme (status emblems keep their fixed colours).
QIcon bundledIcon(const QString& name);
QIcon appIcon();
// A crisp pixmap of an icon at a logical size for the given widget's screen.
QPixmap iconPixmap(const QIcon& icon, int size, const QWidget* widget);

} // namespace skivo
