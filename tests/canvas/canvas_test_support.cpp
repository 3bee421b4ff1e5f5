/*
 * Mouse events go through one helper that works out the global position from the widget. sendEvent
 * runs the handlers before it returns, so a test can check the outcome right after a call. No
 * button state is kept between calls: a drag is a press, moves and a release at matching points.
 */
#include "canvas_test_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

namespace skivo::test {

Canvas makeCanvas(QSize viewSize) {
    Canvas c;
    c.model = std::make_unique<Editor>();
    // The editor lives on the heap, so this raw pointer stays valid when the Canvas is moved; the
    // widget, declared after it, is destroyed first.
    c.widget = std::make_unique<CanvasWidget>(c.model.get());
    c.widget->resize(viewSize);
    c.widget->show();
    return c;
}

namespace {
void sendMouse(QWidget* w, QEvent::Type type, QPointF p, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    QMouseEvent event(type, p, w->mapToGlobal(p), button, buttons, mods);
    QApplication::sendEvent(w, &event);
}
} // namespace

void press(QWidget* w, QPointF p, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
    sendMouse(w, QEvent::MouseButtonPress, p, button, button, mods);
}

void dragTo(QWidget* w, QPointF p, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    sendMouse(w, QEvent::MouseMove, p, Qt::NoButton, buttons, mods);
}

void hover(QWidget* w, QPointF p) {
    dragTo(w, p, Qt::NoButton);
}

void release(QWidget* w, QPointF p, Qt::MouseButton button) {
    sendMouse(w, QEvent::MouseButtonRelease, p, button, Qt::NoButton, Qt::NoModifier);
}

bool wheel(QWidget* w, QPointF p, QPoint pixelDelta, QPoint angleDelta,
           Qt::KeyboardModifiers mods) {
    QWheelEvent event(p, w->mapToGlobal(p), pixelDelta, angleDelta, Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
    // Qt events start out accepted; cleared here, the flag ends up true only if a handler accepts.
    event.setAccepted(false);
    QApplication::sendEvent(w, &event);
    return event.isAccepted();
}

void gesture(QWidget* w, Qt::NativeGestureType type, QPointF p, double value) {
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, p, p,
                              w->mapToGlobal(p), value, QPointF());
    QApplication::sendEvent(w, &event);
}

bool key(QWidget* w, int key, const QString& text, Qt::KeyboardModifiers mods) {
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    event.setAccepted(false);
    QApplication::sendEvent(w, &event);
    return event.isAccepted();
}

int coverage(const Editor& model, int x, int y) {
    const MaskStore* mask = model.document().mask();
    // Row by row: in a mask 64 wide, (3, 2) is byte 2 * 64 + 3 = 131. The document must have a
    // mask containing the pixel.
    return mask->gray()[size_t(y) * size_t(mask->width()) + size_t(x)];
}

} // namespace skivo::test
