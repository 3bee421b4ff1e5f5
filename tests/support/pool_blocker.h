#pragma once
// Lends the background runner a pool of one worker and holds that worker until release(),
// so that background work the test starts is queued behind it: the model stays busy for as
// long as the test looks. Qt's global pool stays free (painting uses it). The runner gets
// the global pool back when the blocker goes.
#include <QSemaphore>
#include <QThreadPool>

namespace skivo::test {

class PoolBlocker {
  public:
    PoolBlocker();
    ~PoolBlocker();
    PoolBlocker(const PoolBlocker&) = delete;
    PoolBlocker& operator=(const PoolBlocker&) = delete;

    void release();

  private:
    QThreadPool pool_;
    QSemaphore started_;
    QSemaphore gate_;
    bool released_ = false;
};

} // namespace skivo::test
