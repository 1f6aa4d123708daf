#pragma once

#include "appcore/clock.h"

namespace autostudy {

// Real time. On the GUI thread a wait runs a nested event loop, so the window, its timer and the
// kit's callbacks keep running; other threads simply sleep.
class QtClock final : public Clock {
 public:
  void Wait(std::chrono::milliseconds duration) override;
  void PumpPendingInput() override;
};

}  // namespace autostudy
