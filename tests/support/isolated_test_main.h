#pragma once
// The main of every QtTest program: the isolated home first, then libvips, then the
// application object the test needs (QCoreApplication, QGuiApplication or QApplication; the
// test includes its header), named like the real program so settings land where its do.
#include "imaging/image_source.h"
#include "isolated_home.h"

#include <QTest>

namespace skivo::test {

template <typename Application, typename TestClass> int runIsolatedTest(int argc, char** argv) {
    if (!isolatedHome().root.isValid())
        return 1;
    // libvips must be set up before any thread exists, Qt's own included.
    initImaging();
    Application app(argc, argv);
    Application::setOrganizationName(QStringLiteral("Skivo"));
    Application::setApplicationName(QStringLiteral("Skivo"));
    TestClass test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace skivo::test

#define SKIVO_TEST_MAIN(Application, TestClass)                                                    \
    int main(int argc, char** argv) {                                                              \
        return skivo::test::runIsolatedTest<Application, TestClass>(argc, argv);                   \
    }
