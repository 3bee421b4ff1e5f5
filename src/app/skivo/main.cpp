// skivo: the desktop application. `skivo [PHOTO]` opens the window, with the photo if given.
#include "editor/editor.h"
#include "app/icons.h"
#include "imaging/image_source.h"
#include "model/installed_model_watch.h"
#include "app/main_window.h"
#include "imaging/partial_files.h"
#include "app/session_memory.h"
#include "model/settings_guard.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char* argv[]) {
    // libvips must be set up before any thread exists, Qt's own included.
    skivo::initImaging();
    // An export stopped by quitting or by a signal leaves no partial file beside its target.
    skivo::partialfiles::removeOnSignals();

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Skivo"));
    QApplication::setApplicationName(QStringLiteral("Skivo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Skivo"));
    if (const QString setAside = skivo::guardSettingsFiles(); !setAside.isEmpty())
        qWarning("%s", qPrintable(setAside));
    QApplication::setApplicationVersion(QStringLiteral(SKIVO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("skivo"));
    QApplication::setWindowIcon(skivo::appIcon());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Removes unwanted objects from photos."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("photo"), QStringLiteral("A photo to open."),
                                 QStringLiteral("[photo]"));
    parser.process(app);

    skivo::Editor editor;
    skivo::SessionMemory::restoreAndKeepBrush(&editor.brush());
    // A model installed with skivo-cli while the window is open is picked up.
    new skivo::InstalledModelWatch(&editor.lama());
    skivo::MainWindow window(&editor);
    skivo::SessionMemory::restoreWindow(window);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window,
                     [&window] { skivo::SessionMemory::saveWindow(window); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit,
                     [] { skivo::partialfiles::abandonAll(); });
    window.show();

    const QStringList photos = parser.positionalArguments();
    if (!photos.isEmpty()) {
        const QString path = photos.first();
        // After the window has its size, so the photo is fitted to the real canvas.
        QTimer::singleShot(
            0, &editor, [&editor, path] { skivo::SessionMemory::openAndRemember(&editor, path); });
    }
    return app.exec();
}
