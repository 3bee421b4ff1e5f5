#include "file_panels.h"

#include "editor.h"
#include "photo_size_text.h"
#include "session_memory.h"
#include "ui_style.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

namespace skivo {

bool replaceConfirmed(const QString& path, QWidget* parent) {
    const QMessageBox::StandardButton answer =
        QMessageBox::question(parent, QStringLiteral("Replace File"),
                              QStringLiteral("%1 already exists. Do you want to replace it?")
                                  .arg(QFileInfo(path).fileName()),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

namespace {

// Under Qt's own dialog, a line under the file fields says that this saves the smaller
// working picture (a desktop's dialog has no room for it; the bottom bar says it too).
void showSizeHint(QFileDialog& dialog, const Editor& editor) {
    const std::optional<Picture>& picture = editor.document().current();
    if (!picture)
        return;
    const QString hint = fullSizeHint(editor.document().photoSize(),
                                      QSize(int(picture->width), int(picture->height)));
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (hint.isEmpty() || !grid)
        return;
    auto* label = new QLabel(hint, &dialog);
    label->setObjectName("sizeHint");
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

QString withPngSuffix(const QString& path) {
    if (path.isEmpty() ||
        QFileInfo(path).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0)
        return path;
    return path + QStringLiteral(".png");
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
    // The dialog would ask about the name as typed ("photo.jpg"), not the one written
    // ("photo.jpg.png"), so the question is asked here, on the final name.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(QStringLiteral("Skivo.png"));
    showSizeHint(dialog, *editor);
    QString path;
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = withPngSuffix(dialog.selectedFiles().first());
        if (!QFileInfo::exists(path) || replaceConfirmed(path, &dialog))
            break;
    }
    SessionMemory::setLastFolder(QFileInfo(path).absolutePath());
    editor->savePNG(path);
    return true;
}

} // namespace skivo
