#pragma once
// skivo-cli run as its own process, the way a user runs it.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace skivo::test {

struct CliRun {
    int exitCode = -1; // -1 when it crashed or did not finish in time
    QString out;
    QString err;
};

// Runs the built skivo-cli with the arguments. The default environment is the test's own,
// so the program sees the isolated home too.
CliRun
runSkivoCli(const QStringList& arguments,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Runs any program the same way (a wrapper that starts skivo-cli, for example).
CliRun runProgram(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment);

} // namespace skivo::test
