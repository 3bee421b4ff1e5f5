// The download address as typed into the prompt or found in the settings: the https check,
// and the promise that an address the prompt saves is the one the download then uses.
#include "model/lama_source.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The settings go to a private folder, never the user's configuration.
    QByteArray folder = QDir::tempPath().toLocal8Bit() + "/fuzz-address-XXXXXX";
    if (!mkdtemp(folder.data()))
        std::abort();
    setenv("XDG_CONFIG_HOME", folder.constData(), 1);
    static const QString made = QString::fromLocal8Bit(folder);
    std::atexit([] { QDir(made).removeRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const bool https = skivo::LamaSource::isHttpsAddress(text);
    if (https && QUrl(text, QUrl::StrictMode).scheme() != QLatin1String("https"))
        __builtin_trap();

    skivo::LamaSource::saveAddress(text);
    const QString trimmed = text.trimmed();
    const QUrl used = skivo::LamaSource::url();
    if (skivo::LamaSource::isHttpsAddress(trimmed) && used != QUrl(trimmed, QUrl::StrictMode))
        __builtin_trap();
    if (trimmed.isEmpty() && used != QUrl(QString::fromLatin1(skivo::LamaSource::kDefaultURL)))
        __builtin_trap();
    return 0;
}
