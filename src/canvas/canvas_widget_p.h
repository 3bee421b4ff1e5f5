#pragma once
// The state CanvasWidget keeps between events: the pointer, the stroke or pan in progress,
// and the painter with its pictures cached at view scale.
#include "canvas/canvas_painter.h"
#include "canvas/canvas_widget.h"

#include <QPointF>
#include <QSize>
#include <optional>
#include <utility>

namespace skivo {

struct CanvasWidget::Private {
    explicit Private(Editor* m) : editor(m) {}

    Editor* editor;
    std::optional<QPointF> mousePoint;     // view points; absent while the pointer is outside
    std::optional<QPointF> lastImagePoint; // image pixels of the stroke's last sample
    bool painting = false;
    Qt::MouseButton strokeButton = Qt::LeftButton; // the button holding the stroke
    bool strokeErases = false;                     // the stroke takes paint away
    bool panning = false;              // a left-button drag moves the view (Alt or Space held)
    bool spaceHeld = false;            // Space is down: the left button pans
    std::optional<QPointF> middleLast; // previous position of a middle-button drag

    std::optional<std::pair<double, QSize>> toldScale; // scale and photo size last announced

    CanvasPainter painter;
    ViewState view;
};

} // namespace skivo
