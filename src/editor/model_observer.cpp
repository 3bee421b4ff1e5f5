/*
 * Connects the notify signals of a model's properties to one small relay object, which calls the
 * refresh function.
 */
#include "model_observer.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace skivo {

namespace {

// Receives any notify signal (whatever its arguments) and runs the refresh.
class Relay : public QObject {
    Q_OBJECT
  public:
    Relay(std::function<void()> refresh, QObject* parent)
        : QObject(parent), refresh_(std::move(refresh)) {}
  public slots:
    void fire() { refresh_(); }

  private:
    std::function<void()> refresh_;
};

} // namespace

void observeModel(QObject* model, QObject* receiver, std::function<void()> refresh) {
    // The receiver is the relay's parent, so deleting it deletes the relay and ends the
    // connections.
    auto* relay = new Relay(std::move(refresh), receiver);
    const QMetaObject* meta = model->metaObject();
    const QMetaMethod slot =
        relay->metaObject()->method(relay->metaObject()->indexOfSlot("fire()"));
    // Starting at propertyOffset() leaves out inherited properties. Properties that share a notify
    // signal connect once each, so that signal runs the refresh repeatedly.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal())
            QObject::connect(model, property.notifySignal(), relay, slot);
    }
}

} // namespace skivo

#include "model_observer.moc"
