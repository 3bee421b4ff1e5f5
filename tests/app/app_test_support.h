#pragma once
// Shared by the window tests: the common test support (isolated home, photos, files, fixture
// network, a loaded document) and pictures of widgets for a person to look at.
#include "document_setup.h"
#include "editor/editor.h"
#include "fixture_network.h"
#include "isolated_test_main.h"
#include "app/main_window.h"
#include "test_files.h"
#include "test_photos.h"

#include <QApplication>
#include <QString>
#include <functional>

class QWidget;

namespace skivo::test {

// A window over an editor model of its own, as the application makes them.
struct Window {
    Editor model;
    MainWindow window{&model};
};

// Saves a picture of the widget as $SKIVO_BINARY_DIR/screenshots/NAME, for a person to look at.
void saveScreenshot(QWidget* widget, const QString& name);

// Once a modal dialog is up (within 10 s), runs `look` on it, then clicks its button titled
// `button` (access-letter ampersands ignored). For questions shown with exec().
void answerNextDialog(const QString& button, std::function<void(QWidget*)> look = {});
// Polls the active modal widget (for 10 s) until `act` says it has dealt with it.
void whenDialogShown(std::function<bool(QWidget*)> act);

} // namespace skivo::test
