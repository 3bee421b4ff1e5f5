/*
 * Settles which address the model is fetched from and whether the bytes that arrive may be
 * installed. checkAddress holds the address rules; url() and saveAddress() both rely on it and
 * share one QSettings key. Without a usable stored address, url() falls back to the built-in
 * default, the address whose downloads checkDownload holds to a known size and hash.
 */
#include "model/lama_source.h"

#include "model/model_messages.h"

#include <QSettings>

namespace skivo::LamaSource {

namespace {

QSettings settings() {
    return QSettings(QStringLiteral("Skivo"), QStringLiteral("Skivo"));
}

} // namespace

Expected<QUrl> checkAddress(const QString& text) {
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return Error{QStringLiteral("This is not a web address.")};
    // QUrl lower-cases the scheme it reports, so the scheme as typed is read from the text.
    if (parsed.scheme() != QLatin1String("https") || !text.startsWith(QLatin1String("https:")))
        return Error{QStringLiteral("The address must start with https://.")};
    // "https://", "https:foo" and "https:///x.onnx" parse, but name no server to ask.
    if (parsed.host().isEmpty())
        return Error{QStringLiteral("The address needs a server name after \"https://\".")};
    return parsed;
}

bool isHttpsAddress(const QString& text) {
    return checkAddress(text).ok();
}

QString addressProblem(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const Expected<QUrl> checked = checkAddress(trimmed);
    return checked ? QString() : checked.error().message;
}

QUrl url() {
    const QVariant stored = settings().value(QLatin1String(kSettingsKey));
    // The stored text is checked again, untrimmed, because the settings can be changed without
    // saveAddress; a value with a leading space yields the default.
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
    // Kept for the comparison at the end: saving the address already stored, or clearing one that
    // was never set, returns false.
    const QVariant before = store.value(QLatin1String(kSettingsKey));
    if (trimmed.isEmpty()) {
        store.remove(QLatin1String(kSettingsKey));
    } else if (addressProblem(trimmed).isEmpty()) {
        store.setValue(QLatin1String(kSettingsKey), trimmed);
    } else {
        return false;
    }
    // Writes the change out and takes in what other processes stored, before the value is read
    // back.
    store.sync();
    return store.value(QLatin1String(kSettingsKey)) != before;
}

PublishedFile defaultModel() {
    return {QUrl(QString::fromLatin1(kDefaultURL), QUrl::StrictMode), 208'044'816,
            QByteArrayLiteral("1faef5301d78db7dda502fe59966957ec4b79dd64e16f03ed96913c7a4eb68d6")};
}

Expected<Done> checkDownload(const PublishedFile& published, const QUrl& from, qint64 size,
                             const QByteArray& sha256) {
    // From the published address both must match: a body of 208'044'815 bytes, one short, is
    // refused whatever its hash. The hashes compare as text, so case matters.
    if (from != published.url || (size == published.size && sha256 == published.sha256))
        return Done{};
    return Error{modeltext::notThePublishedModel(from.toDisplayString()),
                 modeltext::fileIdentity(size, sha256) + QLatin1String("; expected ") +
                     modeltext::fileIdentity(published.size, published.sha256)};
}

} // namespace skivo::LamaSource
