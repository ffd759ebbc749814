// The one rounding of a deadline into poll()'s milliseconds.
#include "outbound/poll_set.h"

#include <climits>

namespace outbound {

int PollTimeout(std::optional<Clock::time_point> wake, Clock::time_point now) {
  if (!wake) return -1;
  if (*wake <= now) return 0;
  // Rounded up: a wake-up a millisecond early would find nothing due and poll again.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace outbound
