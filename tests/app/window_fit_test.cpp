// The window fits: the bottom bar at the first window's width and at every width down to the
// window's smallest, with each text the bar can show, has no widget over another and no text
// cut (a message shows its beginning, ended by an ellipsis, and is whole in its tooltip); the
// first window fits the screen's free area. The screen is the one the test runs on: CTest
// runs this program on a 1920 x 1080 screen, a 1366 x 768 laptop's and a 1080p screen at
// 150 %.
#include "app_test_support.h"
#include "app/bottom_bar.h"
#include "app/canvas_area.h"
#include "canvas/canvas_widget.h"
#include "app/commands.h"
#include "app/drop_intake.h"
#include "app/elided_label.h"
#include "app/main_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>

using namespace skivo;
using namespace skivo::test;

namespace {

// Lets the layouts settle after a resize or a new text.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

// The bar's visible widgets that hold no visible widget themselves, with their rectangles
// in the bar.
QList<QPair<QWidget*, QRect>> parts(BottomBar* bar) {
    QList<QPair<QWidget*, QRect>> found;
    for (QWidget* w : bar->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(bar))
            continue;
        bool holds = false;
        for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            holds = holds || child->isVisibleTo(bar);
        if (!holds)
            found.append({w, QRect(w->mapTo(bar, QPoint(0, 0)), w->size())});
    }
    return found;
}

QString nameOf(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w))
        return QStringLiteral("label \"%1\"").arg(label->text());
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return QStringLiteral("button \"%1\"").arg(button->text());
    return QString::fromLatin1(w->metaObject()->className());
}

// Empty when the bar is sound, else what is wrong.
QString barProblems(BottomBar* bar) {
    QStringList problems;
    const auto all = parts(bar);
    for (int i = 0; i < all.size(); ++i) {
        const auto& [w, r] = all[i];
        if (r.isEmpty() &&
            !(qobject_cast<QLabel*>(w) && qobject_cast<QLabel*>(w)->text().isEmpty()))
            problems << nameOf(w) + " has no room";
        if (!bar->rect().contains(r))
            problems << nameOf(w) + " reaches out of the bar";
        for (int j = i + 1; j < all.size(); ++j)
            if (r.intersects(all[j].second))
                problems << nameOf(w) + " overlaps " + nameOf(all[j].first);
        const QFontMetrics fm = w->fontMetrics();
        if (auto* elided = qobject_cast<ElidedLabel*>(w)) {
            const QString shown = elided->shownText();
            if (fm.horizontalAdvance(shown) > elided->contentsRect().width())
                problems << nameOf(w) + " shows more than its width";
            if (!elided->text().isEmpty() && elided->toolTip() != elided->text())
                problems << nameOf(w) + " lacks its whole text in the tooltip";
            // Cut at the end only: what shows is the text's beginning.
            if (shown != elided->text() &&
                !(shown.endsWith(QChar(0x2026)) && elided->text().startsWith(shown.chopped(1))))
                problems << nameOf(w) + " is cut elsewhere than at its end: " + shown;
            if (!elided->text().isEmpty() && shown.size() < 4)
                problems << nameOf(w) + " shows almost nothing: " + shown;
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            const QStringList lines = label->text().split('\n');
            for (const QString& line : lines)
                if (fm.horizontalAdvance(line) > label->contentsRect().width())
                    problems << nameOf(w) + " is wider than its room";
            if (label->pixmap().isNull() &&
                int(lines.size()) * fm.lineSpacing() > label->contentsRect().height() + 2)
                problems << nameOf(w) + " is taller than its room";
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (r.width() < button->sizeHint().width())
                problems << nameOf(w) + " is narrower than its title";
        } else if (auto* slider = qobject_cast<QSlider*>(w)) {
            if (r.width() < slider->minimumWidth())
                problems << "a slider is squeezed";
        }
    }
    return problems.join("; ");
}

// Names the screen in a screenshot's name: the program runs on several.
QString shot(const QString& what) {
    const QSize screen = QGuiApplication::primaryScreen()->size();
    return QStringLiteral("offscreen-%1x%2-%3.png")
        .arg(screen.width())
        .arg(screen.height())
        .arg(what);
}

} // namespace

class WindowFitTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        const QString error = installNetwork("lama_identity.onnx");
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // Each state adds to the one before: a photo larger than the working picture, erased
    // once; a confirmation with a long name; a failure with what the system said; the view
    // enlarged past the working picture.
    void bottomBarFitsAtEveryWidth() {
        QTemporaryDir folder;
        const QString photo = folder.filePath("photo.png");
        QVERIFY(makePhoto(3400, 1600).save(photo, "PNG"));
        Window w;
        QVERIFY(waitUntilReady(w.model.lama()));
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        BottomBar* bar = w.window.bottomBar();

        const int first = w.window.width();
        const int smallest = w.window.minimumSizeHint().width();
        QVERIFY(smallest <= MainWindow::kMinimumContent.width() + 2);
        QList<int> widths = {first, 1180, 1024, smallest};
        for (int width = first - 23; width > smallest; width -= 23)
            widths << width;

        const QList<QPair<QString, std::function<bool()>>> states = {
            {"empty", [] { return true; }},
            {"photo",
             [&] {
                 return openAndWait(w.model, photo) && paintStroke(w.model, {900, 800}, 60);
             }},
            {"erased",
             [&] {
                 QSignalSpy finished(&w.model.eraser(), &EraseOperation::finished);
                 w.model.erase();
                 return finished.wait(60000) && w.model.document().passCount() == 1;
             }},
            {"saved",
             [&] {
                 return saveAndWait(w.model,
                                    folder.filePath("the-beach-at-low-tide-with-the-whole-"
                                                    "family-on-the-last-day-of-summer.png"));
             }},
            {"failed",
             [&] {
                 return !saveAndWait(w.model, folder.filePath("no/such/folder/with/a/rather/"
                                                              "long/name/Skivo.png")) &&
                        w.model.activity().message() &&
                        !w.model.activity().messageDetail().isEmpty();
             }},
            {"enlarged",
             [&] {
                 w.window.commands()->action(Command::actualSize)->trigger();
                 w.window.commands()->action(Command::zoomIn)->trigger();
                 return true;
             }},
        };
        for (const auto& [name, enter] : states) {
            QVERIFY2(enter(), qPrintable(name));
            for (int width : widths) {
                w.window.resize(width, w.window.height());
                settle();
                QCOMPARE(w.window.width(), width);
                const QString problems = barProblems(bar);
                if (!problems.isEmpty())
                    saveScreenshot(&w.window,
                                   shot(QStringLiteral("bar-wrong-%1-%2").arg(name).arg(width)));
                QVERIFY2(
                    problems.isEmpty(),
                    qPrintable(QStringLiteral("%1 at %2: %3").arg(name).arg(width).arg(problems)));
                if (width == first || width == 1024 || width == smallest)
                    saveScreenshot(bar, shot(QStringLiteral("bar-%1-%2").arg(name).arg(width)));
            }
        }
    }

    // A message coming or going leaves the bar's height as it was, so the canvas keeps still.
    void messageKeepsTheBarsHeight() {
        Window w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QVERIFY(loadImage(w.model, makePhoto(640, 480)));
        for (int width : {1180, 1024, w.window.minimumSizeHint().width()}) {
            w.window.resize(width, w.window.height());
            settle();
            const int height = w.window.bottomBar()->height();
            w.model.activity().setMessage(
                QString("Couldn't read that file as an image, which is a rather "
                        "long sentence to show in a bar."));
            settle();
            QCOMPARE(w.window.bottomBar()->height(), height);
            w.model.activity().setMessage(std::nullopt);
        }
    }

    // An old message goes at the user's next action: a command, a click in the bar, a press
    // on the canvas; a command that fails sets its own.
    void oldMessageClearsAtTheNextAction() {
        Window w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QVERIFY(loadImage(w.model, makePhoto(640, 480)));
        CanvasWidget* canvas = w.window.canvasArea()->canvas();
        const QList<QPair<QString, std::function<void()>>> actions = {
            {"command", [&] { w.window.commands()->action(Command::zoomIn)->trigger(); }},
            {"bar", [&] { w.window.bottomBar()->eraserButton()->click(); }},
            {"canvas", [&] { QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(200, 200)); }},
        };
        for (const auto& [name, act] : actions) {
            w.model.activity().setMessage(QString("Couldn't read that file as an image."));
            act();
            QVERIFY2(!w.model.activity().message(), qPrintable(name));
            QCOMPARE(w.window.bottomBar()->status()->text(), QString());
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(200, 200));
        }
        w.model.activity().setMessage(QString("Couldn't read that file as an image."));
        QGuiApplication::clipboard()->clear();
        w.window.commands()->action(Command::paste)->trigger();
        QCOMPARE(w.model.activity().messageText(), QString::fromUtf8(kNoImageOnClipboard));
    }

    // The first window lies within the screen's free area, leaving room for a frame, and is
    // no larger than it needs to be.
    void firstWindowFitsTheScreen() {
        Window w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        const QRect free = w.window.screen()->availableGeometry();
        const QRect frame = w.window.frameGeometry();
        QVERIFY2(free.contains(frame), qPrintable(QStringLiteral("%1,%2 %3 x %4 on %5 x %6")
                                                      .arg(frame.x())
                                                      .arg(frame.y())
                                                      .arg(frame.width())
                                                      .arg(frame.height())
                                                      .arg(free.width())
                                                      .arg(free.height())));
        QVERIFY(w.window.height() <= free.height() - MainWindow::kFrameAllowance.height());
        QVERIFY(w.window.width() <= MainWindow::kFirstSize.width());
        QVERIFY(w.window.height() <= MainWindow::kFirstSize.height());
        if (free.width() >= 1400 && free.height() >= 900)
            QCOMPARE(w.window.size(), MainWindow::kFirstSize);
        // A photo open keeps it inside, the bar's texts under its controls or not.
        QTemporaryDir folder;
        const QString photo = folder.filePath("photo.png");
        QVERIFY(makePhoto(3400, 1600).save(photo, "PNG"));
        QVERIFY(openAndWait(w.model, photo));
        settle();
        QVERIFY(free.contains(w.window.frameGeometry()));
        QCOMPARE(barProblems(w.window.bottomBar()), QString());
        saveScreenshot(&w.window, shot("first-window"));
    }
};

SKIVO_TEST_MAIN(QApplication, WindowFitTest)
#include "window_fit_test.moc"
