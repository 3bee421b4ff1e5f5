#pragma once
// What Skivo remembers between sessions, in the user's settings: the recently opened photos,
// the folder of the last Open or Save, the window's geometry (maximised state included) and
// the brush's size and feather, and the quality of JPEG and WebP exports.
#include <QString>
#include <QStringList>

class QMainWindow;

namespace skivo {

class Brush;
class Editor;

class SessionMemory {
  public:
    static constexpr int kRecentCount = 10;

    // Newest first, at most kRecentCount, files that no longer exist left out.
    static QStringList recentFiles();
    // Puts the path first (once) and forgets the oldest beyond kRecentCount.
    static void addRecentFile(const QString& path);
    // The editor's openFile; the path joins the recent files once the photo has opened.
    static void openAndRemember(Editor* editor, const QString& path);

    // The folder of the last Open or Save; Pictures (or home) before the first.
    static QString lastFolder();
    static void setLastFolder(const QString& folder);

    // The quality of the last JPEG or WebP export; the writer's default before the first.
    static int exportQuality();
    static void setExportQuality(int quality);

    static void saveWindow(const QMainWindow& window);
    // False when nothing was remembered (the window keeps its own size).
    static bool restoreWindow(QMainWindow& window);

    // The brush as last set, and from then on each change of it, kept.
    static void restoreAndKeepBrush(Brush* brush);
};

} // namespace skivo
