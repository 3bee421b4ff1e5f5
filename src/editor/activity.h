#pragma once
// Activity: what the window is doing and telling: the background work running (for the busy
// card and the rules that hold commands back meanwhile), the erase's progress, the message
// of the last failure with what the system said, and the confirmation of finished work,
// which clears itself. Every change says changed() once. GUI thread.
#include "editor/busy_work.h"
#include "base/expected.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

namespace skivo {

class Activity : public QObject {
    Q_OBJECT
  public:
    // How long a confirmation stays before it clears itself.
    static constexpr int kNoticeMilliseconds = 6000;

    explicit Activity(QObject* parent = nullptr);

    bool isBusy() const { return work_.any(); }
    // Whether that kind of work is running (the busy card names only the newest).
    bool isRunning(Work work) const { return work_.has(work); }
    // The busy card's text ("Saving…"); empty while idle.
    QString busyText() const;
    // The running work can be cancelled: an erase not yet being cancelled.
    bool canCancel() const { return work_.has(Work::erasing) && !cancelling_; }
    bool isCancelling() const { return cancelling_; }
    double progress() const { return progress_; }
    const std::optional<QString>& message() const { return message_; }
    QString messageText() const { return message_.value_or(QString()); }
    // What the system said about the message's failure, with the path; empty = nothing.
    const QString& messageDetail() const { return detail_; }
    // A short confirmation of finished work ("Saved Skivo.png"); empty = none.
    const QString& notice() const { return notice_; }

    void begin(Work work);
    void end(Work work); // the end of an erase ends its cancelling too
    // The running erase is being cancelled: the card says so until it ends.
    void markCancelling();
    void setProgress(double progress);
    void setMessage(std::optional<QString> text); // also clears the detail
    // The failure's sentence as the message, with what the system said beside it.
    void showError(const Error& error);
    void setNotice(QString text);

  signals:
    void changed();

  private:
    BusyWork work_;
    bool cancelling_ = false;
    double progress_ = 0.0;
    std::optional<QString> message_;
    QString detail_;
    QString notice_;
    QTimer noticeTimer_;
};

} // namespace skivo
