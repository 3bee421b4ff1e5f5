// What the canvas shows, read back with QWidget::grab(): the photo where the geometry puts
// it, the shadow, the overlay after strokes (repainted piecewise exactly as a full redraw
// would paint it), the brush ring, and the before/after comparison with its captions.
#include "canvas_test_support.h"
#include "model/model_manager.h"

#include <QBackingStore>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace skivo;
using namespace skivo::test;

namespace {

constexpr QSize kView(840, 540);
const QColor kGrey(128, 128, 128);

QImage quadrants(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           x < w / 2 ? (y < h / 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                     : (y < h / 2 ? qRgb(0, 0, 255) : qRgb(255, 255, 0)));
    return image;
}

bool near(QColor a, QColor b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(QColor c) {
    return QString("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

#define VERIFY_COLOUR(actual, expected, tol)                                                       \
    QVERIFY2(near(actual, expected, tol),                                                          \
             qPrintable(describe(actual) + " instead of " + describe(expected)))

} // namespace

class CanvasRenderingTest : public QObject {
    Q_OBJECT

  private:
    Canvas canvas;
    QImage shot;

    void grab() {
        shot = canvas.widget->grab().toImage();
        QVERIFY(!shot.isNull());
    }
    // The grabbed colour at a view point (device pixels at any scale factor).
    QColor at(QPointF p) const {
        const qreal dpr = shot.devicePixelRatio();
        return shot.pixelColor(int(std::floor(p.x() * dpr)), int(std::floor(p.y() * dpr)));
    }
    QPointF viewOf(QPointF imagePoint) const {
        return canvas.widget->geometry()->toView(imagePoint);
    }
    void stroke(const QList<QPointF>& imagePoints) {
        QWidget* w = canvas.widget.get();
        press(w, viewOf(imagePoints.front()));
        for (const QPointF& p : imagePoints.mid(1))
            dragTo(w, viewOf(p));
        release(w, viewOf(imagePoints.back()));
    }

    // A right-button stroke down across the middle of the view, then back up beside it.
    void eraseAcross(QWidget* w, bool flushEach = false) {
        press(w, QPointF(400, 60), Qt::RightButton);
        for (int i = 1; i <= 40; ++i) {
            dragTo(w, QPointF(400 + 60 * std::sin(i * 0.2), 60 + 10 * i), Qt::RightButton);
            if (flushEach)
                QApplication::processEvents();
        }
        release(w, QPointF(400, 460), Qt::RightButton);
        if (flushEach)
            QApplication::processEvents();
    }

  private slots:
    void init() { canvas = makeCanvas(kView); }
    void cleanup() {
        canvas = {};
        removeNetwork();
    }

    void backgroundOnlyWithoutAPhoto() {
        grab();
        // The caches follow the display's device pixels (the HiDPI run scales by 2).
        const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                 ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                                 : 1.0;
        QCOMPARE(shot.devicePixelRatio(), scale);
        const QColor bg = at({5, 5});
        QCOMPARE(at({420, 270}), bg);
        QCOMPARE(at({835, 535}), bg);
        QVERIFY(bg.red() == bg.green() && bg.green() == bg.blue()); // a neutral grey
    }

    void photoWhereTheGeometryPutsIt_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("magnified, nearest neighbour") << QSize(200, 100);
        QTest::newRow("reduced, smoothed") << QSize(1600, 1000);
        QTest::newRow("fitted 1:1") << QSize(800, 500);
    }
    void photoWhereTheGeometryPutsIt() {
        QFETCH(QSize, size);
        QVERIFY(loadImage(*canvas.model, quadrants(size.width(), size.height())));
        grab();
        const double w = size.width(), h = size.height();
        VERIFY_COLOUR(at(viewOf({w * 0.25, h * 0.25})), QColor(255, 0, 0), 0);
        VERIFY_COLOUR(at(viewOf({w * 0.25, h * 0.75})), QColor(0, 255, 0), 0);
        VERIFY_COLOUR(at(viewOf({w * 0.75, h * 0.25})), QColor(0, 0, 255), 0);
        VERIFY_COLOUR(at(viewOf({w * 0.75, h * 0.75})), QColor(255, 255, 0), 0);
        // Just outside the photo the background (or its shadow) shows, not the photo.
        const QRectF r = canvas.widget->geometry()->rect;
        const QColor beside = at(QPointF(r.left() - 1.5, r.center().y()));
        QVERIFY(beside.red() == beside.green() && beside.green() == beside.blue());
    }

    void magnifiedPixelsAreSquares() {
        QVERIFY(loadImage(*canvas.model, quadrants(200, 100))); // scale 4
        canvas.widget->view().show(2.5, QPointF(0, 0)); // scale 10, photo 2000 wide
        canvas.widget->update();
        grab();
        // The colour boundary at image x = 100 falls exactly on view x = 420.
        QCOMPARE(viewOf({100, 25}).x(), 420.0);
        const qreal dpr = shot.devicePixelRatio();
        const int y = int(viewOf({0, 25}).y() * dpr);
        QCOMPARE(shot.pixelColor(int(420 * dpr) - 1, y), QColor(255, 0, 0));
        QCOMPARE(shot.pixelColor(int(420 * dpr), y), QColor(0, 0, 255));
    }

    void shadowFallsBelowThePhoto() {
        QVERIFY(
            loadImage(*canvas.model, makeFilled(200, 100, Qt::white))); // (20, 70) to (820, 470)
        grab();
        const QColor bg = at({420, 5});
        const QColor below = at({420, 473});
        const QColor above = at({420, 67});
        QVERIFY2(below.red() < bg.red() - 10, qPrintable(describe(below) + " vs " + describe(bg)));
        QVERIFY(above.red() < bg.red());
        QVERIFY(below.red() < above.red()); // the shadow is offset downwards
        QCOMPARE(at({420, 500}), bg);
    }

    void overlayTintsThePaintedArea() {
        QVERIFY(loadImage(*canvas.model, makeFilled(400, 250, Qt::white))); // scale 2
        stroke({{100, 125}, {300, 125}});
        grab();
        // Tint (153, 22, 38, 153) premultiplied over white.
        VERIFY_COLOUR(at(viewOf({200, 125})), QColor(255, 124, 140), 2);
        VERIFY_COLOUR(at(viewOf({200, 200})), QColor(Qt::white), 0);
    }

    void overlayGoesWithTheMask_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("clear") << "clear";
        QTest::newRow("undo") << "undo";
    }
    void overlayGoesWithTheMask() {
        QFETCH(QString, operation);
        QVERIFY(loadImage(*canvas.model, makeFilled(400, 250, Qt::white)));
        stroke({{200, 125}});
        grab();
        QVERIFY(at(viewOf({200, 125})) != QColor(Qt::white));
        if (operation == "clear")
            canvas.model->clearMask();
        else
            canvas.model->undo();
        grab();
        VERIFY_COLOUR(at(viewOf({200, 125})), QColor(Qt::white), 0);
        // Painting again after the change shows again.
        stroke({{100, 125}});
        grab();
        VERIFY_COLOUR(at(viewOf({100, 125})), QColor(255, 124, 140), 2);
    }

    // The pictures kept at view scale follow every step back and forth: an undone stroke
    // leaves the photo as it was, an undone erase brings back the photo and its mask.
    void undoAndRedoShowTheirPixels_data() {
        QTest::addColumn<bool>("erase");
        QTest::newRow("a stroke") << false;
        QTest::newRow("an erase") << true;
    }
    void undoAndRedoShowTheirPixels() {
        QFETCH(bool, erase);
        if (erase) {
            QCOMPARE(installNetwork("lama_constant.onnx"), QString());
            canvas = makeCanvas(kView);
            QTRY_VERIFY_WITH_TIMEOUT(canvas.model->lama().state().kind == ModelState::ready, 60000);
        }
        QVERIFY(loadImage(*canvas.model, makeFilled(400, 250, kGrey)));
        canvas.model->brush().setSize(40);
        if (!erase)
            stroke({{300, 125}}); // stays painted: the overlay shows paint at every step
        stroke({{200, 125}});
        const QColor tinted(204, 73, 89); // the tint over the grey photo
        const QColor erased(201, 17, 250);
        const QColor painted = erase ? erased : tinted;
        const QColor before = erase ? tinted : kGrey;
        if (erase) {
            QSignalSpy finished(&canvas.model->eraser(), &EraseOperation::finished);
            canvas.model->erase();
            QVERIFY(finished.wait(60000));
        }
        grab();
        VERIFY_COLOUR(at(viewOf({200, 125})), painted, 3);
        for (int round = 0; round < 2; ++round) {
            canvas.model->undo();
            grab();
            VERIFY_COLOUR(at(viewOf({200, 125})), before, 3);
            canvas.model->redo();
            grab();
            VERIFY_COLOUR(at(viewOf({200, 125})), painted, 3);
            if (!erase)
                VERIFY_COLOUR(at(viewOf({300, 125})), tinted, 3);
        }
        VERIFY_COLOUR(at(viewOf({100, 60})), kGrey, 0); // untouched all along
    }

    // Strokes repaint only what they changed; the result must be what a redraw from scratch
    // paints.
    void piecewiseRepaintMatchesFullRedraw_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("pan");
        QTest::addColumn<bool>("eraser"); // then a right-button stroke across the first
        QTest::newRow("fit, reduced") << 1.0 << QPointF() << false;
        QTest::newRow("zoom 4, magnified") << 4.0 << QPointF(300, 200) << false;
        QTest::newRow("zoom 1.5, reduced and partly hidden") << 1.5 << QPointF(-100, 50) << false;
        QTest::newRow("zoom 40, the brush wider than the view") << 40.0 << QPointF(0, 0) << false;
        QTest::newRow("eraser, fit") << 1.0 << QPointF() << true;
        QTest::newRow("eraser, zoom 4") << 4.0 << QPointF(300, 200) << true;
        QTest::newRow("eraser, zoom 1.5, partly hidden") << 1.5 << QPointF(-100, 50) << true;
    }
    void piecewiseRepaintMatchesFullRedraw() {
        QFETCH(double, zoom);
        QFETCH(QPointF, pan);
        QFETCH(bool, eraser);
        QVERIFY(loadImage(*canvas.model, makePhoto(1536, 1152)));
        canvas.widget->view().show(zoom, pan);
        canvas.widget->update();
        grab(); // builds the caches
        QWidget* w = canvas.widget.get();
        press(w, QPointF(200, 200));
        for (int i = 1; i <= 60; ++i)
            dragTo(w, QPointF(200 + 8 * i, 200 + 120 * std::sin(i * 0.1)));
        release(w, QPointF(680, 200));
        QVERIFY(canvas.model->document().mask()->hasPaint());
        if (eraser) {
            canvas.model->brush().setSize(30);
            grab(); // the stroke as painted, with the overlay's caches brought up to date
            eraseAcross(w);
        }
        grab();
        const QImage piecewise = shot;
        canvas.widget->update();
        grab();
        QCOMPARE(piecewise, shot);
    }

    // What reached the screen after a drag and a hover (only the changed parts repainted)
    // is what a full redraw paints: no trace of the ring where it was, no missed stamp.
    void screenMatchesFullRedraw_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("eraser");
        QTest::newRow("fit") << 1.0 << false;
        QTest::newRow("zoom 4") << 4.0 << false;
        QTest::newRow("zoom 40") << 40.0 << false;
        QTest::newRow("eraser, fit") << 1.0 << true;
        QTest::newRow("eraser, zoom 4") << 4.0 << true;
    }
    void screenMatchesFullRedraw() {
        QFETCH(double, zoom);
        QFETCH(bool, eraser);
        QVERIFY(loadImage(*canvas.model, makePhoto(1536, 1152)));
        canvas.widget->view().show(zoom, canvas.widget->view().pan());
        canvas.widget->update();
        QWidget* w = canvas.widget.get();
        QApplication::processEvents();
        press(w, QPointF(300, 200));
        for (int i = 1; i <= 30; ++i) {
            dragTo(w, QPointF(300 + 9 * i, 200 + 100 * std::sin(i * 0.15)));
            QApplication::processEvents();
        }
        release(w, QPointF(570, 200));
        QApplication::processEvents();
        if (eraser)
            eraseAcross(w, true);
        for (int i = 1; i <= 10; ++i) {
            hover(w, QPointF(570 - 13 * i, 260 + 7 * i));
            QApplication::processEvents();
        }
        // The window's backing store holds what was painted and flushed.
        QPaintDevice* device = w->backingStore()->paintDevice();
        QCOMPARE(device->devType(), int(QInternal::Image));
        const QImage screen = static_cast<QImage*>(device)->copy();
        grab();
        QCOMPARE(screen.convertToFormat(QImage::Format_RGB32),
                 shot.convertToFormat(QImage::Format_RGB32));
    }

    void brushRingFollowsThePointer() {
        QVERIFY(loadImage(*canvas.model, makeFilled(400, 250, kGrey))); // scale 2
        canvas.model->brush().setSize(48);                                 // ring radius 48 points
        hover(canvas.widget.get(), QPointF(420, 270));
        grab();
        // Across the ring at radius 48: a white line with a dark rim.
        int brightest = 0, darkest = 255;
        for (double x = 464; x <= 472; x += 0.5) {
            brightest = std::max(brightest, at({x, 270}).red());
            darkest = std::min(darkest, at({x, 270}).red());
        }
        QVERIFY2(brightest > 170 && darkest < 100,
                 qPrintable(QString("%1 .. %2").arg(darkest).arg(brightest)));
        QCOMPARE(at({420, 270}), kGrey);
        QCOMPARE(at({440, 270}), kGrey);
        // Outside the view, while Alt-panning and while comparing, no ring.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(canvas.widget.get(), &leave);
        grab();
        QCOMPARE(at({468, 270}), kGrey);
        press(canvas.widget.get(), QPointF(420, 270), Qt::LeftButton, Qt::AltModifier);
        grab();
        QCOMPARE(at({468, 270}), kGrey);
        release(canvas.widget.get(), QPointF(420, 270));
        canvas.model->setCompare(true);
        hover(canvas.widget.get(), QPointF(420, 270));
        grab();
        QCOMPARE(at({468, 270}), kGrey);
    }

    void eraserRingShowsAMinusSign() {
        QVERIFY(loadImage(*canvas.model, makeFilled(400, 250, kGrey))); // scale 2
        canvas.model->brush().setSize(48);                                 // ring radius 48 points
        canvas.model->brush().setFeather(0);
        QWidget* w = canvas.widget.get();
        hover(w, QPointF(420, 270));
        grab();
        QCOMPARE(at({420, 270}), kGrey); // the paint brush's centre is clear
        const auto brightOnTheRing = [this] {
            int bright = 0;
            for (int k = 0; k < 360; ++k) {
                const double a = k * M_PI / 180;
                bright +=
                    at(QPointF(420, 270) + 48 * QPointF(std::cos(a), std::sin(a))).red() > 170;
            }
            return bright;
        };
        const int solid = brightOnTheRing();
        canvas.model->brush().setErases(true);
        grab();
        // A white bar across the centre with a dark rim above it, and the ring dashed.
        QVERIFY2(at({420, 270}).red() > 200, qPrintable(describe(at({420, 270}))));
        QVERIFY2(at({424, 270}).red() > 200, qPrintable(describe(at({424, 270}))));
        QVERIFY2(at({420, 268}).red() < 90, qPrintable(describe(at({420, 268}))));
        QCOMPARE(at({420, 262}), kGrey);
        const int dashed = brightOnTheRing();
        QVERIFY2(dashed < solid * 3 / 4 && dashed > solid / 4,
                 qPrintable(QString("%1 of %2").arg(dashed).arg(solid)));
        // A right-button stroke shows the eraser's ring while it lasts, in paint mode too.
        canvas.model->brush().setErases(false);
        QVERIFY(paintStroke(*canvas.model, {100, 100}, 5));
        press(w, QPointF(420, 270), Qt::RightButton);
        grab();
        QVERIFY(at({420, 270}).red() > 200);
        release(w, QPointF(420, 270), Qt::RightButton);
        grab();
        QCOMPARE(at({420, 270}), kGrey);
    }

    void captionsStayInTheView_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("before");
        QTest::addColumn<QPointF>("after");
        // Anchors: "Before" top-left, "After" top-right of its pill.
        QTest::newRow("fitted") << 1.0 << QPointF(30, 30) << QPointF(810, 30);
        QTest::newRow("larger than the view") << 2.0 << QPointF(10, 10) << QPointF(830, 10);
    }
    void captionsStayInTheView() {
        QFETCH(double, zoom);
        QFETCH(QPointF, before);
        QFETCH(QPointF, after);
        QVERIFY(loadImage(*canvas.model, makeFilled(400, 250, kGrey)));
        canvas.widget->view().show(zoom, canvas.widget->view().pan());
        canvas.widget->view().setCompareSplit(0.5);
        canvas.model->setCompare(true);
        grab();
        const QColor pill(58, 58, 58); // black at 0.55 over the grey photo
        VERIFY_COLOUR(at(before + QPointF(3, 9)), pill, 2);
        VERIFY_COLOUR(at(after + QPointF(-3, 9)), pill, 2);
        VERIFY_COLOUR(at(before + QPointF(-3, 9)), kGrey, 0);
        VERIFY_COLOUR(at(after + QPointF(3, 9)), kGrey, 0);
    }

    // A real erase (a fixture network that paints a constant colour) makes the current
    // picture differ from the original, so the two sides of the split can be told apart.
    void compareShowsOriginalLeftAndResultRight() {
        QCOMPARE(installNetwork("lama_constant.onnx"), QString());
        canvas = makeCanvas(kView);
        QTRY_VERIFY_WITH_TIMEOUT(canvas.model->lama().state().kind == ModelState::ready, 60000);
        QVERIFY(loadImage(*canvas.model, makeFilled(400, 250, kGrey))); // photo (20, 20)-(820, 520)
        canvas.model->brush().setSize(40);
        stroke({{100, 125}});
        stroke({{300, 125}});
        QSignalSpy finished(&canvas.model->eraser(), &EraseOperation::finished);
        canvas.model->erase();
        QVERIFY(finished.wait(60000));
        QVERIFY(canvas.model->document().isEdited());
        const QColor erased(201, 17, 250);
        grab();
        VERIFY_COLOUR(at(viewOf({100, 125})), erased, 3);
        VERIFY_COLOUR(at(viewOf({300, 125})), erased, 3);

        canvas.widget->view().setCompareSplit(0.5); // the split at view x 420
        canvas.model->setCompare(true);
        grab();
        VERIFY_COLOUR(at(viewOf({100, 125})), kGrey, 0);     // before
        VERIFY_COLOUR(at(viewOf({300, 125})), erased, 3);    // after
        VERIFY_COLOUR(at({420, 100}), QColor(Qt::white), 0); // split line
        VERIFY_COLOUR(at({430, 270}), QColor(Qt::white), 0); // handle
        QVERIFY(at({412, 270}).red() < 110);                 // chevron
        VERIFY_COLOUR(at({405, 100}), kGrey, 0);

        canvas.widget->view().setCompareSplit(0.0);
        canvas.widget->update();
        grab();
        VERIFY_COLOUR(at(viewOf({100, 125})), erased, 3);
        VERIFY_COLOUR(at({20.5, 100}), QColor(Qt::white), 0); // the line on the left edge
        canvas.widget->view().setCompareSplit(1.0);
        canvas.widget->update();
        grab();
        VERIFY_COLOUR(at(viewOf({300, 125})), kGrey, 0);
    }
};

SKIVO_TEST_MAIN(QApplication, CanvasRenderingTest)
#include "canvas_rendering_test.moc"
