#include "download_sink.h"

#include "model_files.h"

namespace skivo {

DownloadSink::~DownloadSink() {
    if (file_.fileName().isEmpty() || handedOn_)
        return;
    file_.close();
    modelfiles::removeQuietly(file_.fileName());
}

Expected<Done> DownloadSink::open() {
    file_.setFileName(modelfiles::newTempFile(QStringLiteral(".onnx")));
    if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return Error{file_.errorString()};
    return Done{};
}

Expected<Done> DownloadSink::write(const QByteArray& bytes) {
    if (!file_.isOpen()) {
        if (auto opened = open(); !opened)
            return opened;
    }
    if (file_.write(bytes) != bytes.size())
        return Error{file_.errorString()};
    received_ += bytes.size();
    return Done{};
}

Expected<QString> DownloadSink::finish() {
    if (!file_.isOpen()) {
        if (auto opened = open(); !opened)
            return opened.error();
    }
    if (!file_.flush()) {
        return Error{file_.errorString()};
    }
    file_.close();
    if (file_.error() != QFileDevice::NoError)
        return Error{file_.errorString()};
    handedOn_ = true;
    return file_.fileName();
}

} // namespace skivo
