#pragma once
// The sentences that getting the network ready can end in, shown by the window and by
// skivo-cli alike. Each opens with Skivo's words; the cause that follows is ONNX Runtime's,
// Qt's, libarchive's or the server's own.
#include <QString>

namespace skivo::modeltext {

inline const char* const kNoModelInArchive = "The archive doesn't contain an ONNX model.";

// A write the full disk refused; path is the file or folder being written.
inline QString noSpace(const QString& path) {
    return QStringLiteral("No space left on the disk (%1).").arg(path);
}

// An installed or named model file that ONNX Runtime (or Skivo's check of its inputs) refused.
inline QString loadFailed(const QString& cause) {
    return QLatin1String("The model couldn't be loaded: ") + cause;
}

// The window's version, which says what to do about it.
inline QString installedLoadFailed(const QString& cause) {
    return loadFailed(cause) + QLatin1String(" You can delete it and download it again.");
}

// A downloaded (or local) file that the installation could not turn into the model.
inline QString notAModel(const QString& cause) {
    return QLatin1String("The downloaded file isn't a valid ONNX model: ") + cause;
}

// The connection failed, or the body did not arrive whole.
inline QString downloadFailed(const QString& cause) {
    return QLatin1String("The download failed: ") + cause;
}

inline QString serverRefused(int status) {
    return QStringLiteral("The download failed (server answered HTTP %1).").arg(status);
}

inline QString notHttps(const QString& address) {
    return QStringLiteral("%1 is not an https address.").arg(address);
}

inline QString cutShort(qint64 received, qint64 announced) {
    return QStringLiteral("the server sent %1 of the %2 bytes it announced.")
        .arg(received)
        .arg(announced);
}

// A transfer that went quiet: Qt ends it the way it ends an abort, so Skivo names it itself.
inline QString stalled() {
    return QStringLiteral("the server stopped sending data.");
}

inline QString storeFailed(const QString& cause) {
    return QLatin1String("Couldn't store the downloaded model: ") + cause;
}

} // namespace skivo::modeltext
