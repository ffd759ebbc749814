// How the outbound room's objects join their owner's poll(): each adds the descriptors it
// waits on to the owner's list, says when it next needs to wake, and takes the list back
// after poll() returns. None of them ever blocks or sleeps, so a door can keep reading its
// caller and a prober can keep a thousand dials in flight on one thread.
//
// The owner's loop, with its own descriptors first:
//
//   std::vector<pollfd> fds = {caller};
//   std::size_t mine = fds.size();
//   dialer.AddPollFds(&fds);
//   poll(fds.data(), fds.size(), outbound::PollTimeout(dialer.NextWake(), Clock::now()));
//   dialer.Process(std::span(fds).subspan(mine), Clock::now());
#pragma once

#include <poll.h>

#include <chrono>
#include <optional>

namespace outbound {

/// The clock every deadline of the room is on.
using Clock = std::chrono::steady_clock;

/// poll()'s timeout in milliseconds until `wake`: -1 (wait for a descriptor) when there is
/// none, 0 when it has come, rounded up otherwise so a wake-up is never early.
int PollTimeout(std::optional<Clock::time_point> wake, Clock::time_point now);

}  // namespace outbound
