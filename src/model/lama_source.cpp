#include "lama_source.h"

#include <QSettings>

namespace skivo::LamaSource {

namespace {

QSettings settings() {
    return QSettings(QStringLiteral("Skivo"), QStringLiteral("Skivo"));
}

} // namespace

bool isHttpsAddress(const QString& text) {
    const QUrl parsed(text, QUrl::StrictMode);
    // QUrl lower-cases the scheme it reports, so the scheme as typed is read from the text.
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") &&
           text.startsWith(QLatin1String("https:"));
}

QString addressProblem(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QUrl parsed(trimmed, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return QStringLiteral("This is not a web address.");
    if (!isHttpsAddress(trimmed))
        return QStringLiteral("The address must start with https://.");
    if (parsed.host().isEmpty())
        return QStringLiteral("The address needs a server name after \"https://\".");
    return {};
}

QUrl url() {
    const QVariant stored = settings().value(QLatin1String(kSettingsKey));
    if (stored.isValid()) {
        const QString text = stored.toString();
        if (isHttpsAddress(text))
            return QUrl(text, QUrl::StrictMode);
    }
    return QUrl(QString::fromLatin1(kDefaultURL), QUrl::StrictMode);
}

bool saveAddress(const QString& text) {
    const QString trimmed = text.trimmed();
    QSettings store = settings();
    const QVariant before = store.value(QLatin1String(kSettingsKey));
    if (trimmed.isEmpty()) {
        store.remove(QLatin1String(kSettingsKey));
    } else if (addressProblem(trimmed).isEmpty()) {
        store.setValue(QLatin1String(kSettingsKey), trimmed);
    } else {
        return false;
    }
    store.sync();
    return store.value(QLatin1String(kSettingsKey)) != before;
}

} // namespace skivo::LamaSource
