#include "app/file_panels.h"

#include "editor/editor.h"
#include "app/export_names.h"
#include "app/session_memory.h"
#include "app/ui_style.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

namespace skivo {

namespace {

// A reduced working picture is written as a reduced copy: the dialog's title says so (a
// desktop's own dialog shows at least that), and under Qt's own dialog a line under the file
// fields says it in full.
void showReducedCopy(QFileDialog& dialog, const Editor& editor) {
    const Document& document = editor.document();
    if (!document.isReduced())
        return;
    const QSize working(int(document.current()->width), int(document.current()->height));
    dialog.setWindowTitle(QStringLiteral("Save as PNG – Reduced Copy"));
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return;
    auto* label = new QLabel(reducedCopyHint(document.photoSize(), working), &dialog);
    label->setObjectName("sizeHint");
    label->setWordWrap(true);
    label->setFont(captionFont());
    makeSecondary(label);
    grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

QString openFilter() {
    // What libvips decodes here (loaders it treats as untrusted are blocked, so none of those).
    return QStringLiteral("Images (*.jpg *.jpeg *.jpe *.jfif *.png *.webp *.tif *.tiff *.gif "
                          "*.heic *.heif *.avif *.jxl *.jp2 *.j2k *.ppm *.pgm *.pbm *.pnm *.pfm "
                          "*.hdr *.exr *.fits *.fit *.v *.vips);;All files (*)");
}

QString reducedCopyHint(QSize photo, QSize working) {
    return QStringLiteral("This writes a reduced copy, %1 × %2 of the photo's %3 × %4: the edit "
                          "is not saved at full size. Export keeps the full photo.")
        .arg(working.width())
        .arg(working.height())
        .arg(photo.width())
        .arg(photo.height());
}

void openPanel(Editor* editor, QWidget* parent) {
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Open Image"),
                                                      SessionMemory::lastFolder(), openFilter());
    if (path.isEmpty())
        return;
    SessionMemory::setLastFolder(QFileInfo(path).absolutePath());
    SessionMemory::openAndRemember(editor, path);
}

bool savePanel(Editor* editor, QWidget* parent) {
    if (!editor->canSave())
        return false;
    QFileDialog dialog(parent, QStringLiteral("Save as PNG"), SessionMemory::lastFolder(),
                       QStringLiteral("PNG image (*.png)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectFile(QStringLiteral("Skivo.png"));
    showReducedCopy(dialog, *editor);
    QString path;
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        // The name the dialog returns is the one it confirmed, a replaced file included (a
        // desktop portal grants only that file). A name with another suffix ("photo.jpg")
        // comes back as "photo.png" for the user to confirm in the dialog.
        path = dialog.selectedFiles().first();
        const QString png = withExportSuffix(path, ImageFormat::png);
        if (png == path)
            break;
        dialog.selectFile(QFileInfo(png).fileName());
    }
    SessionMemory::setLastFolder(QFileInfo(path).absolutePath());
    editor->savePNG(path);
    return true;
}

} // namespace skivo
