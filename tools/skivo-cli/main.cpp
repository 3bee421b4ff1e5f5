// skivo-cli: Skivo's engine without the window, for scripts and tests.
#include "cli_commands.h"
#include "imaging/image_source.h"
#include "imaging/partial_files.h"
#include "model/settings_guard.h"
#include "shown_text.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

// Printed for a missing command, an unknown one and a help request. The numbers in it, such as
// 3072 and 92, are plain text, so a change to those values elsewhere has to be repeated here by
// hand.
const char* const kUsage =
    "Usage:\n"
    "  skivo-cli erase IMAGE MASK -o OUT [--working-size] [--quality Q] [--model PATH]\n"
    "                 [--verbose]\n"
    "      Erases what MASK covers (white = erase) from IMAGE and writes the photo at its\n"
    "      full size as OUT, in the format of its suffix (.png, .jpg, .webp, .tif), with\n"
    "      its metadata. MASK has the photo's full size or its working size (longest side\n"
    "      3072). --working-size writes the working picture as a PNG instead; Q (1-100,\n"
    "      default 92) is the JPEG or WebP quality. PATH is an .onnx or .ort model; the\n"
    "      installed model by default.\n"
    "  skivo-cli erase IMAGE_DIR MASK_DIR -o OUT_DIR [--format png|jpg|webp|tif] ...\n"
    "      Erases every image of IMAGE_DIR that has a mask of the same base name in\n"
    "      MASK_DIR into OUT_DIR, under its own name or with the --format suffix.\n"
    "      Exit code 2 when any failed.\n"
    "  skivo-cli model-info PATH\n"
    "      Shows how Skivo binds the model's inputs and output, and every feature.\n"
    "  skivo-cli install [URL | FILE] [--verbose]\n"
    "      Installs the app's model: downloads it from an https URL (the configured\n"
    "      address when none is given), or installs a local .onnx, .ort or .zip file.\n"
    "  --verbose adds, under a failure, what the library underneath said.\n";

} // namespace

void printError(const QString& text) {
    // The text is an argument and not the format string, so a percent sign in a file name prints
    // as it is. Escaping comes before the conversion to the local encoding because it works on
    // characters.
    std::fprintf(stderr, "%s\n", terminalSafe(text).toLocal8Bit().constData());
}

void printDetail(const QString& detail, bool verbose) {
    if (verbose && !detail.isEmpty())
        printError(QStringLiteral("Details: ") + detail);
}

// Sets up the process, then picks a command by the first argument; what the command's function
// returns becomes the exit code.
int main(int argc, char** argv) {
    skivo::initImaging();
    // An export stopped by Ctrl-C or a kill leaves no partial file beside its target.
    skivo::partialfiles::removeOnSignals();
    QCoreApplication app(argc, argv);
    // QSettings takes its default location from these two names, so they are set before the
    // settings files are checked and before a command runs.
    QCoreApplication::setOrganizationName(QStringLiteral("Skivo"));
    QCoreApplication::setApplicationName(QStringLiteral("Skivo"));
    // A non-empty result is a message to show and not a failure: the run goes on after it.
    if (const QString setAside = skivo::guardSettingsFiles(); !setAside.isEmpty())
        printError(setAside);

    // Drops the program's name. The empty check that follows must stay ahead of takeFirst, which
    // needs a non-empty list.
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    // Removes the command from the list, so "erase a.png m.png -o out.png" hands runErase the four
    // arguments after "erase".
    const QString command = args.takeFirst();
    if (command == QLatin1String("erase"))
        return runErase(args);
    if (command == QLatin1String("model-info"))
        return runModelInfo(args);
    if (command == QLatin1String("install"))
        return runInstall(args);
    if (command == QLatin1String("help") || command == QLatin1String("--help") ||
        command == QLatin1String("-h")) {
        // Help that was asked for goes to stdout with kExitOk, so it can be piped; usage shown for
        // a mistake goes to stderr with kExitUsage.
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    printError(QStringLiteral("skivo-cli: unknown command \"%1\".").arg(command));
    std::fputs(kUsage, stderr);
    return kExitUsage;
}
