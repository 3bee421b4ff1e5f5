/*
 * Builds the rich text of the About box from the build's version, the runtime's version and the
 * model's location, and shows it in a modal message box.
 */
#include "app/about_box.h"

#include "model/model_manager.h"
#include "inpaint/model_runtime.h"

#include <QDir>
#include <QMessageBox>

namespace skivo {

QString aboutText() {
    // The text is HTML, so the runtime version and the path are escaped: a folder named a<b would
    // otherwise be read as a tag. One arg() call fills the three places in a single pass, so a
    // "%1" inside a path stays as it is.
    return QStringLiteral("<h3>Skivo %1</h3>"
                          "<p>Removes unwanted objects from photos.</p>"
                          "<p>ONNX Runtime %2<br>Model: %3</p>"
                          "<p><b>Credits</b><br>"
                          "Erasing runs LaMa, the inpainting network of Roman Suvorov et al., "
                          "“Resolution-robust Large Mask Inpainting with Fourier Convolutions”, "
                          "WACV 2022 (github.com/advimman/lama), under the Apache License 2.0.<br>"
                          "ONNX Runtime © Microsoft Corporation, under the MIT License.</p>")
        .arg(QStringLiteral(SKIVO_VERSION), runtime::runtimeVersion().toHtmlEscaped(),
             QDir::toNativeSeparators(ModelManager::compiledURL()).toHtmlEscaped());
}

void showAbout(QWidget* parent) {
    QMessageBox::about(parent, QStringLiteral("About Skivo"), aboutText());
}

} // namespace skivo
