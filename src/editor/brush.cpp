#include "editor/brush.h"

#include <algorithm>
#include <cmath>

namespace skivo {

namespace {

// The nearest value within [low, high]; nothing for NaN, which no limit can place.
bool placed(double& value, double low, double high) {
    if (std::isnan(value))
        return false;
    value = std::clamp(value, low, high);
    return true;
}

} // namespace

void Brush::setSize(double size) {
    if (!placed(size, kMinSize, kMaxSize) || size == size_)
        return;
    size_ = size;
    emit changed();
}

void Brush::setFeather(double feather) {
    if (!placed(feather, kMinFeather, kMaxFeather) || feather == feather_)
        return;
    feather_ = feather;
    emit changed();
}

void Brush::setErases(bool erases) {
    if (erases == erases_)
        return;
    erases_ = erases;
    emit changed();
}

} // namespace skivo
