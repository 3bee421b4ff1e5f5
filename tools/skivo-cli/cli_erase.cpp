// skivo-cli erase IMAGE MASK -o OUT.png [--model PATH] [--verbose]
#include "cli_commands.h"
#include "cli_model.h"
#include "image_source.h"
#include "inpainter.h"
#include "lama_io.h"
#include "mask_decode.h"
#include "pixel_image.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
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

std::optional<skivo::ImageSource> sourceReporting(const QString& path) {
    std::optional<skivo::ImageSource> source = skivo::ImageSource::fromFile(path);
    if (!source)
        printError(QString::fromUtf8(skivo::kCouldntReadImage));
    return source;
}

// The PNG is written to a temporary file that replaces OUT only once it is complete.
bool savePng(const skivo::PixelImage& picture, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        printError(QStringLiteral("Couldn't create the PNG file."));
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(skivo::makeQImage(picture)) || !file.commit()) {
        file.cancelWriting();
        printError(QStringLiteral("Saving failed."));
        return false;
    }
    return true;
}

double seconds(QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int runErase(const QStringList& args) {
    const std::optional<EraseArgs> a = parse(args);
    if (!a) {
        printError(QString::fromUtf8(kEraseUsage));
        return kExitUsage;
    }

    QElapsedTimer timer;
    timer.start();
    std::optional<skivo::ImageSource> imageSource = sourceReporting(a->image);
    if (!imageSource)
        return kExitFailure;
    skivo::Expected<skivo::PixelImage> photo = skivo::decodeImage(*imageSource);
    if (!photo) {
        printError(photo.error().message);
        return kExitFailure;
    }
    std::optional<skivo::ImageSource> maskSource = sourceReporting(a->mask);
    if (!maskSource)
        return kExitFailure;
    int64_t maskWidth = 0, maskHeight = 0;
    skivo::Expected<std::vector<uint8_t>> coverage =
        skivo::decodeCoverage(*maskSource, maskWidth, maskHeight);
    if (!coverage) {
        printError(coverage.error().message);
        return kExitFailure;
    }
    if (maskWidth != photo->width || maskHeight != photo->height) {
        printError(QStringLiteral("The mask is %1 x %2 pixels but the image is %3 x %4 pixels; "
                                  "they must be the same size.")
                       .arg(maskWidth)
                       .arg(maskHeight)
                       .arg(photo->width)
                       .arg(photo->height));
        return kExitFailure;
    }
    const double decodeTime = seconds(timer);

    const QString modelPath = a->model.isEmpty() ? installedModelPath() : a->model;
    if (a->model.isEmpty() && !QFileInfo::exists(modelPath)) {
        printError(QStringLiteral("No model is installed (%1). Install one with "
                                  "\"skivo-cli install FILE\" or pass --model PATH.")
                       .arg(modelPath));
        return kExitFailure;
    }
    skivo::runtime::ModelHandle model = loadModelReporting(modelPath);
    if (!model)
        return kExitFailure;
    if (skivo::Expected<skivo::LamaIO> io = skivo::LamaIO::bind(*model); !io) {
        printError(QStringLiteral("The model couldn't be loaded: %1").arg(io.error().message));
        return kExitFailure;
    }

    skivo::Inpainter::Timings timings;
    skivo::Expected<skivo::PixelImage> erased = skivo::Inpainter::run(
        photo.value(), skivo::SharedBytes(std::move(coverage).value()), *model, &timings);
    if (!erased) {
        printError(QStringLiteral("Erasing failed: ") + erased.error().message);
        return kExitFailure;
    }
    if (!savePng(erased.value(), a->output))
        return kExitFailure;

    if (a->verbose) {
        QTextStream out(stdout);
        out << QStringLiteral("decode: %1 s\ncrop and scale: %2 s\npredict: %3 s\n"
                              "scale back: %4 s\nblend: %5 s\n")
                   .arg(decodeTime, 0, 'f', 4)
                   .arg(timings.cropAndScale, 0, 'f', 4)
                   .arg(timings.predict, 0, 'f', 4)
                   .arg(timings.scaleBack, 0, 'f', 4)
                   .arg(timings.blend, 0, 'f', 4);
    }
    return kExitOk;
}
