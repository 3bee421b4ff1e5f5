// skivo-cli erase: one photo and its mask, or a folder of photos and one of masks.
#include "cli_commands.h"
#include "cli_model.h"
#include "erase_args.h"
#include "erase_batch.h"
#include "inpaint/erase_failure.h"
#include "erase_inputs.h"
#include "erase_output.h"
#include "inpaint/inpainter.h"
#include "inpaint/lama_io.h"
#include "output_check.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <optional>

namespace {

// --model PATH, or the installed model, which must then exist. Prints its own failures and
// returns nothing for them.
skivo::runtime::ModelHandle loadNetwork(const EraseArgs& a) {
    // Only the installed path is tested here, so that its absence can be answered with the install
    // hint. A path given with --model goes on unchecked, and loadModelReporting reports it if no
    // file is there.
    const QString modelPath = a.model.isEmpty() ? installedModelPath() : a.model;
    if (a.model.isEmpty() && !QFileInfo::exists(modelPath)) {
        printError(QStringLiteral("No model is installed (%1). Install one with "
                                  "\"skivo-cli install FILE\" or pass --model PATH.")
                       .arg(modelPath));
        return nullptr;
    }
    skivo::runtime::ModelHandle model = loadModelReporting(modelPath, a.verbose);
    if (!model)
        return nullptr;
    // The binding itself is dropped; it is made only for its error. A model that loads but can't
    // be bound as LamaIO is thus refused here, before either caller starts erasing with it.
    if (skivo::Expected<skivo::LamaIO> io = skivo::LamaIO::bind(*model); !io) {
        printError(skivo::modeltext::loadFailed(io.error().message));
        return nullptr;
    }
    return model;
}

// eraseOne measures decodeTime itself, and the other four come from Inpainter::run. Chained arg()
// calls fill the lowest marker left, so their order must follow the lines of the text.
void printTimings(double decodeTime, const skivo::Inpainter::Timings& timings) {
    QTextStream out(stdout);
    out << QStringLiteral("decode: %1 s\ncrop and scale: %2 s\npredict: %3 s\n"
                          "scale back: %4 s\nblend: %5 s\n")
               .arg(decodeTime, 0, 'f', 4)
               .arg(timings.cropAndScale, 0, 'f', 4)
               .arg(timings.predict, 0, 'f', 4)
               .arg(timings.scaleBack, 0, 'f', 4)
               .arg(timings.blend, 0, 'f', 4);
}

// Returns the exit code so that a caller can report and leave in one statement. The detail goes
// along with the verbose flag and is no part of the main sentence.
int failWith(const skivo::Error& error, bool verbose) {
    printError(error.message);
    printDetail(error.detail, verbose);
    return kExitFailure;
}

// For mistakes in the command line: the usage text follows the reason, and the exit code differs
// from that of failWith.
int usageError(const skivo::Error& error) {
    printError(error.message);
    printError(QString::fromUtf8(kEraseUsage));
    return kExitUsage;
}

// One photo: IMAGE and MASK to OUT.
int eraseOne(EraseArgs a) {
    // Before anything is read: a refused output must not cost a decode or a model load.
    if (const std::optional<QString> refusal = outputRefusal(a.output, {a.image, a.mask, a.model}))
        return failWith(skivo::Error{*refusal}, a.verbose);
    // An output name with an unusable suffix counts as a usage error. It is found from the name
    // alone, so it too comes before the decode.
    skivo::Expected<skivo::ImageFormat> format = outputFormat(a);
    if (!format)
        return usageError(format.error());
    // `a` is this function's own copy, so the format can be filled in here; a.options carries it
    // to writeEraseResult below.
    a.options.format = *format;

    QElapsedTimer timer;
    timer.start();
    skivo::Expected<EraseInputs> inputs = readEraseInputs(a.image, a.mask);
    if (!inputs)
        return failWith(inputs.error(), a.verbose);
    // With a single photo an empty mask is a failure, whereas runBatch counts it as skipped.
    // Testing it here spares the model load.
    if (coversNothing(*inputs))
        return failWith(skivo::Error{QString::fromUtf8(kEmptyMask)}, a.verbose);
    // Taken after the empty-mask test, so "decode" includes that test. Nanoseconds become seconds:
    // 1500000000 gives 1.5.
    const double decodeTime = double(timer.nsecsElapsed()) / 1e9;

    const skivo::runtime::ModelHandle model = loadNetwork(a);
    if (!model)
        return kExitFailure;
    skivo::Inpainter::Timings timings;
    skivo::Expected<skivo::Inpainter::Result> erased =
        skivo::Inpainter::run(inputs->photo, inputs->coverage, *model, &timings);
    if (!erased)
        return failWith(
            skivo::Error{skivo::erasingFailedMessage(erased.error()), erased.error().detail},
            a.verbose);
    if (skivo::Expected<skivo::Done> saved =
            writeEraseResult(*inputs, *erased, a.output, {a.workingSize, a.options});
        !saved)
        return failWith(saved.error(), a.verbose);

    if (a.verbose)
        printTimings(decodeTime, timings);
    return kExitOk;
}

// Folders: the plan (and its refusals) before the model is loaded.
int eraseFolders(const EraseArgs& a) {
    // A refused plan ends with the failure code and no usage text, unlike a refusal from
    // parseEraseArgs.
    skivo::Expected<BatchPlan> plan = planBatch(a);
    if (!plan)
        return failWith(plan.error(), a.verbose);
    const skivo::runtime::ModelHandle model = loadNetwork(a);
    if (!model)
        return kExitFailure;
    return runBatch(*plan, *model);
}

} // namespace

int runErase(const QStringList& args) {
    skivo::Expected<EraseArgs> a = parseEraseArgs(args);
    if (!a)
        return usageError(a.error());
    // folders() looks at the disk, so what IMAGE is at this moment picks the path, not an option.
    return a->folders() ? eraseFolders(*a) : eraseOne(*a);
}
