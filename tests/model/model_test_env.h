#pragma once
// Shared by the model tests: the common test support (isolated home, fixture models, waiting
// for the manager) and the helper scripts of this folder.
#include "fixture_network.h"
#include "isolated_home.h"
#include "isolated_test_main.h"
#include "model/model_manager.h"
#include "test_files.h"
#include "test_paths.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

namespace skivo::test {

// The python3 interpreter for the helper scripts ($SKIVO_PYTHON, else python3).
QString python();
// A helper script of this folder (tests/model).
QString script(const QString& name);

// Everything named "skivo-*" in the temporary folder.
QStringList skivoLeftovers();

// Builds a zip with python3's zipfile; entries are "NAME=PATH" (a file's bytes) or
// "NAME:TEXT" (literal text). Returns an empty string on failure.
QString makeZip(const QString& zipPath, const QStringList& entries);

} // namespace skivo::test
