#include "model/download_sink.h"

#include "model/model_files.h"
#include "model/model_messages.h"

#include <QFileInfo>
#include <cerrno>

namespace skivo {

DownloadSink::~DownloadSink() {
    if (file_.fileName().isEmpty() || handedOn_)
        return;
    file_.close();
    modelfiles::removeQuietly(file_.fileName());
}

Expected<Done> DownloadSink::open() {
    file_.setFileName(modelfiles::newTempFile(QStringLiteral(".onnx")));
    // Unbuffered, so that a write the disk refuses fails at once and errno still says why.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return fileError();
    return Done{};
}

// Read right after the failed call, while errno is the one it set.
Error DownloadSink::fileError() const {
    if (errno == ENOSPC || file_.error() == QFileDevice::ResourceError)
        return Error{modeltext::noSpace(QFileInfo(file_.fileName()).absolutePath()),
                     file_.errorString()};
    return Error{modeltext::storeFailed(file_.errorString())};
}

Expected<Done> DownloadSink::write(const QByteArray& bytes) {
    if (!file_.isOpen()) {
        if (auto opened = open(); !opened)
            return opened;
    }
    errno = 0;
    if (file_.write(bytes) != bytes.size())
        return fileError();
    received_ += bytes.size();
    hash_.addData(bytes);
    return Done{};
}

Expected<QString> DownloadSink::finish() {
    if (!file_.isOpen()) {
        if (auto opened = open(); !opened)
            return opened.error();
    }
    errno = 0;
    if (!file_.flush())
        return fileError();
    file_.close();
    if (file_.error() != QFileDevice::NoError)
        return fileError();
    handedOn_ = true;
    return file_.fileName();
}

} // namespace skivo
