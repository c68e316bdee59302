#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace velm {

// What the window does when the page's web process ends without the host asking it to (killed
// for memory, crashed): the page is loaded afresh, with its start-up dialog, and the user is told
// that unsaved stamps were lost. A page that ends again right after such a load is not loaded
// again by itself, so a page that cannot run does not end and load for ever; the user decides.
class PageRecovery {
public:
  using Clock = std::chrono::steady_clock;
  // A page that ends before it has run this long after a fresh load (or before that load has
  // finished) counts as ending again at once.
  static constexpr std::chrono::seconds kSettleTime{10};

  enum class Step {
    loadAgain,  // load the page afresh and say so
    ask,        // say so, and load it again only when the user asks
  };
  Step pageEnded(Clock::time_point now);
  // The page is being loaded afresh because the user asked.
  void loadingAgain();
  // A load of the page has finished.
  void pageLoaded(Clock::time_point now);

private:
  bool reloaded_ = false;                    // the page now shown is a fresh load after an end
  std::optional<Clock::time_point> loaded_;  // when that load finished
};

// What the host's own dialog says.
inline constexpr std::string_view kPageStoppedTitle = "The page stopped unexpectedly";
inline constexpr std::string_view kPageStoppedText =
    "The editor's page stopped unexpectedly and has been loaded again. Stamps that were not saved were lost.";
inline constexpr std::string_view kPageStoppedAgainText =
    "The editor's page stopped unexpectedly again, right after it was loaded. Stamps that were not saved were "
    "lost.";
inline constexpr std::string_view kLoadAgainLabel = "Load again";
inline constexpr std::string_view kCloseLabel = "Close";

}  // namespace velm
