// skivo-cli model-info PATH: the binding Skivo makes and every feature of the model.
#include "cli_commands.h"
#include "cli_model.h"
#include "inpaint/lama_io.h"
#include "shown_text.h"

#include <QTextStream>
#include <algorithm>

namespace {

using skivo::runtime::FeatureDescription;

// A code outside the four known ones is printed as its number, so the listing still tells the
// reader what the model asks for.
QString pixelFormatName(uint32_t code) {
    switch (code) {
    case skivo::runtime::kBGRA:
        return QStringLiteral("BGRA");
    case skivo::runtime::kRGBA:
        return QStringLiteral("RGBA");
    case skivo::runtime::kARGB32:
        return QStringLiteral("32ARGB");
    case skivo::runtime::kL008:
        return QStringLiteral("L008");
    default:
        return QStringLiteral("unknown (%1)").arg(code);
    }
}

// A negative dimension is one the model leaves open and is shown as "?": {1, 3, -1, -1} becomes
// "[1 x 3 x ? x ?]". An empty shape gives "[]".
QString shapeText(const std::vector<int64_t>& shape) {
    QStringList dims;
    for (int64_t d : shape)
        dims << (d < 0 ? QStringLiteral("?") : QString::number(d));
    return QLatin1Char('[') + dims.join(QStringLiteral(" x ")) + QLatin1Char(']');
}

// The leading :: is needed to reach the function of shown_text.h: inside this namespace the plain
// name finds this overload and hides the other.
QString shownName(const std::string& name) {
    return ::shownName(QByteArray::fromStdString(name));
}

// The image constraint is tested first, then the array one; a feature with neither still gets a
// line. The texts go into a single arg() call, which fills the markers in one pass, so a "%2"
// inside a model's own name stays as it is.
QString describe(const FeatureDescription& d) {
    const QString name = shownName(d.name);
    if (d.imageConstraint) {
        const auto& c = *d.imageConstraint;
        return QStringLiteral("  %1: image, %2 %3, %4 x %5 pixels")
            .arg(name, QString::fromStdString(d.dataType), pixelFormatName(c.pixelFormat),
                 c.pixelsWide < 0 ? QStringLiteral("?") : QString::number(c.pixelsWide),
                 c.pixelsHigh < 0 ? QStringLiteral("?") : QString::number(c.pixelsHigh));
    }
    if (d.multiArrayConstraint)
        return QStringLiteral("  %1: array, %2, shape %3")
            .arg(name, QString::fromStdString(d.dataType),
                 shapeText(d.multiArrayConstraint->shape));
    return QStringLiteral("  %1: other (neither image nor array)").arg(name);
}

} // namespace

int runModelInfo(const QStringList& args) {
    // A leading dash is taken for an option, and this command has none. A file whose name starts
    // with one can be given as "./-name.onnx".
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        printError(QStringLiteral("Usage: skivo-cli model-info PATH"));
        return kExitUsage;
    }
    skivo::runtime::ModelHandle model = loadModelReporting(args.first());
    if (!model)
        return kExitFailure;

    QTextStream out(stdout);
    out << "Inputs:\n";
    for (const FeatureDescription& d : model->inputs())
        out << describe(d) << '\n';
    out << "Outputs:\n";
    for (const FeatureDescription& d : model->outputs())
        out << describe(d) << '\n';

    // Bound only after the listing, so a model that Skivo can't bind still shows its features,
    // which is when they are most useful.
    const skivo::Expected<skivo::LamaIO> io = skivo::LamaIO::bind(*model);
    if (!io) {
        // The listing sits in the stream's buffer; flushing it first keeps it ahead of the error
        // message.
        out.flush();
        printError(io.error().message);
        return kExitFailure;
    }
    out << "Binding:\n"
        << "  image input: " << io->imageName << '\n'
        << "  mask input: " << io->maskName << '\n'
        << "  output: " << io->outputName << '\n'
        << "  size: " << io->size << '\n';
    return kExitOk;
}
