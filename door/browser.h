// The record browser: the selected sites, one block per site, with N, P, R, A and M.
#pragma once

#include "door/visit.h"

namespace door {

enum class BrowseOutcome { kAnother, kMainMenu };

/// Shows v.selection (count at least 1) for the current option.
BrowseOutcome Browse(Visit& v);

}  // namespace door
