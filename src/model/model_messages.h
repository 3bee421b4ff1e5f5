#pragma once
// The sentences that getting the network ready can end in, shown by the window and by
// skivo-cli alike. Each opens with Skivo's words; the cause that follows is ONNX Runtime's,
// Qt's, libarchive's or the server's own.
#include "imaging/disk_messages.h"

#include <QLocale>
#include <QString>

namespace skivo::modeltext {

inline const char* const kNoModelInArchive = "The archive doesn't contain an ONNX model.";

// A write the full disk refused; path is the file or folder being written.
inline QString noSpace(const QString& path) {
    return noSpaceMessage(path);
}

// An installed or named model file that ONNX Runtime (or Skivo's check of its inputs) refused.
inline QString loadFailed(const QString& cause) {
    return QLatin1String("The model couldn't be loaded: ") + cause;
}

// The window's version, which says what to do about it.
inline QString installedLoadFailed(const QString& cause) {
    return loadFailed(cause) + QLatin1String(" You can delete it and download it again.");
}

// A downloaded file that the installation could not turn into the model.
inline QString notAModel(const QString& cause) {
    return QLatin1String("The downloaded file isn't a valid ONNX model: ") + cause;
}

// The same for a file of the user's own, which nobody downloaded.
inline QString fileNotAModel(const QString& cause) {
    return QLatin1String("The file isn't a valid ONNX model: ") + cause;
}

// The connection failed, or the body did not arrive whole.
inline QString downloadFailed(const QString& cause) {
    return QLatin1String("The download failed: ") + cause;
}

// What a failed connection comes to, in plain words (Qt's own words go to the details).
inline const char* const kCertificateNotTrusted = "the server's certificate isn't trusted.";
inline const char* const kCertificateExpired = "the server's certificate has expired.";
inline const char* const kCertificateForAnotherName =
    "the server's certificate is made out to another name.";
inline const char* const kSecureConnectionFailed = "a secure connection to the server failed.";
inline const char* const kServerNotFound = "the server's name couldn't be found.";
inline const char* const kConnectionRefused = "the server refused the connection.";
inline const char* const kConnectionClosed = "the server closed the connection.";
inline const char* const kNoNetwork = "the network can't be reached.";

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

// "1 second", "60 seconds", "2 hours": a time bound in the largest whole unit.
inline QString duration(qint64 ms) {
    const qint64 seconds = ms / 1000;
    auto counted = [](qint64 n, const char* unit) {
        return QStringLiteral("%1 %2%3")
            .arg(n)
            .arg(QLatin1String(unit))
            .arg(n == 1 ? QString() : QStringLiteral("s"));
    };
    if (seconds >= 3600 && seconds % 3600 == 0)
        return counted(seconds / 3600, "hour");
    if (seconds >= 60 && seconds % 60 == 0)
        return counted(seconds / 60, "minute");
    return counted(seconds, "second");
}

// A transfer that went quiet: Qt ends it the way it ends an abort, so Skivo names it itself.
inline QString stalled(qint64 stallTimeoutMs) {
    return QStringLiteral("the server sent nothing for %1.").arg(duration(stallTimeoutMs));
}

inline QString tookTooLong(qint64 totalTimeoutMs) {
    return QStringLiteral("it was still running after %1.").arg(duration(totalTimeoutMs));
}

// Sizes in bytes, as the server and the disk give them.
inline QString tooLarge(qint64 announced, qint64 cap) {
    return QStringLiteral("the server announced %1 bytes, more than the %2 a model may take.")
        .arg(announced)
        .arg(QLocale::c().formattedDataSize(cap, 0, QLocale::DataSizeTraditionalFormat));
}

inline QString grewTooLarge(qint64 cap) {
    return QStringLiteral("the server sent more than the %1 a model may take.")
        .arg(QLocale::c().formattedDataSize(cap, 0, QLocale::DataSizeTraditionalFormat));
}

// The folder has less free space than the server announced.
inline QString noRoomFor(qint64 announced, qint64 free, const QString& folder) {
    return noSpace(folder) +
           QStringLiteral(" The download takes %1 bytes and %2 are free.").arg(announced).arg(free);
}

// A download from the built-in address whose bytes are not the published model's.
inline QString notThePublishedModel(const QString& address) {
    return QStringLiteral("The file downloaded from %1 isn't the published LaMa model (its size "
                          "or checksum differs), so nothing was installed.")
        .arg(address);
}

// "208044816 bytes, SHA-256 1faef5…": what identifies a downloaded file, for the details.
inline QString fileIdentity(qint64 size, const QByteArray& sha256) {
    return QStringLiteral("%1 bytes, SHA-256 %2").arg(size).arg(QString::fromLatin1(sha256));
}

// The details of a model installed from an address: where it came from and what it was.
inline QString downloadedFrom(const QString& address, qint64 size, const QByteArray& sha256) {
    return QStringLiteral("Downloaded from %1 (%2).").arg(address, fileIdentity(size, sha256));
}

inline QString storeFailed(const QString& cause) {
    return QLatin1String("Couldn't store the downloaded model: ") + cause;
}

} // namespace skivo::modeltext
