#pragma once
// Where a download's body goes as it arrives: "skivo-" + UUID + ".onnx" in the temporary
// folder, created on the first write (or at the end, for an empty body). Destroying the sink
// removes the file unless finish() handed it on. It hashes the body as it arrives, so that a
// 208 MB model is not read a second time to check it.
#include "base/expected.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

namespace skivo {

class DownloadSink {
  public:
    DownloadSink() = default;
    DownloadSink(const DownloadSink&) = delete;
    DownloadSink& operator=(const DownloadSink&) = delete;
    ~DownloadSink();

    // The length the server announced, or -1.
    void setAnnouncedLength(qint64 length) { announced_ = length; }
    qint64 announcedLength() const { return announced_; }
    qint64 received() const { return received_; }
    // The SHA-256 of the bytes written so far, in lower-case hex.
    QByteArray sha256() const { return hash_.result().toHex(); }

    // Errors are whole sentences; a full disk is named as one.
    Expected<Done> write(const QByteArray& bytes);
    // Closes the file and hands it to the caller, who removes it from then on.
    Expected<QString> finish();

  private:
    Expected<Done> open();
    Error fileError() const;

    QFile file_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    qint64 announced_ = -1;
    qint64 received_ = 0;
    bool handedOn_ = false;
};

} // namespace skivo
