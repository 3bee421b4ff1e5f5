#pragma once
// Runs a refresh whenever any published property of an object notifies, so that the window's
// parts and the canvas re-evaluate what they show on every change. The connection lives as
// long as `receiver`.
#include <QObject>
#include <functional>

namespace skivo {

void observeModel(QObject* model, QObject* receiver, std::function<void()> refresh);

} // namespace skivo
