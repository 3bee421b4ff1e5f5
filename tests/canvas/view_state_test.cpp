// The view's state on its own: every zoom command on two photo sizes keeps the zoom within
// range and the photo point at the view's centre where it was (Fit centres the photo); the
// commands without a photo; and a new photo resetting the canvas's view.
#include "canvas_test_support.h"
#include "canvas/view_state.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace skivo;
using namespace skivo::test;

namespace {

const QSizeF kView(840, 540);

// The photo point under the view's centre.
QPointF centrePoint(const ViewState& view) {
    return view.geometry()->toImage(QPointF(kView.width() / 2, kView.height() / 2));
}

bool near(QPointF a, QPointF b) {
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

} // namespace

class ViewStateTest : public QObject {
    Q_OBJECT

  private slots:
    void zoomCommands_data() {
        QTest::addColumn<QSizeF>("photo");
        QTest::addColumn<QString>("command");
        QTest::addColumn<double>("startZoom");
        QTest::addColumn<double>("zoom"); // after the command; 0: one photo pixel per point
        for (const QSizeF photo : {QSizeF(300, 200), QSizeF(6000, 4000)}) {
            const QByteArray size = QByteArray::number(photo.width());
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(QByteArray(size + " " + name).constData());
            };
            row("in") << photo << "in" << 1.0 << 1.25;
            row("in at the top") << photo << "in" << 39.0 << 40.0;
            row("in held at 40") << photo << "in" << 40.0 << 40.0;
            row("out") << photo << "out" << 2.0 << 1.6;
            row("out at the bottom") << photo << "out" << 0.11 << 0.1;
            row("out held at 0.1") << photo << "out" << 0.1 << 0.1;
            row("fit") << photo << "fit" << 7.0 << 1.0;
            row("actual size") << photo << "actual" << 3.0 << 0.0;
            row("actual size from far") << photo << "actual" << 0.1 << 0.0;
        }
    }

    void zoomCommands() {
        QFETCH(QSizeF, photo);
        QFETCH(QString, command);
        QFETCH(double, startZoom);
        QFETCH(double, zoom);
        ViewState view;
        view.setViewSize(kView);
        view.setPhotoSize(photo);
        view.show(startZoom, QPointF(37, -21)); // off centre
        const QPointF before = centrePoint(view);
        QSignalSpy changed(&view, &ViewState::changed);

        if (command == "in")
            view.zoomIn();
        else if (command == "out")
            view.zoomOut();
        else if (command == "fit")
            view.fit();
        else
            view.actualSize();

        QVERIFY(view.zoom() >= kMinZoom && view.zoom() <= kMaxZoom);
        if (zoom == 0) {
            const double expected = clampedZoom(1 / fitScale(kView, photo));
            QVERIFY(std::abs(view.zoom() - expected) < 1e-9);
            if (expected == 1 / fitScale(kView, photo))
                QVERIFY(std::abs(view.geometry()->scale - 1) < 1e-9);
        } else {
            QVERIFY2(std::abs(view.zoom() - zoom) < 1e-12, qPrintable(QString::number(view.zoom())));
        }
        if (command == "fit") {
            QCOMPARE(view.pan(), QPointF(0, 0));
            QVERIFY(near(centrePoint(view), QPointF(photo.width() / 2, photo.height() / 2)));
        } else {
            QVERIFY2(near(centrePoint(view), before), "the photo point at the centre moved");
        }
        QCOMPARE(changed.count(), view.zoom() == startZoom && command != "fit" ? 0 : 1);
    }

    // Without a photo Zoom In and Out change the zoom alone, within range; Fit resets.
    void commandsWithoutPhoto() {
        ViewState view;
        view.setViewSize(kView);
        QSignalSpy changed(&view, &ViewState::changed);
        view.panBy({12, 34});
        const double expected[] = {1.25, 1.5625, 1.953125, 2.44140625, 3.0517578125};
        for (double z : expected) {
            view.zoomIn();
            QCOMPARE(view.zoom(), z);
        }
        QCOMPARE(view.pan(), QPointF(12, 34));
        view.show(40, view.pan());
        view.zoomIn();
        QCOMPARE(view.zoom(), 40.0);
        view.show(0.12, view.pan());
        view.zoomOut();
        QCOMPARE(view.zoom(), 0.1);
        view.zoomOut();
        QCOMPARE(view.zoom(), 0.1);
        view.actualSize(); // nothing to measure by
        view.zoomBy(2, {10, 10});
        QCOMPARE(view.zoom(), 0.1);
        view.fit();
        QCOMPARE(view.zoom(), 1.0);
        QCOMPARE(view.pan(), QPointF(0, 0));
        QVERIFY(!view.geometry());
        QCOMPARE(changed.count(), 10);
    }

    // A new photo is shown fitted and centred, with the split in the middle.
    void newPhotoResetsTheView() {
        Canvas canvas = makeCanvas(kView.toSize());
        QVERIFY(loadImage(*canvas.model, makePhoto(64, 48)));
        ViewState& view = canvas.widget->view();
        view.show(3, {5, -7});
        view.setCompareSplit(0.2);
        QVERIFY(loadImage(*canvas.model, makePhoto(40, 30)));
        QCOMPARE(view.zoom(), 1.0);
        QCOMPARE(view.pan(), QPointF(0, 0));
        QCOMPARE(view.compareSplit(), 0.5);
        QCOMPARE(view.geometry()->scale, fitScale(kView, QSizeF(40, 30)));
    }
};

SKIVO_TEST_MAIN(QApplication, ViewStateTest)
#include "view_state_test.moc"
