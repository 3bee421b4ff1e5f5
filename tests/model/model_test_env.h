#pragma once
// A private home for each model test process: the data folder, the settings and the
// temporary folder all live in one QTemporaryDir, so tests never touch the user's files.
#include "model_manager.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

namespace skivo::test {

struct IsolatedHome {
    IsolatedHome();
    QTemporaryDir root;
    QString data;   // XDG_DATA_HOME
    QString config; // XDG_CONFIG_HOME
    QString temp;   // TMPDIR
};

// Made on the first call, which main makes before QCoreApplication exists and before any
// path or setting is read (QSettings keeps the configuration folder it saw first).
IsolatedHome& isolatedHome();

// A generated test model from $SKIVO_FIXTURES.
QString fixture(const QString& name);
// The python3 interpreter for the helper scripts ($SKIVO_PYTHON, else python3).
QString python();
// A helper script of this folder (tests/model).
QString script(const QString& name);

// Everything named "skivo-*" in the temporary folder.
QStringList skivoLeftovers();
// Removes the data folder, the settings and the temporary folder's contents.
void resetHome();

// Lets the event loop run until the manager is neither downloading nor loading.
bool waitUntilSettled(const ModelManager& manager, int timeoutMs = 60'000);

// Builds a zip with python3's zipfile; entries are "NAME=PATH" (a file's bytes) or
// "NAME:TEXT" (literal text). Returns an empty string on failure.
QString makeZip(const QString& zipPath, const QStringList& entries);

// Compiles an .onnx fixture into an ORT-format file at ortPath.
bool compileFixture(const QString& name, const QString& ortPath);

} // namespace skivo::test

#define SKIVO_ISOLATED_TEST_MAIN(TestClass)                                                        \
    int main(int argc, char** argv) {                                                              \
        skivo::test::isolatedHome();                                                               \
        QCoreApplication app(argc, argv);                                                          \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
