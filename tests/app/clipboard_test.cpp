// Edit > Copy and Edit > Paste through their shortcuts in an active window: Ctrl+C leaves
// PNG bytes of the picture on the clipboard, Ctrl+V opens the clipboard's image as a drop of
// it would, and a clipboard with no image says so.
#include "app_test_support.h"
#include "background_work.h"
#include "app/commands.h"
#include "app/drop_intake.h"
#include "imaging/image_source.h"
#include "app/main_window.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <memory>

using namespace skivo;
using namespace skivo::test;

namespace {

// With no document this gives the invalid QSize(-1, -1), which equals no real picture's size.
QSize documentSize(const Editor& model) {
    if (!model.document().current())
        return {};
    return {int(model.document().current()->width), int(model.document().current()->height)};
}

} // namespace

class ClipboardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Editor> model_;
    // Declared after model_, whose address it was given, so that it is also destroyed first.
    std::unique_ptr<MainWindow> window_;

    // Shortcuts reach only an active window, so each test here calls this before it presses keys.
    bool activate() {
        window_->show();
        window_->activateWindow();
        return QTest::qWaitForWindowActive(window_.get());
    }

  private slots:
    void init() {
        model_ = std::make_unique<Editor>();
        window_ = std::make_unique<MainWindow>(model_.get());
        // The clipboard belongs to the whole process: without this, what one test or data row left
        // there would be seen by the next.
        QGuiApplication::clipboard()->clear();
    }

    void cleanup() {
        window_.reset();
        model_.reset();
    }

    void ctrlCPutsPngOnTheClipboard() {
        QVERIFY(loadImage(*model_, makePhoto(72, 40)));
        QVERIFY(activate());
        QCOMPARE(window_->commands()->action(Command::copy)->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_C));
        // The spy must exist before the key press, or a copy that finished early would go
        // unnoticed.
        QSignalSpy copied(&model_->io(), &DocumentIO::copyFinished);
        QTest::keyClick(window_.get(), Qt::Key_C, Qt::ControlModifier);
        QVERIFY(copied.wait(60000));
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime && mime->hasFormat("image/png"));
        const QImage back = QImage::fromData(mime->data("image/png"), "PNG");
        QCOMPARE(back.size(), QSize(72, 40));
        // QImage's comparison also looks at the pixel format, so both sides are brought to RGB32.
        // PNG is lossless, so the pixels must then match exactly.
        QCOMPARE(back.convertToFormat(QImage::Format_RGB32),
                 model_->document().current()->drawable().convertToFormat(QImage::Format_RGB32));
    }

    void ctrlVOpensTheClipboardImage_data() {
        QTest::addColumn<bool>("asFile");
        QTest::addColumn<QSize>("size");
        // The rows differ in size as well as in route, so the size check can't pass on a picture
        // left from the other row.
        QTest::newRow("png bytes") << false << QSize(36, 24);
        QTest::newRow("a copied file") << true << QSize(50, 30);
    }

    void ctrlVOpensTheClipboardImage() {
        QFETCH(bool, asFile);
        QFETCH(QSize, size);
        auto* mime = new QMimeData;
        if (asFile) {
            const QString path = QDir(QDir::tempPath()).filePath("copied.png");
            QVERIFY(makePhoto(size.width(), size.height()).save(path, "PNG"));
            mime->setUrls({QUrl::fromLocalFile(path)});
        } else {
            mime->setData("image/png", encode(makePhoto(size.width(), size.height()), "png"));
        }
        // The clipboard takes ownership of mime here, so the test must not delete it.
        QGuiApplication::clipboard()->setMimeData(mime);
        QVERIFY(activate());
        QTest::keyClick(window_.get(), Qt::Key_V, Qt::ControlModifier);
        // The picture may arrive after the key press has returned, so this runs the event loop
        // until it does.
        QTRY_VERIFY(model_->document().hasPicture());
        QCOMPARE(documentSize(*model_), size);
        QVERIFY(!model_->activity().message());
        saveScreenshot(window_.get(), "offscreen-pasted.png");
    }

    // A paste has the cap of a file: more bytes than a file may have are refused unread.
    void pasteOverTheInputCapIsRefused() {
        // One byte over the cap of 512 MB: the message expected below says 513 MB, so the size is
        // rounded up to whole megabytes.
        QByteArray huge(kMaxImageFileBytes + 1, '\0');
        const QByteArray png = encode(makePhoto(4, 4), "png");
        // A real PNG at the front makes the size the only reason to refuse: a 4 x 4 picture would
        // open from these first bytes.
        std::copy(png.begin(), png.end(), huge.begin());
        auto* mime = new QMimeData;
        mime->setData("image/png", huge);
        // QByteArray shares its data, so this gives up only the test's own hold on it; the mime
        // data keeps the bytes.
        huge.clear();
        QGuiApplication::clipboard()->setMimeData(mime);
        QVERIFY(activate());
        QTest::keyClick(window_.get(), Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(model_->activity().messageText(),
                     "That image is too large to open: 513 MB, and Skivo opens images of up to "
                     "512 MB.");
        QVERIFY(!model_->document().hasPicture());
        // Frees the half gigabyte now instead of holding it until the next init().
        QGuiApplication::clipboard()->clear();
    }

    void pasteWithoutAnImageSaysSo() {
        QGuiApplication::clipboard()->setText("words, not pixels");
        QVERIFY(activate());
        QTest::keyClick(window_.get(), Qt::Key_V, Qt::ControlModifier);
        // Compared without waiting: the message has to be there as soon as the key press returns.
        // The background work is drained afterwards to show that no picture follows.
        QCOMPARE(model_->activity().messageText(), QString::fromUtf8(kNoImageOnClipboard));
        QVERIFY(finishBackgroundWork());
        QVERIFY(!model_->document().hasPicture());
    }
};

SKIVO_TEST_MAIN(QApplication, ClipboardTest)
#include "clipboard_test.moc"
