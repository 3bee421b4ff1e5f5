#include "background_work.h"

#include "base/background_runner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>
#include <algorithm>

namespace skivo::test {

bool finishBackgroundWork(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QThreadPool* pool = BackgroundRunner::threadPool();
    // A delivered result may start more work (a drop loads its photo): until a round of
    // deliveries leaves the pool idle.
    do {
        if (!pool->waitForDone(int(std::max<qint64>(deadline.remainingTime(), 1))))
            return false;
        QCoreApplication::processEvents();
    } while (pool->activeThreadCount() > 0);
    return true;
}

} // namespace skivo::test
