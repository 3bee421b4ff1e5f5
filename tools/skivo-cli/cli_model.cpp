/*
 * Finds the installed model's path and turns a model file into a handle, printing the reason when
 * it can't. Callers get a null handle after such a message and need only return.
 */
#include "cli_model.h"

#include "cli_commands.h"
#include "model/model_manager.h"

#include <QFileInfo>

QString installedModelPath() {
    return skivo::ModelManager::compiledURL();
}

skivo::runtime::ModelHandle loadModelReporting(const QString& path, bool verbose) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        printError(QStringLiteral("No model file at %1.").arg(path));
        return nullptr;
    }
    const QString suffix = info.suffix();
    // The comparison is case-sensitive: "model.onnx" passes, "model.ONNX" is refused before the
    // runtime sees it.
    if (suffix != QLatin1String("onnx") && suffix != QLatin1String("ort")) {
        printError(QStringLiteral("The model must be an .onnx or .ort file."));
        return nullptr;
    }
    // An .onnx is compiled in memory by the session itself; nothing is written.
    skivo::Expected<skivo::runtime::ModelHandle> model = skivo::runtime::load(path);
    if (!model) {
        printError(skivo::modeltext::loadFailed(model.error().message));
        printDetail(model.error().detail, verbose);
        return nullptr;
    }
    return std::move(model).value();
}
