// File > Export… in the window: what the dialog proposes (folder, name, format) for a file
// and for image data, the name following the chosen filter, the quality question for JPEG
// and WebP with the last answer remembered, and the replace question on the name written.
// Screenshots of the dialogs.
#include "app_test_support.h"
#include "app/commands.h"
#include "editor/editor.h"
#include "app/export_names.h"
#include "app/main_window.h"
#include "app/quality_prompt.h"
#include "app/session_memory.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace skivo;
using namespace skivo::test;

namespace {

// What the export dialog showed when it came up.
struct Proposal {
    QString folder, name, filter, title;
    QStringList filters;
};

QLineEdit* nameField(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>("fileNameEdit");
}

// Chooses the filter as a person would, through the dialog's file type list.
void chooseFilter(QFileDialog* dialog, ImageFormat format) {
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    const int index = types->findText(exportFilter(format));
    types->setCurrentIndex(index);
    emit types->activated(index);
    emit types->textActivated(types->itemText(index));
}

// Acts on the next file dialog once it is up: `act` gets it and says how it is answered.
void onFileDialog(std::function<void(QFileDialog*)> act) {
    whenDialogShown([act](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (!files || !nameField(files))
            return false;
        act(files);
        return true;
    });
}

// Answers the next quality question with `quality` (nothing: Cancel), noting what it proposed;
// the digits are typed at once, into the widget that has the focus as the question shows.
void onQualityPrompt(std::optional<int> quality, int* proposed, const QString& screenshot = {}) {
    whenDialogShown([=](QWidget* dialog) {
        auto* prompt = qobject_cast<QualityPrompt*>(dialog);
        if (!prompt)
            return false;
        *proposed = prompt->field()->value();
        if (!screenshot.isEmpty())
            saveScreenshot(prompt, screenshot);
        if (quality) {
            QTest::keyClicks(prompt->focusWidget(), QString::number(*quality));
            prompt->exportButton()->click();
        } else {
            prompt->reject();
        }
        return true;
    });
}

} // namespace

class ExportPanelTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

    std::unique_ptr<Window> windowWith(const QString& photoName, QSize size = {64, 48}) {
        auto w = std::make_unique<Window>();
        const QString path = folder_.filePath(photoName);
        const QByteArray format = QFileInfo(photoName).suffix().toLatin1();
        if (!makePhoto(size.width(), size.height()).save(path, format.constData()) ||
            !openAndWait(w->model, path))
            return nullptr;
        w->window.show();
        if (!QTest::qWaitForWindowExposed(&w->window))
            return nullptr;
        return w;
    }

    // Triggers File > Export… and returns once the panel is done; exportFinished's outcome,
    // or nothing when no export started.
    static std::optional<bool> exportThroughPanel(Window& w) {
        QSignalSpy finished(&w.model.io(), &DocumentIO::exportFinished);
        w.window.commands()->action(Command::exportPhoto)->trigger();
        if (!w.model.activity().isRunning(Work::exporting) && finished.isEmpty())
            return std::nullopt;
        if (finished.isEmpty() && !finished.wait(60000))
            return false;
        return finished.first().first().toBool();
    }

  private slots:
    void initTestCase() { QVERIFY(folder_.isValid()); }
    void init() { QSettings().clear(); }

    // A photo file: its folder, its name with -edited in its own format; the name follows
    // the filter chosen; cancelling starts nothing.
    void dialogProposesThePhotosNameAndFolder() {
        auto w = windowWith("beach.jpg");
        QVERIFY(w);
        Proposal seen;
        QString afterPng;
        onFileDialog([&](QFileDialog* dialog) {
            seen = {dialog->directory().absolutePath(), nameField(dialog)->text(),
                    dialog->selectedNameFilter(), dialog->windowTitle(), dialog->nameFilters()};
            saveScreenshot(dialog, "offscreen-export-dialog.png");
            chooseFilter(dialog, ImageFormat::png);
            afterPng = nameField(dialog)->text();
            dialog->reject();
        });
        QCOMPARE(exportThroughPanel(*w), std::nullopt);
        QCOMPARE(seen.title, QString("Export"));
        QCOMPARE(seen.folder, QDir(folder_.path()).absolutePath());
        QCOMPARE(seen.name, QString("beach-edited.jpg"));
        QCOMPARE(seen.filter, exportFilter(ImageFormat::jpeg));
        QCOMPARE(seen.filters, exportFilters());
        QCOMPARE(afterPng, QString("beach-edited.png"));
        QVERIFY(!QFileInfo::exists(folder_.filePath("beach-edited.jpg")));
    }

    // Image data has no folder or name: the last folder used and Skivo-edited.png.
    void imageDataProposesSkivoEdited() {
        Window w;
        QVERIFY(loadImage(w.model, makePhoto(40, 30)));
        QTemporaryDir last;
        SessionMemory::setLastFolder(last.path());
        Proposal seen;
        onFileDialog([&](QFileDialog* dialog) {
            seen = {dialog->directory().absolutePath(), nameField(dialog)->text(),
                    dialog->selectedNameFilter(), QString(), QStringList()};
            dialog->reject();
        });
        QCOMPARE(exportThroughPanel(w), std::nullopt);
        QCOMPARE(seen.folder, QDir(last.path()).absolutePath());
        QCOMPARE(seen.name, QString("Skivo-edited.png"));
        QCOMPARE(seen.filter, exportFilter(ImageFormat::png));
    }

    // PNG asks nothing more: the file is written with the suffix of the filter, confirmed by
    // name, and the export folder is remembered.
    void pngExportsWithoutAQuality() {
        auto w = windowWith("dunes.tif");
        QVERIFY(w);
        onFileDialog([](QFileDialog* dialog) {
            chooseFilter(dialog, ImageFormat::png);
            nameField(dialog)->setText("dunes for print");
            QMetaObject::invokeMethod(dialog, "accept");
        });
        // A quality question is turned away, should it (wrongly) show up meanwhile.
        bool asked = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&asked] {
            if (auto* prompt = qobject_cast<QualityPrompt*>(QApplication::activeModalWidget())) {
                asked = true;
                prompt->reject();
            }
        });
        watch.start(20);
        QCOMPARE(exportThroughPanel(*w), std::optional(true));
        QVERIFY(!asked);
        const QString written = folder_.filePath("dunes for print.png");
        QCOMPARE(QImage(written, "png").size(), QSize(64, 48));
        QCOMPARE(w->model.activity().notice(), QString("Exported dunes for print.png"));
        QCOMPARE(SessionMemory::lastFolder(), QDir(folder_.path()).absolutePath());
    }

    // JPEG and WebP ask for a quality, 92 at first and then the last one chosen; cancelling
    // the question exports nothing.
    void lossyFormatsAskTheQuality() {
        auto w = windowWith("lake.png");
        QVERIFY(w);
        onFileDialog([](QFileDialog* dialog) {
            chooseFilter(dialog, ImageFormat::jpeg);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        int proposed = 0;
        onQualityPrompt(70, &proposed);
        QCOMPARE(exportThroughPanel(*w), std::optional(true));
        QCOMPARE(proposed, 92);
        QCOMPARE(SessionMemory::exportQuality(), 70);
        QCOMPARE(QImageReader(folder_.filePath("lake-edited.jpg")).format(), QByteArray("jpeg"));

        onFileDialog([](QFileDialog* dialog) {
            chooseFilter(dialog, ImageFormat::webp);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        onQualityPrompt(std::nullopt, &proposed, "offscreen-export-quality.png");
        QCOMPARE(exportThroughPanel(*w), std::nullopt);
        QCOMPARE(proposed, 70);
        QVERIFY(!QFileInfo::exists(folder_.filePath("lake-edited.webp")));
    }

    // The name typed without a suffix is asked about as written, with .png, by the dialog
    // itself: No keeps the dialog up and the file as it was.
    void replaceIsAskedOnTheNameWritten() {
        auto w = windowWith("pier.png");
        QVERIFY(w);
        const QString existing = folder_.filePath("pier-edited.png");
        QVERIFY(writeFile(existing, "an earlier export"));
        QString question;
        int dialogs = 0;
        std::function<void(QFileDialog*)> act = [&](QFileDialog* dialog) {
            if (++dialogs > 1) {
                dialog->reject();
                return;
            }
            nameField(dialog)->setText("pier-edited");
            answerNextDialog("No", [&](QWidget* box) {
                if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
                    question = label->text();
                onFileDialog(act);
            });
            QMetaObject::invokeMethod(dialog, "accept");
        };
        onFileDialog(act);
        QCOMPARE(exportThroughPanel(*w), std::nullopt);
        QCOMPARE(question, QString("pier-edited.png already exists.\nDo you want to replace it?"));
        QCOMPARE(dialogs, 2);
        QCOMPARE(readFile(existing), QByteArray("an earlier export"));
    }

    // A folder that refuses the file ends nothing: the message names the file, the folder
    // and the reason and offers another folder; the dialog comes back with the name and the
    // format chosen, and the export goes there.
    void refusedFolderKeepsTheChoice() {
        auto w = windowWith("harbour.png");
        QVERIFY(w);
        QString message, nameAgain, filterAgain;
        std::function<void(QFileDialog*)> again = [&](QFileDialog* dialog) {
            nameAgain = nameField(dialog)->text();
            filterAgain = dialog->selectedNameFilter();
            nameField(dialog)->setText(folder_.filePath("kept.png"));
            QMetaObject::invokeMethod(dialog, "accept");
        };
        onFileDialog([&](QFileDialog* dialog) {
            chooseFilter(dialog, ImageFormat::tiff);
            // Nobody, root included, creates files in /proc.
            nameField(dialog)->setText("/proc/kept.tif");
            answerNextDialog("Choose Another Folder…", [&](QWidget* box) {
                if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
                    message = label->text();
                saveScreenshot(box, "offscreen-export-folder-refused.png");
                onFileDialog(again);
            });
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QCOMPARE(exportThroughPanel(*w), std::optional(true));
        QVERIFY2(message.startsWith("kept.tif can't be written in /proc: ") &&
                     message.endsWith(". Choose another folder for it?"),
                 qPrintable(message));
        QCOMPARE(nameAgain, QString("kept.tif"));
        QCOMPARE(filterAgain, exportFilter(ImageFormat::tiff));
        // The name typed the second time decides, as the dialog returned it.
        QCOMPARE(QImageReader(folder_.filePath("kept.png")).format(), QByteArray("png"));
    }

    // A name whose suffix is no export format comes back in the dialog with the filter's,
    // so the name written is always one the dialog returned.
    void otherSuffixComesBackToTheDialog() {
        auto w = windowWith("cliff.png");
        QVERIFY(w);
        QStringList names;
        std::function<void(QFileDialog*)> act = [&](QFileDialog* dialog) {
            names << nameField(dialog)->text();
            if (names.size() > 1) {
                dialog->reject();
                return;
            }
            nameField(dialog)->setText("cliff.heic");
            onFileDialog(act);
            QMetaObject::invokeMethod(dialog, "accept");
        };
        onFileDialog(act);
        QCOMPARE(exportThroughPanel(*w), std::nullopt);
        QCOMPARE(names, (QStringList{"cliff-edited.png", "cliff.heic.png"}));
        QVERIFY(!QFileInfo::exists(folder_.filePath("cliff.heic")));
    }
};

SKIVO_TEST_MAIN(QApplication, ExportPanelTest)
#include "export_panel_test.moc"
