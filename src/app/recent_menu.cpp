/*
 * Each rebuild() discards the old actions and makes one per path that SessionMemory still offers.
 * A chosen entry goes to the unsaved-work guard first, and the photo is opened in the callback
 * handed to it.
 */
#include "app/recent_menu.h"

#include "editor/editor.h"
#include "app/session_memory.h"
#include "app/unsaved_work_guard.h"

#include <QFileInfo>

namespace skivo {

RecentMenu::RecentMenu(Editor* editor, UnsavedWorkGuard* guard, QWidget* parent)
    : QMenu(QStringLiteral("Open &Recent"), parent), editor_(editor), guard_(guard) {
    connect(this, &QMenu::aboutToShow, this, &RecentMenu::rebuild);
    rebuild();
}

void RecentMenu::rebuild() {
    clear();
    const QStringList paths = SessionMemory::recentFiles();
    for (int i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        // Ten entries get the access keys 1 to 9 and 0.
        const QString name = QFileInfo(path).fileName().replace('&', QLatin1String("&&"));
        // The name is filled in last, so a "%1" inside a file name is not taken for a placeholder.
        QAction* a = addAction(QStringLiteral("&%1 %2").arg((i + 1) % 10).arg(name));
        a->setToolTip(path);
        a->setStatusTip(path);
        // Both lambdas copy path, since the list it refers to is gone once rebuild() returns.
        connect(a, &QAction::triggered, this, [this, path] {
            guard_->proceedWhenSafe(UnsavedWorkGuard::Next::opening, [this, path] {
                SessionMemory::openAndRemember(editor_, path);
            });
        });
    }
    // An empty menu would not open at all; say why it holds nothing.
    if (paths.isEmpty())
        addAction(QStringLiteral("No Recent Photos"))->setEnabled(false);
}

} // namespace skivo
