#include "export_panel.h"

#include "editor.h"
#include "export_names.h"
#include "file_panels.h"
#include "quality_prompt.h"
#include "session_memory.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace skivo {

namespace {

QString photoPathOf(const Editor& editor) {
    const std::optional<ImageSource>& source = editor.document().source();
    return source && source->isFile() ? QFileInfo(source->path()).absoluteFilePath() : QString();
}

// The typed name follows a change of filter, so the dialog shows the name that is written.
void followFilter(QFileDialog& dialog, const QString& filter) {
    const std::optional<ImageFormat> format = formatOfFilter(filter);
    if (!format)
        return;
    dialog.setDefaultSuffix(suffixOf(*format));
    const QStringList typed = dialog.selectedFiles();
    if (!typed.isEmpty() && !QFileInfo(typed.first()).fileName().isEmpty())
        dialog.selectFile(QFileInfo(withExportSuffix(typed.first(), *format)).fileName());
}

} // namespace

QString proposedExportFolder(const QString& photoPath) {
    if (!photoPath.isEmpty()) {
        const QFileInfo photo(photoPath);
        if (photo.absoluteDir().exists())
            return photo.absolutePath();
    }
    return SessionMemory::lastFolder();
}

bool exportPanel(Editor* editor, QWidget* parent) {
    if (!editor->canExport())
        return false;
    const QString photo = photoPathOf(*editor);
    const ImageFormat proposed = proposedExportFormat(photo);
    QFileDialog dialog(parent, QStringLiteral("Export"), proposedExportFolder(photo));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(exportFilters());
    dialog.selectNameFilter(exportFilter(proposed));
    dialog.setDefaultSuffix(suffixOf(proposed));
    // As in Save as PNG: the question is asked about the name written, not the name typed.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(proposedExportName(photo));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { followFilter(dialog, filter); });
    QString path;
    ImageFormat format = proposed;
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        format = formatOfFilter(dialog.selectedNameFilter()).value_or(proposed);
        path = withExportSuffix(dialog.selectedFiles().first(), format);
        if (!QFileInfo::exists(path) || replaceConfirmed(path, &dialog))
            break;
    }
    ExportOptions options{format};
    if (factsOf(format).quality) {
        const std::optional<int> quality =
            QualityPrompt::ask(format, SessionMemory::exportQuality(), parent);
        if (!quality)
            return false;
        SessionMemory::setExportQuality(*quality);
        options.quality = *quality;
    }
    SessionMemory::setLastFolder(QFileInfo(path).absolutePath());
    editor->exportPhoto(path, options);
    return true;
}

} // namespace skivo
