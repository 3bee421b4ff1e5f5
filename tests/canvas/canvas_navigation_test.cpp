// Geometry, zoom, pinch, smart zoom, wheel, Space-drag and middle-button pan with their
// cursors, and the bracket keys.
#include "canvas/canvas_geometry.h"
#include "canvas_test_support.h"

#include <QKeyEvent>
#include <QTest>
#include <cmath>

using namespace skivo;
using namespace skivo::test;

namespace {

// Records the keys that reach it, so a test can tell a key the canvas passed on.
class KeySink : public QWidget {
  public:
    // Codes in order of arrival, with repeats kept, so a test can check both which key came and
    // how often.
    QList<int> keys;

  protected:
    // The base class is not called, so the event stays accepted and goes no further up.
    void keyPressEvent(QKeyEvent* e) override { keys << e->key(); }
};

// The fit leaves 40 points of each side free, so this view offers 800 x 500 to the photo.
constexpr QSize kView(840, 540);

// Space pressed or released; a repeat comes as a release and press pair marked autorepeat.
void space(QWidget* w, QEvent::Type type, bool autoRepeat = false) {
    // sendEvent delivers before it returns, so the event can live on the stack and a test can
    // check the cursor on the next line.
    QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), autoRepeat);
    QApplication::sendEvent(w, &event);
}

Qt::CursorShape shape(const QWidget* w) {
    return w->cursor().shape();
}

} // namespace

// Each test drives the widget with synthetic events and then reads back zoom, pan, cursor or brush
// size. With the 400 x 300 photo from init the fit is min(800 / 400, 500 / 300) = 5/3, which is
// the scale at zoom 1.
class CanvasNavigationTest : public QObject {
    Q_OBJECT

  private:
    Canvas canvas;

    // The image point under the view point p.
    QPointF imageUnder(QPointF p) const { return canvas.widget->geometry()->toImage(p); }

  private slots:
    // Qt Test runs init and cleanup around every data row, not just every slot, so no zoom, pan or
    // held key carries over from one row to the next.
    void init() {
        canvas = makeCanvas(kView);
        QVERIFY(loadImage(*canvas.model, makePhoto(400, 300)));
    }
    void cleanup() { canvas = {}; }

    void fitScale_data() {
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<QSizeF>("photo");
        QTest::addColumn<double>("fit");
        QTest::addColumn<QRectF>("rect");
        // min(800 / 4000, 500 / 3000) = 1/6 makes the photo 666.67 x 500, and centring it leaves
        // (840 - 666.67) / 2 = 86.67 on the left.
        QTest::newRow("landscape fits height") << QSizeF(840, 540) << QSizeF(4000, 3000) << 1.0 / 6
                                               << QRectF(86.0 + 2.0 / 3, 20, 666.0 + 2.0 / 3, 500);
        QTest::newRow("portrait fits height")
            << QSizeF(840, 540) << QSizeF(1000, 2000) << 0.25 << QRectF(295, 20, 250, 500);
        // The width less the margin is 30 - 40 = -10, which would give a negative scale; the floor
        // of 0.01 holds instead. The 40 x 30 result is centred on (15, 270), so it starts at x =
        // -5.
        QTest::newRow("30 points wide stays positive")
            << QSizeF(30, 540) << QSizeF(4000, 3000) << 0.01 << QRectF(-5, 255, 40, 30);
    }
    void fitScale() {
        QFETCH(QSizeF, view);
        QFETCH(QSizeF, photo);
        QFETCH(double, fit);
        QFETCH(QRectF, rect);
        // The slot has the same name and hides the free function inside the class, hence the
        // qualifier.
        QCOMPARE(skivo::fitScale(view, photo), fit);
        // Zoom 1 and no pan leave the fit itself as the scale and the photo centred in the view.
        const CanvasGeometry g = canvasGeometry(view, photo, 1.0, QPointF());
        QCOMPARE(g.scale, fit);
        QCOMPARE(g.rect, rect);
    }

    void widgetGeometryFollowsModelAndSize() {
        auto g = canvas.widget->geometry();
        QVERIFY(g);
        QCOMPARE(g->scale, 500.0 / 300); // (540 - 40) / 300
        QCOMPARE(g->rect.center(), QPointF(420, 270));
        // A zoom and pan set before the resize must survive it: only the fit is worked out again
        // for the new size.
        canvas.widget->view().show(2, QPointF(10, -20));
        canvas.widget->resize(440, 340);
        g = canvas.widget->geometry();
        QCOMPARE(g->scale, 2.0); // fit 1 at 440 x 340
        // The centre is half the view plus the pan, (230, 150). Half of 800 x 600 taken off puts
        // the top left corner at (-170, -150).
        QCOMPARE(g->rect, QRectF(220 + 10 - 400, 170 - 20 - 300, 800, 600));
        // The two mappings must undo each other, here for a point with both zoom and pan in
        // effect.
        QCOMPARE(g->toView(g->toImage(QPointF(33, 44))), QPointF(33, 44));
    }

    void noPhotoNoGeometry() {
        Canvas empty = makeCanvas(kView);
        QVERIFY(!empty.widget->geometry());
        // With no photo there is no image point to hold still, so neither the pinch nor the Ctrl
        // wheel below may change the zoom.
        gesture(empty.widget.get(), Qt::ZoomNativeGesture, QPointF(100, 100), 0.5);
        wheel(empty.widget.get(), QPointF(100, 100), QPoint(0, 100), QPoint(), Qt::ControlModifier);
        QCOMPARE(empty.widget->view().zoom(), 1.0);
        // Plain scrolling still moves the (empty) view state.
        wheel(empty.widget.get(), QPointF(100, 100), QPoint(5, 6), QPoint());
        QCOMPARE(empty.widget->view().pan(), QPointF(5, 6));
    }

    void zoomKeepsPointUnderCursor_data() {
        QTest::addColumn<double>("startZoom");
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("expectedZoom");
        QTest::newRow("in") << 1.0 << 1.5 << 1.5;
        QTest::newRow("out") << 1.0 << 0.5 << 0.5;
        // Zoom runs from 0.1 to 40. At a limit the effective factor is 1, so the pan has to stay
        // as well.
        QTest::newRow("held at 40") << 40.0 << 1.5 << 40.0;
        QTest::newRow("held at 0.1") << 0.1 << 0.5 << 0.1;
        // 30 x 2 would be 60. The pan must follow the factor really applied, 40 / 30, or the point
        // under the cursor would slide away.
        QTest::newRow("clamped to 40") << 30.0 << 2.0 << 40.0;
    }
    void zoomKeepsPointUnderCursor() {
        QFETCH(double, startZoom);
        QFETCH(double, factor);
        QFETCH(double, expectedZoom);
        canvas.widget->view().show(startZoom, QPointF(30, -12));
        const QPointF p(600, 150); // off the photo's centre, maybe off the photo
        const QPointF before = imageUnder(p);
        // For factor 1.5, p lies (180, -120) from the view's centre and (150, -108) from the
        // photo's. The latter grows to (225, -162), so the pan has to become (-45, 42) to keep p
        // on the same image point.
        canvas.widget->view().zoomBy(factor, p);
        QCOMPARE(canvas.widget->view().zoom(), expectedZoom);
        const QPointF after = imageUnder(p);
        // The tolerance is in image pixels and only allows for floating-point rounding in the two
        // mappings.
        QVERIFY2(std::abs(after.x() - before.x()) < 1e-9 && std::abs(after.y() - before.y()) < 1e-9,
                 "the image point under the pointer moved");
    }

    void pinchZoomsAboutFingers() {
        const QPointF p(500, 300);
        const QPointF before = imageUnder(p);
        // The gesture's value is a relative change: 0.25 multiplies the zoom by 1 + 0.25.
        gesture(canvas.widget.get(), Qt::ZoomNativeGesture, p, 0.25);
        QCOMPARE(canvas.widget->view().zoom(), 1.25);
        QVERIFY(std::abs(imageUnder(p).x() - before.x()) < 1e-9);
        canvas.widget->view().show(40, canvas.widget->view().pan());
        const QPointF pan = canvas.widget->view().pan();
        gesture(canvas.widget.get(), Qt::ZoomNativeGesture, p, 0.5);
        QCOMPARE(canvas.widget->view().zoom(), 40.0);
        // At the upper limit a further pinch must not shift the photo, which would happen if the
        // pan were scaled by 1.5 while the zoom stood still.
        QVERIFY(std::abs(canvas.widget->view().pan().x() - pan.x()) < 1e-6);
    }

    void smartZoom_data() {
        QTest::addColumn<double>("startZoom");
        QTest::addColumn<double>("expectedZoom");
        QTest::addColumn<bool>("reset");
        QTest::newRow("fitted zooms in") << 1.0 << 2.5 << false;
        // The threshold itself belongs to the zooming side: 1.01 x 2.5 = 2.525, while 1.02 already
        // goes back to the fit.
        QTest::newRow("at 1.01 still zooms in") << 1.01 << 2.525 << false;
        QTest::newRow("above 1.01 resets") << 1.02 << 1.0 << true;
        QTest::newRow("zoomed out zooms in") << 0.5 << 1.25 << false;
    }
    void smartZoom() {
        QFETCH(double, startZoom);
        QFETCH(double, expectedZoom);
        QFETCH(bool, reset);
        canvas.widget->view().show(startZoom, QPointF(40, 20));
        gesture(canvas.widget.get(), Qt::SmartZoomNativeGesture, QPointF(300, 200), 0);
        QVERIFY(std::abs(canvas.widget->view().zoom() - expectedZoom) < 1e-12);
        // Only a reset has a fixed pan. After zooming in, the pan depends on where the gesture
        // happened.
        if (reset)
            QCOMPARE(canvas.widget->view().pan(), QPointF(0, 0));
    }

    void ctrlWheelZooms_data() {
        QTest::addColumn<QPoint>("pixelDelta");
        QTest::addColumn<QPoint>("angleDelta");
        QTest::addColumn<double>("factor");
        // The factor is exp(points / 100). The angle delta of 120 is there to be passed over: used
        // instead, it would give exp(0.15).
        QTest::newRow("+100 points") << QPoint(0, 100) << QPoint(0, 120) << std::exp(1.0);
        QTest::newRow("-100 points") << QPoint(0, -100) << QPoint(0, -120) << std::exp(-1.0);
        // Without a pixel delta, 120 angle units count as 15 points, hence exp(15 / 100).
        QTest::newRow("one notch, no pixel delta") << QPoint() << QPoint(0, 120) << std::exp(0.15);
    }
    void ctrlWheelZooms() {
        QFETCH(QPoint, pixelDelta);
        QFETCH(QPoint, angleDelta);
        QFETCH(double, factor);
        const QPointF p(200, 100);
        const QPointF before = imageUnder(p);
        QVERIFY(wheel(canvas.widget.get(), p, pixelDelta, angleDelta, Qt::ControlModifier));
        QVERIFY(std::abs(canvas.widget->view().zoom() - factor) < 1e-12);
        QVERIFY(std::abs(imageUnder(p).y() - before.y()) < 1e-9);
        // The pointer is away from the view's centre, so holding its image point still is bound to
        // move the pan.
        QCOMPARE(canvas.widget->view().pan().isNull(), false);
    }

    void wheelPans_data() {
        QTest::addColumn<QPoint>("pixelDelta");
        QTest::addColumn<QPoint>("angleDelta");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<QPointF>("pan");
        // Pixel deltas go to the pan one to one on both axes, sign included.
        QTest::newRow("precise") << QPoint(3, -7) << QPoint(0, 0)
                                 << Qt::KeyboardModifiers(Qt::NoModifier) << QPointF(3, -7);
        QTest::newRow("wheel notch") << QPoint() << QPoint(0, 120)
                                     << Qt::KeyboardModifiers(Qt::NoModifier) << QPointF(0, 15);
        // Shift must not swap the axes or drop one of them.
        QTest::newRow("shift ignored")
            << QPoint(-4, 2) << QPoint(0, 0) << Qt::KeyboardModifiers(Qt::ShiftModifier)
            << QPointF(-4, 2);
    }
    void wheelPans() {
        QFETCH(QPoint, pixelDelta);
        QFETCH(QPoint, angleDelta);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(QPointF, pan);
        wheel(canvas.widget.get(), QPointF(10, 10), pixelDelta, angleDelta, mods);
        QCOMPARE(canvas.widget->view().pan(), pan);
        QCOMPARE(canvas.widget->view().zoom(), 1.0);
    }

    void middleDragPansWithoutPainting() {
        QWidget* w = canvas.widget.get();
        press(w, QPointF(400, 250), Qt::MiddleButton);
        dragTo(w, QPointF(430, 240), Qt::MiddleButton);
        dragTo(w, QPointF(440, 245), Qt::MiddleButton);
        release(w, QPointF(440, 245), Qt::MiddleButton);
        // The moves add up: (30, -10) and (10, 5) make (40, -5). The release is at the last drag
        // point and adds nothing.
        QCOMPARE(canvas.widget->view().pan(), QPointF(40, -5));
        QVERIFY(canvas.model->document().history().undoSteps().empty());
        QVERIFY(!canvas.model->document().mask()->hasPaint());
        // A new middle drag starts from its own press, not from the last one.
        press(w, QPointF(100, 100), Qt::MiddleButton);
        // Adds (1, 2) to the pan. Measured from the earlier drag's end at (440, 245), it would
        // jump by (-339, -143) instead.
        dragTo(w, QPointF(101, 102), Qt::MiddleButton);
        QCOMPARE(canvas.widget->view().pan(), QPointF(41, -3));
    }

    // The open hand while Space is held, the closed one while its drag pans; never paint.
    void spaceDragPansWithoutPainting() {
        QWidget* w = canvas.widget.get();
        hover(w, QPointF(300, 300));
        QCOMPARE(shape(w), Qt::CrossCursor);
        space(w, QEvent::KeyPress);
        QCOMPARE(shape(w), Qt::OpenHandCursor);
        // Holding a key down produces these pairs, so a release marked as autorepeat must not end
        // the Space mode.
        space(w, QEvent::KeyRelease, true);
        space(w, QEvent::KeyPress, true);
        QCOMPARE(shape(w), Qt::OpenHandCursor);

        press(w, QPointF(300, 300));
        // While Space is held, a press that would otherwise paint starts a pan.
        QVERIFY(canvas.widget->isPanning());
        QVERIFY(!canvas.widget->isPainting());
        QCOMPARE(shape(w), Qt::ClosedHandCursor);
        dragTo(w, QPointF(320, 290));
        dragTo(w, QPointF(330, 280));
        release(w, QPointF(330, 280));
        QCOMPARE(canvas.widget->view().pan(), QPointF(30, -20));
        // The drag is over but the key is still down, so the hand opens instead of giving way to
        // the cross.
        QCOMPARE(shape(w), Qt::OpenHandCursor);
        space(w, QEvent::KeyRelease);
        QCOMPARE(shape(w), Qt::CrossCursor);
        QVERIFY(canvas.model->document().history().undoSteps().empty());
        QVERIFY(!canvas.model->document().mask()->hasPaint());

        // Released while the window had no focus: the hand goes with the focus.
        space(w, QEvent::KeyPress);
        // No key release follows here, so losing focus alone has to clear the held state;
        // otherwise the next press would pan instead of painting.
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(w, &out);
        QCOMPARE(shape(w), Qt::CrossCursor);
        press(w, QPointF(300, 300));
        QVERIFY(canvas.widget->isPainting());
    }

    // Space while comparing pans too, and gives the split's cursor back afterwards.
    void spaceDragPansWhileComparing() {
        QWidget* w = canvas.widget.get();
        canvas.model->setCompare(true);
        space(w, QEvent::KeyPress);
        press(w, QPointF(300, 300));
        dragTo(w, QPointF(310, 300));
        release(w, QPointF(310, 300));
        space(w, QEvent::KeyRelease);
        QCOMPARE(canvas.widget->view().pan(), QPointF(10, 0));
        // The drag must go to the pan alone and not pull the split along.
        QCOMPARE(canvas.widget->view().compareSplit(), 0.5);
        QCOMPARE(shape(w), Qt::SizeHorCursor);
    }

    void panDragShowsClosedHand_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::newRow("middle") << Qt::MiddleButton << Qt::KeyboardModifiers(Qt::NoModifier);
        QTest::newRow("alt") << Qt::LeftButton << Qt::KeyboardModifiers(Qt::AltModifier);
    }

    void panDragShowsClosedHand() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, mods);
        QWidget* w = canvas.widget.get();
        // No move follows: the press alone has to change the cursor.
        press(w, QPointF(300, 300), button, mods);
        QCOMPARE(shape(w), Qt::ClosedHandCursor);
        release(w, QPointF(300, 300), button);
        QCOMPARE(shape(w), Qt::CrossCursor);
    }

    void bracketKeys_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<double>("expected");
        const auto none = Qt::KeyboardModifiers(Qt::NoModifier);
        // [ multiplies the size by 0.85, so 48 becomes 40.8; ] divides by it, giving about 56.47,
        // so one undoes the other between the limits.
        QTest::newRow("[ at 48") << 48.0 << int(Qt::Key_BracketLeft) << none << 40.8;
        QTest::newRow("] at 48") << 48.0 << int(Qt::Key_BracketRight) << none << 48 / 0.85;
        QTest::newRow("[ at 2 stays") << 2.0 << int(Qt::Key_BracketLeft) << none << 2.0;
        // 2.2 x 0.85 = 1.87 falls below the smallest size and is held at 2. In the same way 380 /
        // 0.85, about 447, is held at 400.
        QTest::newRow("[ at 2.2 floors") << 2.2 << int(Qt::Key_BracketLeft) << none << 2.0;
        QTest::newRow("] at 380 caps") << 380.0 << int(Qt::Key_BracketRight) << none << 400.0;
        // Ctrl and Alt do not change what a bracket does.
        QTest::newRow("Ctrl-[ shrinks") << 48.0 << int(Qt::Key_BracketLeft)
                                        << Qt::KeyboardModifiers(Qt::ControlModifier) << 40.8;
        QTest::newRow("Alt-] grows") << 48.0 << int(Qt::Key_BracketRight)
                                     << Qt::KeyboardModifiers(Qt::AltModifier) << 48 / 0.85;
    }
    void bracketKeys() {
        QFETCH(double, start);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, mods);
        QFETCH(double, expected);
        canvas.model->brush().setSize(start);
        const QString text = key == Qt::Key_BracketLeft ? "[" : "]";
        // The local variable key hides the helper of the same name, hence test:: in front.
        QVERIFY(test::key(canvas.widget.get(), key, text, mods));
        QVERIFY(std::abs(canvas.model->brush().size() - expected) < 1e-9);
    }

    void otherKeysReachTheParent_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::newRow("letter") << int(Qt::Key_A) << "a" << Qt::KeyboardModifiers(Qt::NoModifier);
        // Shift turns the bracket into another key with another text, so it must not count as a
        // brush shortcut.
        QTest::newRow("Shift-[ is a brace")
            << int(Qt::Key_BraceLeft) << "{" << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("no text") << int(Qt::Key_F5) << "" << Qt::KeyboardModifiers(Qt::NoModifier);
    }
    void otherKeysReachTheParent() {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(Qt::KeyboardModifiers, mods);
        KeySink parent;
        Editor model;
        // Qt offers a key event that a widget ignores to its parent, so the canvas has to be a
        // child of the sink for the test to see it.
        auto* child = new CanvasWidget(&model, &parent);
        test::key(child, key, text, mods);
        // Comparing the whole list also catches a key delivered twice.
        QCOMPARE(parent.keys, QList<int>{key});
        // 48 is the size a new model starts with; a key that is passed on must leave it alone.
        QCOMPARE(model.brush().size(), 48.0);
    }
};

// Widgets need a QApplication. The class is declared in a .cpp file, so its generated moc source
// has to be included after it.
SKIVO_TEST_MAIN(QApplication, CanvasNavigationTest)
#include "canvas_navigation_test.moc"
