#pragma once
// BusyWork: which background jobs of the document are running (an open, a save, a copy, an
// export, an erase), for the busy card and the rules that hold commands back meanwhile. Jobs of
// different kinds may overlap (a save while an erase runs); the card names the newest.
// A value: no signals; the owner publishes what changed.
#include <QString>
#include <optional>
#include <vector>

namespace skivo {

enum class Work {
    opening,
    saving,
    copying,
    exporting,
    erasing,
};

// What the busy card says while the work runs ("Saving…").
QString busyCardText(Work work);
// The card's text while a cancelled erase winds down.
QString cancellingText();

class BusyWork {
  public:
    void begin(Work work);
    void end(Work work); // one begin of that kind ends; nothing when none runs
    bool any() const { return !running_.empty(); }
    bool has(Work work) const;
    std::optional<Work> newest() const;

  private:
    std::vector<Work> running_; // in the order begun
};

} // namespace skivo
