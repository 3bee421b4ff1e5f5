#pragma once
// Shared set-up of the canvas tests: an isolated home, a real editor model with a photo
// loaded through the ordinary intake, and hand-built input events (the offscreen platform
// delivers no real pointer, wheel or gesture input).
#include "canvas_widget.h"
#include "editor_test_support.h" // makePhoto, loadImage, installNetwork
#include "skivo_model.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <functional>
#include <memory>

namespace skivo::test {

// XDG_DATA_HOME, XDG_CONFIG_HOME and TMPDIR in a fresh temporary folder, then a QApplication
// (the canvas is a widget) and `body`.
int runIsolatedCanvas(int argc, char** argv, const std::function<int()>& body);

QImage makeFilled(int width, int height, QColor colour);

// A model and a shown canvas of the given size.
struct Canvas {
    std::unique_ptr<SkivoModel> model;
    std::unique_ptr<CanvasWidget> widget;
};
Canvas makeCanvas(QSize viewSize);

// Hand-built events, delivered with QApplication::sendEvent.
void press(QWidget* w, QPointF p, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers mods = Qt::NoModifier);
void dragTo(QWidget* w, QPointF p, Qt::MouseButtons buttons = Qt::LeftButton,
            Qt::KeyboardModifiers mods = Qt::NoModifier);
void hover(QWidget* w, QPointF p);
void release(QWidget* w, QPointF p, Qt::MouseButton button = Qt::LeftButton);
// Returns whether the widget accepted the event.
bool wheel(QWidget* w, QPointF p, QPoint pixelDelta, QPoint angleDelta,
           Qt::KeyboardModifiers mods = Qt::NoModifier);
void gesture(QWidget* w, Qt::NativeGestureType type, QPointF p, double value);
bool key(QWidget* w, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier);

// Coverage of the mask at image pixel (x, y).
int coverage(const SkivoModel& model, int x, int y);

} // namespace skivo::test

#define SKIVO_CANVAS_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char** argv) {                                                              \
        return skivo::test::runIsolatedCanvas(argc, argv, [&] {                                    \
            TestClass test;                                                                        \
            return QTest::qExec(&test, argc, argv);                                                \
        });                                                                                        \
    }
