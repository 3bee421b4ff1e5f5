/*
 * Turns the words after "erase" into an EraseArgs, or into one sentence saying what is wrong.
 * parseEraseArgs first collects options and positional words in any order, then checks the
 * combinations, which depend on whether IMAGE is a folder on disk. outputFormat is a separate step
 * for a single output, so a suffix it refuses is not noticed while parsing.
 */
#include "erase_args.h"

#include <QFileInfo>

namespace {

skivo::Error wrong(const QString& sentence) {
    return skivo::Error{sentence};
}

} // namespace

skivo::Expected<skivo::ImageFormat> outputFormat(const EraseArgs& a) {
    const QString suffix = QFileInfo(a.output).suffix();
    const std::optional<skivo::ImageFormat> format = skivo::formatForSuffix(suffix);
    if (a.workingSize) {
        // An unknown or missing suffix gives an empty optional, which is unequal to png as well,
        // so "out" is refused just like "out.jpg".
        if (format != skivo::ImageFormat::png)
            return wrong(QStringLiteral("--working-size writes a PNG: name the output .png."));
        return skivo::ImageFormat::png;
    }
    if (!format)
        return wrong(QStringLiteral("skivo-cli can't tell the format of %1 from its suffix: "
                                    "name it for %2.")
                         .arg(a.output, skivo::formatsWithSuffixes()));
    return *format;
}

bool EraseArgs::folders() const {
    return QFileInfo(image).isDir();
}

skivo::Expected<EraseArgs> parseEraseArgs(const QStringList& args) {
    EraseArgs a;
    QStringList positional;
    bool qualityGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool takesValue = arg == QLatin1String("-o") || arg == QLatin1String("--model") ||
                                arg == QLatin1String("--quality") ||
                                arg == QLatin1String("--format");
        // Checked once for the four options with a value, so that the ++i in their branches can't
        // run past the end. The next word is taken whatever it looks like: "-o --verbose" names an
        // output "--verbose". When an option is repeated, the last one counts.
        if (takesValue && i + 1 >= args.size())
            return wrong(QStringLiteral("%1 needs a value.").arg(arg));
        if (arg == QLatin1String("-o")) {
            a.output = args[++i];
        } else if (arg == QLatin1String("--model")) {
            a.model = args[++i];
        } else if (arg == QLatin1String("--quality")) {
            bool number = false;
            const int quality = args[++i].toInt(&number);
            // toInt clears `number` for text such as "80%" or "8.5", so these are refused along
            // with 0 and 101.
            if (!number || quality < 1 || quality > 100)
                return wrong(QStringLiteral("--quality takes a whole number from 1 to 100."));
            a.options.quality = quality;
            qualityGiven = true;
        } else if (arg == QLatin1String("--format")) {
            a.format = skivo::formatForSuffix(args[++i]);
            if (!a.format)
                return wrong(QStringLiteral("--format takes %1.").arg(skivo::ownSuffixes()));
        } else if (arg == QLatin1String("--working-size")) {
            a.workingSize = true;
        } else if (arg == QLatin1String("--verbose")) {
            a.verbose = true;
        } else if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            // A lone "-" is let through as a positional word.
            return wrong(QStringLiteral("Unknown option %1.").arg(arg));
        } else {
            positional << arg;
        }
    }
    if (positional.size() != 2)
        return wrong(QStringLiteral("erase needs an image and a mask (or a folder of each)."));
    if (a.output.isEmpty())
        return wrong(QStringLiteral("erase needs -o and the output."));
    a.image = positional[0];
    a.mask = positional[1];
    // Judged after the loop, so the two options clash in whichever order they were given.
    if (a.workingSize && qualityGiven)
        return wrong(
            QStringLiteral("--quality is for JPEG and WebP; --working-size writes a PNG."));
    // folders() reads a.image, so this has to come after the positional words are stored. Only
    // IMAGE decides; planBatch checks that the mask is a folder too.
    if (a.folders()) {
        if (a.workingSize && a.format && *a.format != skivo::ImageFormat::png)
            return wrong(QStringLiteral("--working-size writes PNG files: leave out --format or "
                                        "give --format png."));
        return a;
    }
    if (a.format)
        return wrong(QStringLiteral("--format is for folders; a single output takes its format "
                                    "from its suffix."));
    return a;
}
