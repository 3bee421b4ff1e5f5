/*
 * Keeps a one-line bar on stderr by erasing and redrawing it. show() stores the state that draw()
 * reads, so report() can clear the line, print its text and bring the same bar back. After
 * finish(), draw() does nothing, but reports still print.
 */
#include "batch_progress.h"

#include "shown_text.h"

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kBatchBarWidth = 24;

} // namespace

BatchProgress::BatchProgress(int total) : total_(total), terminal_(::isatty(STDERR_FILENO) == 1) {}

BatchProgress::~BatchProgress() {
    finish();
}

void BatchProgress::finish() {
    if (!finished_)
        clear();
    finished_ = true;
}

void BatchProgress::show(int done, const QString& current) {
    done_ = done;
    current_ = current;
    draw();
}

void BatchProgress::report(const QString& line) {
    clear();
    std::fprintf(stderr, "%s\n", terminalSafe(line).toLocal8Bit().constData());
    draw();
}

void BatchProgress::clear() {
    if (terminal_)
        std::fputs("\r\033[K", stderr); // back to the line's start, erase to its end
}

void BatchProgress::draw() {
    if (!terminal_ || finished_ || total_ < 1)
        return;
    // Rounds down: 5 of 10 files fill 12 of the 24 places, 1 of 30 fills none. The return above
    // keeps total_ from being zero here.
    const int filled = done_ * kBatchBarWidth / total_;
    const QString bar =
        QString(filled, QLatin1Char('#')) + QString(kBatchBarWidth - filled, QLatin1Char('-'));
    const QString line = QStringLiteral("\r\033[K[%1] %2 of %3  %4")
                             .arg(bar)
                             .arg(done_)
                             .arg(total_)
                             .arg(shownFileName(current_));
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}
