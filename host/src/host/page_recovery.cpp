/*
 * Keeps whether the shown page is a fresh load after an end and when that load finished, which
 * decides the next end's step.
 */
#include "host/page_recovery.hpp"

namespace velm {

PageRecovery::Step PageRecovery::pageEnded(Clock::time_point now) {
  if (reloaded_ && (!loaded_ || now - *loaded_ < kSettleTime)) return Step::ask;
  loadingAgain();
  return Step::loadAgain;
}

void PageRecovery::loadingAgain() {
  reloaded_ = true;
  loaded_.reset();
}

void PageRecovery::pageLoaded(Clock::time_point now) {
  if (reloaded_ && !loaded_) loaded_ = now;
}

}  // namespace velm
