// Strokes and eraser strokes, Alt-drag panning, the comparison split, stroke segments and the
// cursor, driven by hand-built mouse events on a real canvas and a real editor model.
#include "canvas_test_support.h"
#include "canvas/stroke_segment.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace skivo;
using namespace skivo::test;

namespace {
// Sends presses, drags and releases to a canvas of this fixed size and reads the effect back from
// the model: mask coverage, undo steps, pan and comparison split. init() gives every test a new
// canvas with a photo at scale 2, so tests can aim at image points through viewOf() or write view
// points by hand. A gesture goes press, drag, release, and its meaning is settled at the press by
// button, Alt and compare mode. The numbers written in the tests depend on this size.
constexpr QSize kView(840, 540);
} // namespace

class CanvasInputTest : public QObject {
    Q_OBJECT

  private:
    Canvas canvas;

    // Reads the geometry anew on each call, so it follows the current zoom and pan. It needs a
    // loaded photo, since the geometry is dereferenced unchecked. Example: image point (50, 100)
    // gives view point (20 + 2 * 50, 20 + 2 * 100) = (120, 220).
    QPointF viewOf(QPointF imagePoint) const {
        return canvas.widget->geometry()->toView(imagePoint);
    }

  private slots:
    void init() {
        canvas = makeCanvas(kView);
        // 400 x 250 in 840 x 540: fit 2, the photo at (20, 20) to (820, 520).
        QVERIFY(loadImage(*canvas.model, makePhoto(400, 250)));
        // Guards the hand-written view points below: at another scale their expected pans and
        // splits would fail for reasons that have nothing to do with input.
        QCOMPARE(canvas.widget->geometry()->scale, 2.0);
    }
    void cleanup() { canvas = {}; }

    // The counts fit a spacing of a fifth of the radius, at least 1, with the number of steps
    // rounded up and one disc more than steps. 48 px: radius 24, spacing 4.8, 30 / 4.8 = 6.25, so
    // 7 steps and 8 discs. A drag of no length still has one step, hence two discs on the same
    // point.
    void segmentDiscs_data() {
        QTest::addColumn<double>("brushSize");
        QTest::addColumn<double>("distance");
        QTest::addColumn<int>("discs");
        QTest::newRow("48 px brush, 30 px drag") << 48.0 << 30.0 << 8;
        QTest::newRow("2 px brush, 5.5 px drag") << 2.0 << 5.5 << 7;
        QTest::newRow("no movement") << 48.0 << 0.0 << 2;
        QTest::newRow("tiny brush: spacing 1") << 0.2 << 3.0 << 4;
        QTest::newRow("exact multiple") << 50.0 << 25.0 << 6;
    }
    void segmentDiscs() {
        QFETCH(double, brushSize);
        QFETCH(double, distance);
        QFETCH(int, discs);
        const QPointF a(10, 20);
        // (0.6, 0.8) has length 1, so the segment is exactly as long as the row says while both
        // coordinates change. For 25 the offset is (15, 20).
        const QPointF b = a + QPointF(distance * 0.6, distance * 0.8);
        const auto centres = segmentDiscCentres(a, b, brushRadius(brushSize));
        QCOMPARE(int(centres.size()), discs);
        QCOMPARE(centres.front(), a);
        QVERIFY(std::hypot(centres.back().x() - b.x(), centres.back().y() - b.y()) < 1e-9);
        // Every row expects at least two discs, so n is never zero in the division below. The
        // count was compared first, which keeps the indexing in range.
        const int n = discs - 1;
        for (int i = 0; i <= n; ++i) {
            const QPointF expected = a + (b - a) * (double(i) / n);
            QVERIFY(std::hypot(centres[i].x() - expected.x(), centres[i].y() - expected.y()) <
                    1e-9);
        }
    }

    void brushRadiusHasAFloor() {
        QCOMPARE(brushRadius(48), 24.0);
        // Half of 0.4 would be 0.2; the radius stops at 0.5.
        QCOMPARE(brushRadius(0.4), 0.5);
    }

    void strokeIsOneUndoStepAlongThePath() {
        QWidget* w = canvas.widget.get();
        canvas.model->brush().setSize(10);
        press(w, viewOf({50, 100}));
        QVERIFY(canvas.widget->isPainting());
        // Few, far apart events: the segments between them are filled in.
        dragTo(w, viewOf({150, 100}));
        dragTo(w, viewOf({250, 150}));
        release(w, viewOf({250, 150}));
        QVERIFY(!canvas.widget->isPainting());
        QCOMPARE(canvas.model->document().history().undoSteps().size(), size_t(1));
        QVERIFY(canvas.model->document().canUndo());
        QVERIFY(canvas.model->document().maskHasPaint());
        // With a radius of 5 the dots at the two ends would reach only to about x = 55 and from
        // about x = 145; the points between are covered only if the segment is filled.
        for (int x = 50; x <= 150; x += 5)
            QVERIFY2(coverage(*canvas.model, x, 100) == 255, qPrintable(QString::number(x)));
        // The midpoint of the second, slanted segment from (150, 100) to (250, 150).
        QCOMPARE(coverage(*canvas.model, 200, 125), 255);
        QCOMPARE(coverage(*canvas.model, 100, 130), 0);
        QCOMPARE(coverage(*canvas.model, 300, 100), 0);
        // A second stroke is a second step; undo takes it back alone.
        press(w, viewOf({300, 50}));
        release(w, viewOf({300, 50}));
        QCOMPARE(canvas.model->document().history().undoSteps().size(), size_t(2));
        canvas.model->undo();
        QCOMPARE(coverage(*canvas.model, 300, 50), 0);
        QCOMPARE(coverage(*canvas.model, 100, 100), 255);
    }

    void pressAloneLeavesOneDot() {
        canvas.model->brush().setSize(20);
        canvas.model->brush().setFeather(0);
        // (100.5, 80.5) is the centre of pixel (100, 80). With radius 10 and no feather, the pixel
        // 8 to the right is fully covered and the one 12 to the right is untouched, so the checks
        // stay clear of the rim.
        press(canvas.widget.get(), viewOf({100.5, 80.5}));
        release(canvas.widget.get(), viewOf({100.5, 80.5}));
        QCOMPARE(canvas.model->document().history().undoSteps().size(), size_t(1));
        QCOMPARE(coverage(*canvas.model, 100, 80), 255);
        QCOMPARE(coverage(*canvas.model, 108, 80), 255);
        QCOMPARE(coverage(*canvas.model, 112, 80), 0);
        // Qt reports focus only for a widget in the active window, so focus is demanded only when
        // the window is active.
        QVERIFY(canvas.widget->hasFocus() || !canvas.widget->isActiveWindow());
    }

    void pressInTheMarginStartsAStroke() {
        // 18 points left of the photo = 9 image pixels, farther than the 5-pixel radius.
        canvas.model->brush().setSize(10);
        // The stroke counts as an undo step even though it leaves no paint.
        press(canvas.widget.get(), QPointF(2, 200));
        release(canvas.widget.get(), QPointF(2, 200));
        QCOMPARE(canvas.model->document().history().undoSteps().size(), size_t(1));
        // Nothing landed on the photo: nothing to erase.
        QVERIFY(!canvas.model->document().mask()->hasPaint());
        QVERIFY(!canvas.model->document().maskHasPaint());
    }

    void rightDragErasesAsOneUndoStep() {
        QWidget* w = canvas.widget.get();
        canvas.model->brush().setSize(20);
        canvas.model->brush().setFeather(0);
        // A horizontal line at y = 100. The eraser then crosses it at x = 150 with radius 10, so x
        // = 100 and x = 200 lie 50 pixels from its path and must keep their paint.
        press(w, viewOf({50, 100}));
        dragTo(w, viewOf({250, 100}));
        release(w, viewOf({250, 100}));
        // Across the painted line, in paint mode: the right button takes the paint away.
        press(w, viewOf({150, 60}), Qt::RightButton);
        QVERIFY(canvas.widget->isPainting());
        dragTo(w, viewOf({150, 140}), Qt::RightButton);
        release(w, viewOf({150, 140}), Qt::RightButton);
        QVERIFY(!canvas.widget->isPainting());
        // The right button erases for its own stroke only and does not switch the brush's mode.
        QVERIFY(!canvas.model->brush().erases());
        QCOMPARE(canvas.model->document().history().undoSteps().size(), size_t(2));
        QCOMPARE(coverage(*canvas.model, 150, 100), 0);
        QCOMPARE(coverage(*canvas.model, 100, 100), 255);
        QCOMPARE(coverage(*canvas.model, 200, 100), 255);
        QVERIFY(canvas.model->document().maskHasPaint());
        canvas.model->undo();
        QCOMPARE(coverage(*canvas.model, 150, 100), 255);
        canvas.model->redo();
        QCOMPARE(coverage(*canvas.model, 150, 100), 0);
    }

    void eraserModeErasesWithTheLeftButton() {
        QWidget* w = canvas.widget.get();
        QVERIFY(paintStroke(*canvas.model, {100.5, 80.5}, 8));
        canvas.model->brush().setErases(true);
        canvas.model->brush().setSize(40); // the dot lies within its opaque core
        press(w, viewOf({90, 80}));
        dragTo(w, viewOf({110, 80}));
        // Every bit of paint gone: nothing is left to erase or clear.
        QVERIFY(canvas.model->document().maskHasPaint());
        release(w, viewOf({110, 80}));
        QCOMPARE(canvas.model->document().history().undoSteps().size(), size_t(2));
        QCOMPARE(coverage(*canvas.model, 100, 80), 0);
        QVERIFY(!canvas.model->document().mask()->hasPaint());
        QVERIFY(!canvas.model->document().maskHasPaint());
        canvas.model->undo();
        QCOMPARE(coverage(*canvas.model, 100, 80), 255);
        QVERIFY(canvas.model->document().maskHasPaint());
        // Back in paint mode the left button paints again.
        canvas.model->brush().setErases(false);
        press(w, viewOf({300, 200}));
        release(w, viewOf({300, 200}));
        QCOMPARE(coverage(*canvas.model, 300, 200), 255);
    }

    // The first row guards against an empty undo step from erasing where there is no paint; the
    // second against both erasing and moving the split.
    void eraserStrokeRefused_data() {
        QTest::addColumn<bool>("painted");
        QTest::addColumn<bool>("comparing");
        QTest::newRow("nothing painted") << false << false;
        QTest::newRow("comparing") << true << true;
    }
    void eraserStrokeRefused() {
        QFETCH(bool, painted);
        QFETCH(bool, comparing);
        if (painted)
            QVERIFY(paintStroke(*canvas.model, {100, 100}, 20));
        canvas.model->setCompare(comparing);
        // Taken after the setup, because the painted row already has a step of its own.
        const size_t steps = canvas.model->document().history().undoSteps().size();
        const double split = canvas.widget->view().compareSplit();
        QWidget* w = canvas.widget.get();
        // This is view point (220, 220); a left press there while comparing would move the split
        // to (220 - 20) / 800 = 0.25, so a right button treated like the left one would show.
        press(w, viewOf({100, 100}), Qt::RightButton);
        QVERIFY(!canvas.widget->isPainting());
        dragTo(w, viewOf({140, 100}), Qt::RightButton);
        release(w, viewOf({140, 100}), Qt::RightButton);
        QCOMPARE(canvas.model->document().history().undoSteps().size(), steps);
        QCOMPARE(canvas.widget->view().compareSplit(), split); // the right button moves no split
        QCOMPARE(coverage(*canvas.model, 100, 100), painted ? 255 : 0);
    }

    void otherButtonDuringAStrokeChangesNothing() {
        QWidget* w = canvas.widget.get();
        canvas.model->brush().setSize(10);
        press(w, viewOf({50, 50}));
        // Lies on the left stroke's path, so an eraser stroke started here, or the left stroke cut
        // short, would show in the coverage or the step count below.
        press(w, viewOf({60, 50}), Qt::RightButton);
        release(w, viewOf({60, 50}), Qt::RightButton);
        QVERIFY(canvas.widget->isPainting()); // still the left button's stroke, painting
        dragTo(w, viewOf({100, 50}));
        release(w, viewOf({100, 50}));
        QVERIFY(!canvas.widget->isPainting());
        QCOMPARE(canvas.model->document().history().undoSteps().size(), size_t(1));
        QCOMPARE(coverage(*canvas.model, 60, 50), 255);
        QCOMPARE(coverage(*canvas.model, 100, 50), 255);
    }

    void altDragPansWithoutPainting() {
        QWidget* w = canvas.widget.get();
        press(w, QPointF(300, 300), Qt::LeftButton, Qt::AltModifier);
        QVERIFY(canvas.widget->isPanning());
        // Alt is read at the press only.
        dragTo(w, QPointF(320, 310), Qt::LeftButton);
        dragTo(w, QPointF(310, 290), Qt::LeftButton, Qt::AltModifier);
        release(w, QPointF(310, 290));
        QVERIFY(!canvas.widget->isPanning());
        // The pan is the whole way from press to last move, in view points: (310 - 300, 290 -
        // 300).
        QCOMPARE(canvas.widget->view().pan(), QPointF(10, -10));
        QVERIFY(canvas.model->document().history().undoSteps().empty());
        QVERIFY(!canvas.model->document().mask()->hasPaint());
    }

    void altPressPansWithoutAPhoto() {
        // init() has already loaded a photo into the shared canvas, so the empty state needs one
        // of its own. Without a photo viewOf() cannot be used, hence plain view points.
        Canvas empty = makeCanvas(kView);
        press(empty.widget.get(), QPointF(10, 10), Qt::LeftButton, Qt::AltModifier);
        dragTo(empty.widget.get(), QPointF(15, 30));
        release(empty.widget.get(), QPointF(15, 30));
        QCOMPARE(empty.widget->view().pan(), QPointF(5, 20));
        // Without Alt a press only records the pointer.
        press(empty.widget.get(), QPointF(50, 60));
        QCOMPARE(empty.widget->mousePoint(), std::optional<QPointF>(QPointF(50, 60)));
        QVERIFY(!empty.widget->isPainting());
        QVERIFY(!empty.model->document().canUndo());
    }

    // The split is the pointer's x as a fraction of the photo's width, (x - 20) / 800, held within
    // 0 and 1: 220 gives 0.25, 5 would give less than 0 and 835 more than 1. The height plays no
    // part, so the rows vary it.
    void compareMovesTheSplit_data() {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<double>("split");
        QTest::newRow("left of the photo") << QPointF(5, 270) << 0.0;
        QTest::newRow("right of the photo") << QPointF(835, 100) << 1.0;
        QTest::newRow("a quarter in") << QPointF(220, 500) << 0.25;
    }
    void compareMovesTheSplit() {
        QFETCH(QPointF, at);
        QFETCH(double, split);
        canvas.model->setCompare(true);
        press(canvas.widget.get(), at);
        QCOMPARE(canvas.widget->view().compareSplit(), split);
        // (620 - 20) / 800 = 0.75, with the pointer above the photo's top edge at y = 20.
        dragTo(canvas.widget.get(), QPointF(620, 10));
        QCOMPARE(canvas.widget->view().compareSplit(), 0.75);
        release(canvas.widget.get(), QPointF(620, 10));
        QVERIFY(canvas.model->document().history().undoSteps().empty());
        QVERIFY(!canvas.model->document().mask()->hasPaint());
    }

    void altPressWhileComparingPans() {
        canvas.model->setCompare(true);
        press(canvas.widget.get(), QPointF(100, 100), Qt::LeftButton, Qt::AltModifier);
        dragTo(canvas.widget.get(), QPointF(130, 100));
        release(canvas.widget.get(), QPointF(130, 100));
        // Still the starting value; taken as a split press, x = 100 would have given 0.1.
        QCOMPARE(canvas.widget->view().compareSplit(), 0.5);
        QCOMPARE(canvas.widget->view().pan(), QPointF(30, 0));
    }

    // A drag held while an erase starts ends there; nothing more reaches the mask, during the
    // erase or after it, until the next press.
    void dragEndsWhenAnEraseStarts() {
        QCOMPARE(installNetwork("lama_constant.onnx"), QString());
        // Replaces the canvas from init() after the network is installed, so that the new model
        // loads this one. The photo has to be loaded again, and the widget pointer is taken only
        // afterwards, because the old widget is gone.
        canvas = makeCanvas(kView);
        QVERIFY(QTest::qWaitFor(
            [&] { return canvas.model->lama().state().kind == ModelState::ready; }, 60000));
        QVERIFY(loadImage(*canvas.model, makePhoto(400, 250)));
        QWidget* w = canvas.widget.get();
        press(w, viewOf({50, 100}));
        dragTo(w, viewOf({100, 100}));
        // Listens before erase() is called, so the signal cannot be missed.
        QSignalSpy finished(&canvas.model->eraser(), &EraseOperation::finished);
        canvas.model->erase();
        QVERIFY(canvas.model->activity().isBusy());
        QVERIFY(!canvas.widget->isPainting());
        QCOMPARE(coverage(*canvas.model, 300, 200), 0);

        // The button is still held and the erase has not been waited for, so this move falls
        // within it.
        dragTo(w, viewOf({300, 200}));
        QCOMPARE(coverage(*canvas.model, 300, 200), 0);
        QVERIFY(finished.wait(60000));
        QCOMPARE(canvas.model->document().passCount(), qint64(1));
        // The same held button after the erase: without a new press, moving and releasing must
        // neither paint nor add a step.
        dragTo(w, viewOf({300, 220}));
        release(w, viewOf({300, 220}));
        QVERIFY(!canvas.model->document().mask()->hasPaint());
        QCOMPARE(canvas.model->document().history().undoSteps().size(),
                 size_t(2)); // the stroke and the erase
    }

    void pointerIsTracked() {
        // Without mouse tracking Qt sends move events only while a button is down, and the pointer
        // would be unknown during a plain hover.
        QVERIFY(canvas.widget->hasMouseTracking());
        hover(canvas.widget.get(), QPointF(12, 34));
        QCOMPARE(canvas.widget->mousePoint(), std::optional<QPointF>(QPointF(12, 34)));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(canvas.widget.get(), &leave);
        QVERIFY(!canvas.widget->mousePoint());
        QVERIFY(canvas.model->document().history().undoSteps().empty());
    }

    void cursorFollowsTheModel() {
        Canvas empty = makeCanvas(kView);
        // The attribute is unset while a widget has no cursor of its own, so the empty canvas
        // shows the inherited one. Checking the shape alone would not tell this apart from an
        // arrow set explicitly.
        QVERIFY(!empty.widget->testAttribute(Qt::WA_SetCursor));
        QVERIFY(loadImage(*empty.model, makePhoto(40, 30)));
        QCOMPARE(empty.widget->cursor().shape(), Qt::CrossCursor);
        empty.model->setCompare(true);
        QCOMPARE(empty.widget->cursor().shape(), Qt::SizeHorCursor);
        empty.model->setCompare(false);
        QCOMPARE(empty.widget->cursor().shape(), Qt::CrossCursor);
    }
};

SKIVO_TEST_MAIN(QApplication, CanvasInputTest)
#include "canvas_input_test.moc"
