#pragma once
// The download address of the network: the user's saved "modelURL" when it passes the
// address check, else the built-in default.
#include "base/expected.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace skivo::LamaSource {

inline const char* const kDefaultURL =
    "https://huggingface.co/Carve/LaMa-ONNX/resolve/main/lama_fp32.onnx";
inline const char* const kSettingsKey = "modelURL";

// A file whose bytes Skivo knows before it downloads them: a download from `url` installs
// only when it has exactly this size and SHA-256. The server, a proxy in between or a cut
// connection can change what arrives; the hash, not the address, says what it is.
struct PublishedFile {
    QUrl url;
    qint64 size = 0;
    QByteArray sha256; // lower-case hex
};

// The built-in default: LaMa's published ONNX export.
PublishedFile defaultModel();

// Whether a download from `from` of `size` bytes hashing to `sha256` may be installed: any
// body from another address than published.url may; from that address only the published
// bytes. The error names the address; its detail gives both sizes and hashes.
Expected<Done> checkDownload(const PublishedFile& published, const QUrl& from, qint64 size,
                             const QByteArray& sha256);

QUrl url();

// The one check of an address a user gives (the Set URL prompt, the manager's downloads,
// skivo-cli install): text, exactly as given, must parse strictly as a URL whose scheme is
// written "https" and that names a host. The error is a sentence on what is wrong.
Expected<QUrl> checkAddress(const QString& text);

// Whether checkAddress accepts text.
bool isHttpsAddress(const QString& text);

// Why the address prompt cannot keep `text` (trimmed first), in a sentence shown under its
// field; empty when it can: no text (the default) or an https address with a host.
QString addressProblem(const QString& text);

// The address prompt's Save: trims the text; empty removes the setting, an https URL with a
// host is stored, anything else changes nothing. Returns whether the setting changed.
bool saveAddress(const QString& text);

} // namespace skivo::LamaSource
