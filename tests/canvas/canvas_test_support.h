#pragma once
// Shared by the canvas tests: the common test support (isolated home, photos, fixture network,
// a loaded document), a real editor model under a shown canvas, and hand-built input events
// (the offscreen platform delivers no real pointer, wheel or gesture input).
#include "canvas/canvas_widget.h"
#include "document_setup.h"
#include "editor/editor.h"
#include "fixture_network.h"
#include "isolated_test_main.h"
#include "test_photos.h"

#include <QApplication>
#include <QPointF>
#include <memory>

namespace skivo::test {

// A model and a shown canvas of the given size.
struct Canvas {
    std::unique_ptr<Editor> model;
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
int coverage(const Editor& model, int x, int y);

} // namespace skivo::test
