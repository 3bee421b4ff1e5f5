#pragma once
// The folder batch's progress on a terminal: one line on stderr, redrawn in place, with the
// files done of the total and the file being erased. Reports printed meanwhile go above it.
// Off a terminal (a pipe, a log file) only the reports are printed.
#include <QString>

class BatchProgress {
  public:
    explicit BatchProgress(int total);
    ~BatchProgress();
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    // `done` files of the total are finished; `current` is being erased (empty: none).
    void show(int done, const QString& current);
    // One report line on stderr, above the bar.
    void report(const QString& line);
    // Takes the bar away, before the summary.
    void finish();

  private:
    void clear();
    void draw();

    const int total_;
    const bool terminal_;
    bool finished_ = false;
    int done_ = 0;
    QString current_;
};
