// Photos dropped on the canvas area: hand-made drag and drop events (no platform here
// delivers real ones), the first item only, file addresses before image bytes.
#include "app_test_support.h"
#include "background_work.h"
#include "app/canvas_area.h"
#include "app/drop_highlight.h"
#include "app/drop_intake.h"
#include "app/main_window.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <memory>

using namespace skivo;
using namespace skivo::test;

namespace {

// Saves a plain test photo of the given size in the temporary folder. The tests give their photos
// different sizes, so that documentSize() tells which one was opened.
QString writePhoto(const QString& name, QSize size) {
    const QString path = QDir(QDir::tempPath()).filePath(name);
    makePhoto(size.width(), size.height()).save(path, "PNG");
    return path;
}

// The form in which a file manager hands over a dropped file, here built from a local path.
QUrl fileUrl(const QString& path) {
    return QUrl::fromLocalFile(path);
}

// Sends a drop at the centre of the area; returns whether it was accepted.
bool drop(CanvasArea* area, QMimeData* mime) {
    // Halved as floating point, so an odd width keeps its half pixel: 75 gives 37.5.
    const QPointF centre(area->width() / 2.0, area->height() / 2.0);
    // A drag always enters a widget before it is dropped there, so the area gets the events in
    // that order. sendEvent() returns only once the area has handled the event, which is why the
    // answer can be read straight after it.
    QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &enter);
    QDropEvent dropEvent(centre, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &dropEvent);
    return dropEvent.isAccepted();
}

// An invalid size, (-1, -1), stands for no document, so a comparison with a real size fails
// instead of reading through a null pointer.
QSize documentSize(const Editor& model) {
    if (!model.document().current())
        return {};
    return {int(model.document().current()->width), int(model.document().current()->height)};
}

} // namespace

class DropIntakeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Editor> model_;
    // Holds the address of *model_, so it comes after it here and is destroyed before it.
    std::unique_ptr<MainWindow> window_;
    CanvasArea* area() { return window_->canvasArea(); }

  private slots:
    // Runs before each test and each data row; dropWhileErasingKeepsThePhoto() also calls it by
    // hand to start over.
    void init() {
        model_ = std::make_unique<Editor>();
        window_ = std::make_unique<MainWindow>(model_.get());
        window_->show();
    }

    void cleanup() {
        // The window goes first because it was built on a pointer to the model.
        window_.reset();
        model_.reset();
    }

    void onlyTheFirstOfThreeFilesOpens() {
        auto* mime = new QMimeData;
        mime->setUrls({fileUrl(writePhoto("first.png", {64, 48})),
                       fileUrl(writePhoto("second.png", {50, 50})),
                       fileUrl(writePhoto("third.png", {30, 70}))});
        // A hand-made drop event doesn't own its mime data, so the test has to free it; it lives
        // until the end of the test, past the delayed load.
        std::unique_ptr<QMimeData> owner(mime);
        QVERIFY(drop(area(), mime));
        QVERIFY(!model_->document().hasPicture()); // the load runs after the drop returns
        QTRY_VERIFY(model_->document().hasPicture());
        // If the second or third file were loaded too, it would replace the first by the time this
        // returns, and the size below would be 50 x 50 or 30 x 70.
        QVERIFY(finishBackgroundWork());
        QCOMPARE(documentSize(*model_), QSize(64, 48));
    }

    void aFileAddressWinsOverImageBytes() {
        QMimeData mime;
        mime.setUrls({fileUrl(writePhoto("file.png", {40, 30}))});
        // The bytes hold a 50 x 20 picture and the file a 40 x 30 one, so the size shows which of
        // the two was used.
        mime.setData("image/png", encode(makePhoto(50, 20), "png"));
        QVERIFY(drop(area(), &mime));
        QTRY_VERIFY(model_->document().hasPicture());
        QCOMPARE(documentSize(*model_), QSize(40, 30));
    }

    void imageBytesOpen() {
        QMimeData mime;
        // A format that holds no image, offered beside the bytes, must not get in the way of them.
        mime.setData("text/plain", "a picture");
        mime.setData("image/jpeg", encode(makePhoto(36, 24), "jpg"));
        QVERIFY(drop(area(), &mime));
        QTRY_VERIFY(model_->document().hasPicture());
        QCOMPARE(documentSize(*model_), QSize(36, 24));
    }

    void refused_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<bool>("withText");
        // The first item is a web address; a later one is an image file.
        QTest::newRow("first item is a web address")
            << QList<QUrl>{QUrl("https://example.org/photo.png"),
                           fileUrl(writePhoto("later.png", {20, 20}))}
            << false;
        // An empty list leaves the mime data without any addresses, so this row and the next
        // differ only in the text.
        QTest::newRow("only text") << QList<QUrl>{} << true;
        QTest::newRow("nothing") << QList<QUrl>{} << false;
    }

    void refused() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(bool, withText);
        QMimeData mime;
        if (!urls.isEmpty())
            mime.setUrls(urls);
        if (withText)
            mime.setText("not a photo");
        // The refusal is checked at three levels: the test made while hovering, the intake
        // function itself, and the events sent to the area.
        QVERIFY(!dropIsAcceptable(&mime)); // no highlight for what the drop refuses
        QVERIFY(!handleDrop(&mime, model_.get(), window_->unsavedWorkGuard()));
        QVERIFY(!drop(area(), &mime));
        // A load that was wrongly started would end only later, so the background work is drained
        // before looking for a picture or a message.
        QVERIFY(finishBackgroundWork());
        QVERIFY(!model_->document().hasPicture());
        QVERIFY(!model_->activity().message());
    }

    void unreadableDropsSayWhy_data() {
        QTest::addColumn<bool>("asFile");
        QTest::addColumn<QString>("message");
        // The wording depends on the route: a dropped file is called "that file", bare bytes "that
        // image".
        QTest::newRow("file") << true << "Couldn't read that file as an image.";
        QTest::newRow("bytes") << false << "Couldn't read that image.";
    }

    void unreadableDropsSayWhy() {
        QFETCH(bool, asFile);
        QFETCH(QString, message);
        QMimeData mime;
        if (asFile) {
            const QString path = QDir(QDir::tempPath()).filePath("notes.png");
            QVERIFY(writeFile(path, "these are notes, not pixels"));
            mime.setUrls({fileUrl(path)});
        } else {
            mime.setData("image/png", "these are notes, not pixels");
        }
        // Accepted even though the content is no image: the drop is judged by its address or its
        // format, and the failure to decode shows up afterwards as a message.
        QVERIFY(drop(area(), &mime));
        QTRY_COMPARE(model_->activity().messageText(), message);
        QVERIFY(!model_->document().hasPicture());
    }

    void highlightWhileHovering() {
        DropHighlight* highlight = area()->dropHighlight();
        // Hidden at the start, so that its later appearance is due to the drag alone.
        QVERIFY(!highlight->isVisible());
        QMimeData mime;
        mime.setUrls({fileUrl(writePhoto("hover.png", {20, 20}))});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(area(), &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(area()->dropTargeted());
        QVERIFY(highlight->isVisible());
        // The highlight has to cover the whole area, in the area's own coordinates.
        QCOMPARE(highlight->geometry(), area()->rect());
        saveScreenshot(window_.get(), "offscreen-drop-highlight.png");
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(area(), &leave);
        QVERIFY(!highlight->isVisible());

        // A drag with nothing to open gets no highlight.
        QMimeData text;
        text.setText("words");
        QDragEnterEvent other(QPoint(50, 50), Qt::CopyAction, &text, Qt::LeftButton,
                              Qt::NoModifier);
        // Sent after the leave event, with the highlight already hidden, so one that shows now
        // could only come from this drag.
        QCoreApplication::sendEvent(area(), &other);
        QVERIFY(!other.isAccepted());
        QVERIFY(!highlight->isVisible());
    }

    void dropWhileErasingKeepsThePhoto() {
        // An empty text means that the network was installed.
        const QString error = installNetwork("lama_identity.onnx");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // init() made the first editor before the network was there; starting over gives this test
        // one that is created with it in place.
        cleanup();
        init();
        QVERIFY(waitUntilReady(model_->lama()));
        QVERIFY(loadImage(*model_, makePhoto(600, 400)));
        QVERIFY(paintStroke(*model_, {300, 200}, 50));
        // Made before erase(), so that the finished signal can't be missed.
        QSignalSpy finished(&model_->eraser(), &EraseOperation::finished);
        model_->erase();
        // Makes sure that the drop below lands while the erase is still running; otherwise the
        // test would prove nothing.
        QVERIFY(model_->activity().isBusy());
        QMimeData mime;
        mime.setUrls({fileUrl(writePhoto("during.png", {30, 30}))});
        // The area still accepts the drop while busy; what counts is that the 30 x 30 photo
        // doesn't replace the 600 x 400 one, even after all work is done.
        QVERIFY(drop(area(), &mime));
        QVERIFY(finished.wait(60000));
        QVERIFY(finishBackgroundWork());
        QCOMPARE(documentSize(*model_), QSize(600, 400));
        // The tests share one home, so the network is taken away again for those that follow.
        removeNetwork();
    }
};

SKIVO_TEST_MAIN(QApplication, DropIntakeTest)
#include "drop_intake_test.moc"
