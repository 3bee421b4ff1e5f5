#pragma once
// Shared set-up of the window tests: an isolated home for a QApplication (data, config and
// temporary folders in a QTemporaryDir, settings under "Skivo"), and waiting for the network.
#include "editor_test_support.h"

#include <QString>
#include <functional>

class QWidget;

namespace skivo::test {

// Like runIsolated, with a widget application.
int runIsolatedWidgets(int argc, char** argv, const std::function<int()>& body);

// Waits until the manager leaves the loading state; true when it became ready.
bool waitUntilSettled(ModelManager& manager);

// Saves a picture of the widget as $SKIVO_BINARY_DIR/screenshots/NAME, for a person to look at.
void saveScreenshot(QWidget* widget, const QString& name);

} // namespace skivo::test

#define SKIVO_WIDGET_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char** argv) {                                                              \
        return skivo::test::runIsolatedWidgets(argc, argv, [&] {                                   \
            TestClass test;                                                                        \
            return QTest::qExec(&test, argc, argv);                                                \
        });                                                                                        \
    }
