// View > Mask Overlay…: the painted mask in another colour and opacity, at once on the open
// photo and on later ones, kept in the settings; settings that are not one of the choices
// give the red at 60 %. Until a colour is chosen, each photo gets one that stands out on it.
#include "app_test_support.h"
#include "app/canvas_area.h"
#include "canvas/canvas_widget.h"
#include "app/commands.h"
#include "imaging/mask_store.h"
#include "app/overlay_style_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QSettings>
#include <QSlider>
#include <QTest>

using namespace skivo;
using namespace skivo::test;

namespace {

QList<int> fullTint() {
    uint8_t t[4];
    MaskStore::tint(255, t);
    return {t[0], t[1], t[2], t[3]};
}

} // namespace

class MaskOverlayTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() {
        QSettings().clear();
        OverlayStyleDialog::restore();
    }

    void choiceAppliesAtOnceAndIsKept() {
        QSettings().setValue("view/maskColour", "Red");
        Window w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QVERIFY(loadImage(w.model, makePhoto(640, 480)));
        QVERIFY(paintStroke(w.model, {320, 240}, 80));
        CanvasWidget* canvas = w.window.canvasArea()->canvas();
        const QPoint centre = canvas->geometry()->toView({320, 240}).toPoint();
        const QColor redShown = canvas->grab().toImage().pixelColor(centre);

        QString proposed;
        whenDialogShown([&](QWidget* dialog) {
            auto* style = qobject_cast<OverlayStyleDialog*>(dialog);
            if (!style)
                return false;
            proposed = QString("%1 %2")
                           .arg(style->colourBox()->currentText())
                           .arg(style->opacitySlider()->value());
            style->colourBox()->setCurrentText("Blue");
            style->opacitySlider()->setValue(90);
            saveScreenshot(style, "offscreen-mask-overlay-dialog.png");
            style->reject();
            return true;
        });
        w.window.commands()->action(Command::maskOverlay)->trigger();
        QCOMPARE(proposed, QString("Red 60"));

        // The open photo's mask shows it at once.
        QCOMPARE(fullTint(), (QList<int>{34, 103, 229, 229}));
        const uint8_t* px = w.model.document().mask()->overlay() + 4 * (240 * 640 + 320);
        QCOMPARE((QList<int>{px[0], px[1], px[2], px[3]}), fullTint());
        const QColor blueShown = canvas->grab().toImage().pixelColor(centre);
        QVERIFY2(blueShown.blue() > blueShown.red() && redShown.red() > redShown.blue(),
                 qPrintable(blueShown.name() + " after " + redShown.name()));
        saveScreenshot(&w.window, "offscreen-mask-overlay-blue.png");

        // Kept: the next start reads it back.
        QCOMPARE(QSettings().value("view/maskColour").toString(), QString("Blue"));
        QCOMPARE(QSettings().value("view/maskOpacity").toInt(), 90);
        MaskStore::setTint({});
        OverlayStyleDialog::restore();
        QCOMPARE(fullTint(), (QList<int>{34, 103, 229, 229}));
    }

    // A photo of one colour gets an overlay of another; the user's choice, once made, holds
    // for every photo.
    void eachPhotoGetsAColourThatStandsOut_data() {
        QTest::addColumn<QColor>("photo");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a red flower") << QColor(235, 40, 60) << ""
                                      << "Blue";
        QTest::newRow("a blue sky") << QColor(40, 115, 250) << ""
                                    << "Red";
        QTest::newRow("a lawn") << QColor(30, 210, 80) << ""
                                << "Red";
        QTest::newRow("snow") << QColor(250, 250, 250) << ""
                              << "Red";
        QTest::newRow("the user chose green") << QColor(30, 210, 80) << "Green"
                                              << "Green";
    }
    void eachPhotoGetsAColourThatStandsOut() {
        QFETCH(QColor, photo);
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        // The tint of the expected colour, as a choice of it would set it.
        QSettings().setValue("view/maskColour", expected);
        OverlayStyleDialog::restore();
        const QList<int> wanted = fullTint();
        QSettings().remove("view/maskColour");
        if (!chosen.isEmpty())
            QSettings().setValue("view/maskColour", chosen);
        OverlayStyleDialog::restore();

        Window w;
        QVERIFY(loadImage(w.model, makeFilled(320, 200, photo)));
        QCOMPARE(OverlayStyleDialog::colourNames().value(
                     OverlayStyleDialog::contrastingColour(*w.model.document().current())),
                 chosen.isEmpty() ? expected : QString("Red"));
        QCOMPARE(fullTint(), wanted);
        QVERIFY(paintStroke(w.model, {160, 100}, 40));
        const uint8_t* px = w.model.document().mask()->overlay() + 4 * (100 * 320 + 160);
        QCOMPARE((QList<int>{px[0], px[1], px[2], px[3]}), wanted);
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        saveScreenshot(&w.window, QString("offscreen-mask-overlay-on-%1.png")
                                      .arg(QString(QTest::currentDataTag()).replace(' ', '-')));
        // Choosing nothing is not a choice: the settings stay as they were.
        QCOMPARE(QSettings().contains("view/maskColour"), !chosen.isEmpty());
    }

    void settingsOutsideTheChoicesGiveTheDefault_data() {
        QTest::addColumn<QVariant>("colour");
        QTest::addColumn<QVariant>("opacity");
        QTest::newRow("unknown colour") << QVariant("Chartreuse") << QVariant(90);
        QTest::newRow("opacity not a number") << QVariant("Red") << QVariant("lots");
        QTest::newRow("opacity too low") << QVariant("Red") << QVariant(0);
        QTest::newRow("opacity too high") << QVariant("Red") << QVariant(100000);
    }
    void settingsOutsideTheChoicesGiveTheDefault() {
        QFETCH(QVariant, colour);
        QFETCH(QVariant, opacity);
        QSettings().setValue("view/maskColour", colour);
        QSettings().setValue("view/maskOpacity", opacity);
        OverlayStyleDialog::restore();
        const QList<int> tint = fullTint();
        // Red (the default colour) or at 60 % (the default opacity).
        QVERIFY(tint == (QList<int>{153, 22, 38, 153}) || tint == (QList<int>{229, 34, 57, 229}));
        if (colour.toString() == "Red")
            QCOMPARE(tint, (QList<int>{153, 22, 38, 153}));
    }
};

SKIVO_TEST_MAIN(QApplication, MaskOverlayTest)
#include "mask_overlay_test.moc"
