#include "cli_model.h"

#include "cli_commands.h"
#include "model_manager.h"

#include <QFileInfo>

QString installedModelPath() {
    return skivo::ModelManager::compiledURL();
}

skivo::runtime::ModelHandle loadModelReporting(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        printError(QStringLiteral("No model file at %1.").arg(path));
        return nullptr;
    }
    const QString suffix = info.suffix();
    if (suffix != QLatin1String("onnx") && suffix != QLatin1String("ort")) {
        printError(QStringLiteral("The model must be an .onnx or .ort file."));
        return nullptr;
    }
    try {
        // An .onnx is compiled in memory by the session itself; nothing is written.
        return skivo::runtime::load(path);
    } catch (const skivo::runtime::RuntimeError& e) {
        printError(
            QStringLiteral("The model couldn't be loaded: %1").arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
}
