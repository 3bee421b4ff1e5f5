#include "app/export_panel.h"

#include "editor/editor.h"
#include "app/export_names.h"
#include "app/file_panels.h"
#include "app/quality_prompt.h"
#include "app/session_memory.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryFile>
#include <algorithm>
#include <optional>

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
    // The default suffix has to follow too, or a name typed later without a suffix would get the
    // previous format's.
    dialog.setDefaultSuffix(suffixOf(*format));
    const QStringList typed = dialog.selectedFiles();
    if (!typed.isEmpty() && !QFileInfo(typed.first()).fileName().isEmpty())
        dialog.selectFile(QFileInfo(withExportSuffix(typed.first(), *format)).fileName());
}

// Paint on the mask is not in the picture an export writes: the user says whether to erase it
// first (which starts the erase and ends this export) or to export without it.
bool exportWithoutPaintConfirmed(Editor* editor, QWidget* parent) {
    if (!editor->document().maskHasPaint())
        return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Export"),
                    QString::fromUtf8(kUnerasedPaintQuestion), QMessageBox::NoButton, parent);
    QPushButton* erase = box.addButton(QStringLiteral("&Erase First"), QMessageBox::AcceptRole);
    QPushButton* without =
        box.addButton(QStringLiteral("E&xport Without It"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(erase);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == erase)
        editor->erase();
    return box.clickedButton() == without;
}

// Whether the folder takes a file the size of a small export: a probe of Skivo's own, removed
// at once. Nothing when it does, else the reason.
std::optional<QString> folderRefusal(const QString& folder) {
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("skivo-export-probe-XXXXXX")));
    if (!probe.open())
        return probe.errorString();
    const QByteArray block(64 * 1024, '\0');
    if (probe.write(block) != block.size() || !probe.flush())
        return probe.errorString();
    return std::nullopt;
}

// A folder that refuses the file ends nothing: the user chooses another one in the dialog,
// which keeps its name and format. True for Choose Another Folder.
bool anotherFolderChosen(const QString& path, const QString& reason, QWidget* parent) {
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kFolderRefusedTitle),
                    folderRefusedMessage(path, reason), QMessageBox::NoButton, parent);
    QPushButton* again =
        box.addButton(QStringLiteral("&Choose Another Folder…"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(again);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == again;
}

} // namespace

QString folderRefusedMessage(const QString& path, const QString& reason) {
    const QFileInfo file(path);
    return QStringLiteral("%1 can't be written in %2: %3. Choose another folder for it?")
        .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()), reason);
}

QString proposedExportFolder(const QString& photoPath) {
    if (!photoPath.isEmpty()) {
        const QFileInfo photo(photoPath);
        // The photo's folder may have gone since it was opened; the last used folder then stands
        // in.
        if (photo.absoluteDir().exists())
            return photo.absolutePath();
    }
    return SessionMemory::lastFolder();
}

bool exportPanel(Editor* editor, QWidget* parent) {
    if (!editor->canExport())
        return false;
    if (!exportWithoutPaintConfirmed(editor, parent))
        return false;
    const QString photo = photoPathOf(*editor);
    const ImageFormat proposed = proposedExportFormat(photo);
    QFileDialog dialog(parent, QStringLiteral("Export"), proposedExportFolder(photo));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(exportFilters());
    dialog.selectNameFilter(exportFilter(proposed));
    dialog.setDefaultSuffix(suffixOf(proposed));
    dialog.selectFile(proposedExportName(photo));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { followFilter(dialog, filter); });
    QString path;
    ImageFormat format = proposed;
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        // The name the dialog returns is the one it confirmed (a desktop portal grants only
        // that file): written as it is, in the format its suffix names.
        path = dialog.selectedFiles().first();
        const std::optional<ImageFormat> named = formatForSuffix(QFileInfo(path).suffix());
        if (named && std::find(exportFormats().begin(), exportFormats().end(), *named) !=
                         exportFormats().end()) {
            format = *named;
            const std::optional<QString> refusal = folderRefusal(QFileInfo(path).absolutePath());
            if (!refusal)
                break;
            if (!anotherFolderChosen(path, *refusal, &dialog))
                return false;
            // The dialog again, with the name and format, for another folder.
            dialog.selectFile(QFileInfo(path).fileName());
            continue;
        }
        // Another suffix: the dialog proposes the name with the filter's, for the user to
        // confirm there.
        format = formatOfFilter(dialog.selectedNameFilter()).value_or(proposed);
        dialog.selectFile(QFileInfo(withExportSuffix(path, format)).fileName());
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
