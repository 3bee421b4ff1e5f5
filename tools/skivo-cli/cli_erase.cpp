// skivo-cli erase IMAGE MASK -o OUT.png [--model PATH] [--verbose]
#include "cli_commands.h"
#include "cli_model.h"
#include "erase_failure.h"
#include "image_source.h"
#include "image_writer.h"
#include "inpainter.h"
#include "lama_io.h"
#include "mask_decode.h"
#include "output_check.h"
#include "pixel_image.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <optional>

namespace {

struct EraseArgs {
    QString image;
    QString mask;
    QString output;
    QString model;
    bool verbose = false;
};

// The photo and what its mask asks to erase, decoded and of one size.
struct EraseInputs {
    skivo::PixelImage photo;
    skivo::SharedBytes coverage;
};

const char* const kEraseUsage =
    "Usage: skivo-cli erase IMAGE MASK -o OUT.png [--model PATH] [--verbose]";

std::optional<EraseArgs> parse(const QStringList& args) {
    EraseArgs a;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("-o") || arg == QLatin1String("--model")) {
            if (i + 1 >= args.size())
                return std::nullopt;
            (arg == QLatin1String("-o") ? a.output : a.model) = args[++i];
        } else if (arg == QLatin1String("--verbose")) {
            a.verbose = true;
        } else if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            return std::nullopt;
        } else {
            positional << arg;
        }
    }
    if (positional.size() != 2 || a.output.isEmpty())
        return std::nullopt;
    a.image = positional[0];
    a.mask = positional[1];
    return a;
}

// The photo first, then the mask: the first file that fails is the one reported.
skivo::Expected<EraseInputs> readInputs(const EraseArgs& a) {
    skivo::Expected<skivo::ImageSource> imageSource = skivo::ImageSource::fromFile(a.image);
    if (!imageSource)
        return imageSource.error();
    skivo::Expected<skivo::PixelImage> photo = skivo::decodeImage(imageSource.value());
    if (!photo)
        return photo.error();
    skivo::Expected<skivo::ImageSource> maskSource = skivo::ImageSource::fromFile(a.mask);
    if (!maskSource)
        return maskSource.error();
    skivo::Expected<skivo::Coverage> coverage = skivo::decodeCoverage(maskSource.value());
    if (!coverage)
        return coverage.error();
    if (coverage->width != photo->width || coverage->height != photo->height)
        return skivo::Error{
            QStringLiteral("The mask is %1 x %2 pixels but the image is %3 x %4 pixels; "
                           "they must be the same size.")
                .arg(coverage->width)
                .arg(coverage->height)
                .arg(photo->width)
                .arg(photo->height)};
    return EraseInputs{std::move(photo).value(), skivo::SharedBytes(std::move(coverage->bytes))};
}

// --model PATH, or the installed model, which must then exist. Prints its own failures and
// returns nothing for them.
skivo::runtime::ModelHandle loadNetwork(const EraseArgs& a) {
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
    if (skivo::Expected<skivo::LamaIO> io = skivo::LamaIO::bind(*model); !io) {
        printError(skivo::modeltext::loadFailed(io.error().message));
        return nullptr;
    }
    return model;
}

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

int failWith(const skivo::Error& error, bool verbose) {
    printError(error.message);
    printDetail(error.detail, verbose);
    return kExitFailure;
}

} // namespace

int runErase(const QStringList& args) {
    const std::optional<EraseArgs> a = parse(args);
    if (!a) {
        printError(QString::fromUtf8(kEraseUsage));
        return kExitUsage;
    }

    // Before anything is read: a refused output must not cost a decode or a model load.
    if (const std::optional<QString> refusal =
            outputRefusal(a->output, {a->image, a->mask, a->model}))
        return failWith(skivo::Error{*refusal}, a->verbose);

    QElapsedTimer timer;
    timer.start();
    skivo::Expected<EraseInputs> inputs = readInputs(*a);
    if (!inputs)
        return failWith(inputs.error(), a->verbose);
    const double decodeTime = double(timer.nsecsElapsed()) / 1e9;

    const skivo::runtime::ModelHandle model = loadNetwork(*a);
    if (!model)
        return kExitFailure;
    skivo::Inpainter::Timings timings;
    skivo::Expected<skivo::Inpainter::Result> erased =
        skivo::Inpainter::run(inputs->photo, inputs->coverage, *model, &timings);
    if (!erased)
        return failWith(
            skivo::Error{skivo::erasingFailedMessage(erased.error()), erased.error().detail},
            a->verbose);
    // The PNG replaces OUT only once it is complete.
    if (skivo::Expected<skivo::Done> saved =
            skivo::writeImageFile(skivo::makeQImage(erased->picture), a->output);
        !saved)
        return failWith(saved.error(), a->verbose);

    if (a->verbose)
        printTimings(decodeTime, timings);
    return kExitOk;
}
