#pragma once
// Lets the GUI thread call off an installation that is still running, so that a delete or a
// cancel made meanwhile wins: once withdraw() has returned, the installation replaces nothing,
// and a replacement it made before is already on disk, for the caller to remove. Only the
// final rename is done under the lock, so withdraw() never waits for more than that. A trial
// prediction at work is stopped.
#include "base/expected.h"
#include "inpaint/model_runtime.h"

#include <mutex>
#include <utility>

namespace skivo {

class InstallWithdrawal {
  public:
    void withdraw() {
        std::lock_guard<std::mutex> lock(mutex_);
        withdrawn_ = true;
        trial_.stop();
    }

    // Handed to the installation's trial prediction.
    const runtime::StopSwitch* trialStop() const { return &trial_; }

    // replace() (an Expected<Done> step) runs unless the installation has been withdrawn;
    // then `otherwise` is the result.
    template <class Replace>
    Expected<Done> replaceUnlessWithdrawn(Replace replace, Error otherwise) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (withdrawn_)
            return otherwise;
        return replace();
    }

  private:
    std::mutex mutex_;
    bool withdrawn_ = false;
    runtime::StopSwitch trial_;
};

} // namespace skivo
