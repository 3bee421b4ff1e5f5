/*
 * Gathers what the editor tells the user: running work, progress, a message with optional detail,
 * and a passing notice. The setters compare first and emit changed on a difference, while begin,
 * end and showError always emit.
 */
#include "editor/activity.h"

#include <utility>

namespace skivo {

Activity::Activity(QObject* parent) : QObject(parent) {
    noticeTimer_.setSingleShot(true);
    noticeTimer_.setInterval(kNoticeMilliseconds);
    // The timeout clears the notice through setNotice, so listeners hear of it like any other
    // change.
    connect(&noticeTimer_, &QTimer::timeout, this, [this] { setNotice(QString()); });
}

QString Activity::busyText() const {
    const std::optional<Work> newest = work_.newest();
    if (!newest)
        return QString();
    if (*newest == Work::erasing && cancelling_)
        return cancellingText();
    return busyCardText(*newest);
}

void Activity::begin(Work work) {
    work_.begin(work);
    emit changed();
}

void Activity::end(Work work) {
    work_.end(work);
    // Otherwise the next erase would show the cancelling text from its start.
    if (work == Work::erasing)
        cancelling_ = false;
    emit changed();
}

void Activity::markCancelling() {
    if (cancelling_ || !work_.has(Work::erasing))
        return;
    cancelling_ = true;
    emit changed();
}

void Activity::setProgress(double progress) {
    if (progress == progress_)
        return;
    progress_ = progress;
    emit changed();
}

void Activity::setMessage(std::optional<QString> text) {
    // The same text still goes through when a detail is left from showError, since that detail has
    // to be cleared.
    if (text == message_ && detail_.isEmpty())
        return;
    message_ = std::move(text);
    detail_.clear();
    emit changed();
}

void Activity::showError(const Error& error) {
    message_ = error.message;
    detail_ = error.detail;
    emit changed();
}

void Activity::setNotice(QString text) {
    if (text.isEmpty())
        noticeTimer_.stop();
    else
        noticeTimer_.start(); // a repeated confirmation stays its full time again
    if (text == notice_)
        return;
    notice_ = std::move(text);
    emit changed();
}

} // namespace skivo
