// The caller's side of a relay: the caller's line joined to a connection the door made to
// somewhere else (a BBS the caller asked for), and what a console's wait watches besides
// the caller's line.
//
// The console knows nothing of the far side but this: descriptors to wait on, a moment it
// is due, and (for a relay) the far side's data, already free of its own protocol. While
// relaying, the caller's bytes are not keys: they pass to the far side as they came, with
// only what the caller's own line adds taken off and put back:
//   caller -> far side   the caller's telnet taken off (socket); UTF-8 made CP437 (utf8
//                        line; characters CP437 lacks and broken sequences dropped); the
//                        escape byte ends the relay, and what follows it in the same read
//                        is dropped
//   far side -> caller   CP437 made UTF-8 (utf8 line); 0xFF doubled (socket); on stdio in
//                        CP437 every byte as it is
// Bounds: at most kRelayBuffer bytes wait for the caller's line; the far side is read only
// while they fit, so a slow caller slows the far side down (its TCP window) and nothing
// grows. The caller is always read, so the escape byte always gets through: what the far
// side has no room for (a paste into a BBS that reads nothing) is dropped.
#pragma once

#include <poll.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace doorkit {

class TelnetLine;

/// Bytes held at most in each direction of a relay.
inline constexpr std::size_t kRelayBuffer = 64 * 1024;

/// Something a console's wait watches besides the caller's line (a name being resolved,
/// a connection being made, a connection's data), so one sleep waits for both.
class Companion {
 public:
  virtual ~Companion() = default;
  /// Appends the descriptors to wait on, each with its events.
  virtual void Watch(std::vector<pollfd>* fds) = 0;
  /// After each wait: the descriptors Watch appended, with what came (revents 0 when
  /// nothing did, or when the wait ended by time).
  virtual void Ready(std::span<const pollfd> fds) = 0;
  /// When it next has something to do of its own (a deadline), in seconds on the
  /// monotonic clock (the real console's Now); doorkit::kNever when nothing.
  virtual double Due() = 0;
  /// A wait for a key watching it returns once this is true.
  virtual bool Finished() = 0;
};

/// The far side of a relay, as the console sees it.
class RelayRemote : public Companion {
 public:
  /// Its data waiting for the caller, free of its protocol; empty when none is.
  virtual std::string_view Pending() = 0;
  /// The first `count` bytes of Pending are taken.
  virtual void Take(std::size_t count) = 0;
  /// How many bytes for it Put takes now.
  virtual std::size_t Room() = 0;
  /// The caller's bytes for it (at most Room).
  virtual void Put(std::string_view data) = 0;
  /// It closed the connection (what it sent before may still be pending).
  virtual bool Closed() = 0;
  /// Finished: a relay ends when the far side closed and all it sent was taken.
  bool Finished() override { return Closed() && Pending().empty(); }
};

/// How a relay ended, when it was not the end of the visit (a hang-up or the caller's
/// time, which end the door as anywhere else).
struct RelayResult {
  enum class End { kRemoteClosed, kEscape, kIdle };
  End end = End::kRemoteClosed;
  long long to_caller = 0;  // the far side's data bytes the caller's line took
  long long to_remote = 0;  // the caller's data bytes handed to the far side
};

/// The byte transformations of the caller's side of a relay, without descriptors, so
/// that they are tested and fuzzed alone.
class CallerRelay {
 public:
  /// `telnet`: the caller's telnet line (a socket), or null (stdio). `escape`: the byte
  /// that ends the relay.
  CallerRelay(TelnetLine* telnet, bool utf8, unsigned char escape)
      : telnet_(telnet), utf8_(utf8), escape_(escape) {}

  /// Bytes as they came from the caller's line. The caller's data goes to `to_remote`,
  /// up to `room` bytes, the rest dropped; answers the caller's telnet needs go to
  /// `to_caller`. True when the escape byte came.
  bool FromCaller(std::string_view wire, std::size_t room, std::string* to_remote,
                  std::string* to_caller);
  /// The far side's data in the caller line's form, appended to `to_caller`.
  void ToCaller(std::string_view data, std::string* to_caller);
  /// The most data bytes whose form on the caller's line surely fits `room` bytes.
  std::size_t DataFitting(std::size_t room) const;

 private:
  /// One byte of the caller's data (after telnet): the CP437 byte, if it makes one.
  void FromUtf8(unsigned char byte, std::string* out);

  TelnetLine* telnet_;
  bool utf8_;
  unsigned char escape_;
  unsigned utf8_left_ = 0;
  char32_t utf8_code_ = 0;
  std::string scratch_;
};

}  // namespace doorkit
