#pragma once
// EraseEstimate: how far the running erase probably is, from the time the last finished
// prediction took. The network reports nothing while it predicts, so the busy card's bar
// moves by this estimate: towards kCeiling over the expected time, and no further, so a
// slower run never shows a full bar. Without a finished prediction there is no estimate and
// the bar only shows that work goes on. A value; the editor measures and records.
#include <QtGlobal>
#include <optional>

namespace skivo {

class EraseEstimate {
  public:
    // Where the bar stops until the erase ends.
    static constexpr double kCeiling = 0.95;

    // A finished prediction took `milliseconds`; it replaces the one before.
    void record(qint64 milliseconds);
    bool known() const { return expectedMs_.has_value(); }

    // The estimated share done after `elapsedMs` of a run, in [0, kCeiling]; nothing while
    // no prediction has finished.
    std::optional<double> fraction(qint64 elapsedMs) const;

  private:
    std::optional<qint64> expectedMs_;
};

} // namespace skivo
