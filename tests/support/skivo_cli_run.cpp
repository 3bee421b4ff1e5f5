/*
 * Starts a program, waits for it and gathers its exit code and both output streams; the skivo-cli
 * variant only adds the path in the build tree.
 */
#include "skivo_cli_run.h"

#include "test_paths.h"

#include <QProcess>

namespace skivo::test {

CliRun runSkivoCli(const QStringList& arguments, const QProcessEnvironment& environment) {
    return runProgram(buildPath(QStringLiteral("bin/skivo-cli")), arguments, environment);
}

CliRun runProgram(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment) {
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.start(program, arguments);
    CliRun run;
    // Generous: an install compiles a model, and two cores may run other tests meanwhile.
    if (!cli.waitForFinished(120'000)) {
        cli.kill();
        cli.waitForFinished();
        return run;
    }
    run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

} // namespace skivo::test
