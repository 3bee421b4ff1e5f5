/*
 * Reads and writes a handful of values through short-lived QSettings objects, so nothing is cached
 * between calls. Those objects find their store by the application's organisation and application
 * names, which must be set before the first call. Values are checked when they are read: missing
 * files, vanished folders and numbers out of range give way to a fallback.
 */
#include "app/session_memory.h"

#include "editor/brush.h"
#include "editor/editor.h"
#include "imaging/image_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QSettings>
#include <QStandardPaths>

namespace skivo {

namespace {

// These keys name values already stored for users; renaming one makes its old value unreachable.
const QString kRecent = QStringLiteral("files/recent");
const QString kFolder = QStringLiteral("files/lastFolder");
const QString kGeometry = QStringLiteral("window/geometry");
const QString kBrushSize = QStringLiteral("brush/size");
const QString kFeather = QStringLiteral("brush/feather");
const QString kExportQuality = QStringLiteral("export/quality");

} // namespace

QStringList SessionMemory::recentFiles() {
    QStringList kept;
    for (const QString& path : QSettings().value(kRecent).toStringList())
        if (QFileInfo(path).isFile() && !kept.contains(path))
            kept << path;
    // Cut after filtering, so missing files and duplicates do not use up places.
    return kept.mid(0, kRecentCount);
}

// Starts from the filtered list, so paths that no longer exist also leave the store here. With ten
// entries, a new path makes eleven and the last is cut; a path already listed just moves to the
// front.
void SessionMemory::addRecentFile(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList paths = recentFiles();
    paths.removeAll(absolute);
    paths.prepend(absolute);
    QSettings().setValue(kRecent, paths.mid(0, kRecentCount));
}

void SessionMemory::openAndRemember(Editor* editor, const QString& path) {
    editor->openFile(path);
    if (!editor->activity().isRunning(Work::opening))
        return; // refused while busy
    // Only the outcome tells whether the path is worth keeping. The connection serves one
    // openFinished and then removes itself, so a later open does not add this path again.
    QObject::connect(
        &editor->io(), &DocumentIO::openFinished, editor,
        [path](bool loaded) {
            if (loaded)
                addRecentFile(path);
        },
        Qt::SingleShotConnection);
}

QString SessionMemory::lastFolder() {
    const QString folder = QSettings().value(kFolder).toString();
    if (!folder.isEmpty() && QDir(folder).exists())
        return folder;
    // Reached when no folder was stored or the stored one is gone, for example on an unplugged
    // drive.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QDir(pictures).exists() ? pictures : QDir::homePath();
}

void SessionMemory::setLastFolder(const QString& folder) {
    QSettings().setValue(kFolder, folder);
}

int SessionMemory::exportQuality() {
    bool ok = false;
    const int quality = QSettings().value(kExportQuality).toInt(&ok);
    // A missing or non-numeric value leaves ok false; 0 and 101 fail the range. All of these give
    // the default, while 1 and 100 are accepted.
    return ok && quality >= 1 && quality <= 100 ? quality : ExportOptions{}.quality;
}

void SessionMemory::setExportQuality(int quality) {
    QSettings().setValue(kExportQuality, quality);
}

void SessionMemory::saveWindow(const QMainWindow& window) {
    QSettings().setValue(kGeometry, window.saveGeometry());
}

bool SessionMemory::restoreWindow(QMainWindow& window) {
    const QByteArray geometry = QSettings().value(kGeometry).toByteArray();
    return !geometry.isEmpty() && window.restoreGeometry(geometry);
}

void SessionMemory::restoreAndKeepBrush(Brush* brush) {
    // The brush keeps what it is given within its limits; what does not read as a number at
    // all leaves its default.
    const QSettings settings;
    bool ok = false;
    const double size = settings.value(kBrushSize).toDouble(&ok);
    if (ok)
        brush->setSize(size);
    const double feather = settings.value(kFeather).toDouble(&ok);
    if (ok)
        brush->setFeather(feather);
    // Connected after the stored values are applied, so restoring them does not write them
    // straight back.
    QObject::connect(brush, &Brush::changed, brush, [brush] {
        QSettings settings;
        settings.setValue(kBrushSize, brush->size());
        settings.setValue(kFeather, brush->feather());
    });
}

} // namespace skivo
