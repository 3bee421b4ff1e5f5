#pragma once
// Runs a refresh whenever any published property of an object notifies, so that views
// re-evaluate texts and enabled states on every change.
#include <QObject>
#include <functional>

namespace skivo {

void observeModel(QObject* model, QObject* receiver, std::function<void()> refresh);

} // namespace skivo
