#pragma once
// The sub-commands of skivo-cli. Each returns the process exit code: 0 success, 1 usage
// error, 2 any other failure; messages go to stderr, results to stdout.
#include <QStringList>

// args: everything after the sub-command's name.
int runErase(const QStringList& args);
int runModelInfo(const QStringList& args);
int runInstall(QStringList args);

// Exit codes shared by the sub-commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitFailure = 2;

// One line on stderr.
void printError(const QString& text);

// With --verbose, the words of the library underneath a failure (ONNX Runtime's, say), on a
// line of their own after the sentence; nothing when there are none.
void printDetail(const QString& detail, bool verbose);
