// A site's probe results in words.
#include "door/probe_text.h"

#include <time.h>

namespace door {
namespace {

// The colours of the answers, as the renderer's table names them.
constexpr int kAnsweredColour = 3;  // green
constexpr int kMissedColour = 4;    // red
constexpr int kUntriedColour = 2;   // yellow

/// "3 Jan 2027": the month in English whatever the host's locale, as every screen is.
std::string DateOf(std::int64_t when) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t t = static_cast<time_t>(when);
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return "?";
  return std::to_string(local.tm_mday) + " " + kMonths[local.tm_mon % 12] + " " + std::to_string(local.tm_year + 1900);
}

}  // namespace

ProbeText ProbeTextOf(const sitedb::ProbeResult* result) {
  if (result == nullptr) return {"not tried yet", kUntriedColour};
  if (result->answering()) return {"answered " + DateOf(result->tried), kAnsweredColour};
  const std::string tries = " (" + std::to_string(result->misses) + (result->misses == 1 ? " try)" : " tries)");
  const std::string outcome(sitedb::ProbeOutcomeText(result->outcome));
  if (result->answered) return {outcome + " since " + DateOf(*result->answered) + tries, kMissedColour};
  return {outcome + " " + DateOf(result->tried) + tries, kMissedColour};
}

}  // namespace door
