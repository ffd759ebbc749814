// The telnet gateway's screens: the connecting screen, the wait for the connection, the
// relay, the way back.
#include "door/gateway.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "door/routines.h"
#include "outbound/dialer.h"
#include "outbound/telnet_client.h"

namespace door {
namespace {

using outbound::Clock;
using outbound::DialOutcome;
using Field = doorkit::SysopLog::Field;

// One read from the BBS at most; the telnet client's room bounds it further.
constexpr std::size_t kReadSize = 16 * 1024;

/// Seconds from now on the console's clock to `wake` on the outbound room's.
double DueOnConsole(doorkit::Console& con, std::optional<Clock::time_point> wake) {
  if (!wake) return doorkit::kNever;
  const Clock::time_point now = Clock::now();
  // Also a wake of time_point::min(), "at once", whose distance from now overflows.
  if (*wake <= now) return con.Now();
  return con.Now() + std::chrono::duration<double>(*wake - now).count();
}

/// The dial, as the console's wait for a key watches it.
class DialWait : public doorkit::Companion {
 public:
  DialWait(doorkit::Console& con, outbound::Dialer& dialer) : con_(con), dialer_(dialer) {}

  void Watch(std::vector<pollfd>* fds) override { dialer_.AddPollFds(fds); }
  void Ready(std::span<const pollfd> fds) override {
    dialer_.Process(fds, Clock::now());
    for (outbound::DialResult& result : dialer_.TakeResults()) result_ = std::move(result);
  }
  double Due() override { return result_ ? doorkit::kNever : DueOnConsole(con_, dialer_.NextWake()); }
  bool Finished() override { return result_.has_value(); }

  std::optional<outbound::DialResult>& result() { return result_; }

 private:
  doorkit::Console& con_;
  outbound::Dialer& dialer_;
  std::optional<outbound::DialResult> result_;
};

/// The BBS's side of the relay: its socket, read only while the telnet client has room
/// for what it sends, written as the client holds bytes for it. Closed with it.
class RemoteBbs : public doorkit::RelayRemote {
 public:
  explicit RemoteBbs(int fd) : fd_(fd) {
    // A key goes out as it is typed, not held back for a fuller packet.
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~RemoteBbs() override {
    // Bytes the BBS never read would hold the close back behind them (a BBS that reads
    // nothing would never see it): then the connection is reset instead.
    int unsent = 0;
    if (!telnet_.ToRemote().empty() || (ioctl(fd_, SIOCOUTQ, &unsent) == 0 && unsent > 0)) {
      const linger reset{1, 0};
      setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    close(fd_);
  }
  RemoteBbs(const RemoteBbs&) = delete;
  RemoteBbs& operator=(const RemoteBbs&) = delete;

  void Watch(std::vector<pollfd>* fds) override {
    short events = 0;
    if (!closed_ && telnet_.RemoteRoom() > 0) events |= POLLIN;
    if (!closed_ && !telnet_.ToRemote().empty()) events |= POLLOUT;
    fds->push_back(pollfd{fd_, events, 0});
  }

  void Ready(std::span<const pollfd> fds) override {
    if (fds.empty() || closed_) return;
    const short revents = fds[0].revents;
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 && telnet_.RemoteRoom() > 0) Read();
    if ((revents & POLLOUT) != 0) Flush();
  }

  double Due() override { return doorkit::kNever; }
  std::string_view Pending() override { return telnet_.ToCaller(); }
  void Take(std::size_t count) override {
    telnet_.ConsumeToCaller(count);
    to_caller_ += static_cast<long>(count);
    // Room for the BBS again; its answers to negotiation may be waiting too.
    Flush();
  }
  std::size_t Room() override { return closed_ ? 0 : telnet_.CallerRoom(); }
  void Put(std::string_view data) override {
    telnet_.FromCaller(data);
    to_bbs_ += static_cast<long>(data.size());
    Flush();
  }
  bool Closed() override { return closed_; }

  /// Data bytes the caller took, and the caller's data bytes taken for the BBS.
  long to_caller() const { return to_caller_; }
  long to_bbs() const { return to_bbs_; }

 private:
  /// Reads while the telnet client has room and the socket has bytes, so one wake-up
  /// takes what a fast BBS sent meanwhile.
  void Read() {
    char buffer[kReadSize];
    for (std::size_t room = telnet_.RemoteRoom(); room > 0 && !closed_; room = telnet_.RemoteRoom()) {
      const std::size_t most = std::min(sizeof buffer, room);
      ssize_t n = recv(fd_, buffer, most, 0);
      if (n > 0) {
        telnet_.FromRemote(std::string_view(buffer, static_cast<std::size_t>(n)));
        if (static_cast<std::size_t>(n) < most) break;  // nothing more now
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        closed_ = true;
      } else if (errno != EINTR) {
        break;
      }
    }
    Flush();
  }

  void Flush() {
    while (!closed_ && !telnet_.ToRemote().empty()) {
      const std::string_view bytes = telnet_.ToRemote();
      ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n > 0) {
        telnet_.ConsumeToRemote(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return;
      } else {
        closed_ = true;  // EPIPE, a reset: the BBS is gone
      }
    }
  }

  int fd_;
  outbound::TelnetClient telnet_;
  bool closed_ = false;
  long to_caller_ = 0;
  long to_bbs_ = 0;
};

std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

/// The refusal's word in the sysop log.
std::string_view LogWord(DialOutcome outcome) {
  switch (outcome) {
    case DialOutcome::kConnected: return "connected";
    case DialOutcome::kRefused: return "refused";
    case DialOutcome::kNoAnswer: return "no-answer";
    case DialOutcome::kNoSuchName: return "no-such-name";
    case DialOutcome::kUnreachable: return "unreachable";
    case DialOutcome::kNotAllowed: return "not-allowed";
  }
  return "unreachable";
}

/// The line the caller is shown for a connection not made.
std::string WhyNotConnected(const Visit& v, DialOutcome outcome) {
  switch (outcome) {
    case DialOutcome::kRefused: return "The BBS refused the connection.";
    case DialOutcome::kNoAnswer:
      return "No answer from the BBS within " + std::to_string(v.gateway.timeout_seconds) + " seconds.";
    case DialOutcome::kNoSuchName: return "The BBS's host name has no address.";
    case DialOutcome::kNotAllowed: return "The BBS's address is not one the sysop allows.";
    case DialOutcome::kUnreachable:
    case DialOutcome::kConnected: break;
  }
  return "The BBS cannot be reached from here.";
}

void WriteConnectingScreen(Visit& v, const std::string& bbs, const sitedb::TelnetAddress& address) {
  NewScreen(v);
  v.con.Text("  Connecting to ", 2);
  v.con.Line(bbs, 7, doorkit::kData);
  v.con.Text("  at ", 2);
  v.con.Line(address.Text(), 5, doorkit::kData);
  v.con.Line("");
  LineWithKeys(v, "  Press <" + EscapeKeyText(v.gateway.escape) + "> to come back to the directory.", 2);
  v.con.Line("");
}

}  // namespace

std::string ConnectToSite(Visit& v, const sitedb::SiteRecord& site, const sitedb::TelnetAddress& address) {
  const std::string bbs = Trimmed(site.Get(sitedb::Field::kBbsName));
  const std::string node = Trimmed(site.Get(sitedb::Field::kNodeId));
  const std::string escape_text = EscapeKeyText(v.gateway.escape);
  WriteConnectingScreen(v, bbs, address);

  // The dial, while the caller is still read: the escape key gives up on it.
  const double dial_started = v.con.Now();
  outbound::Dialer dialer(v.gateway.rules);
  const outbound::Dialer::Id id =
      dialer.Start(address.host(), address.port(), Clock::now() + std::chrono::seconds(v.gateway.timeout_seconds));
  DialWait wait(v.con, dialer);
  while (!wait.Finished()) {
    v.con.PollKeyUntil(doorkit::kNever, wait);
    if (v.con.last_key().size() == 1 && static_cast<unsigned char>(v.con.last_key()[0]) == v.gateway.escape) {
      dialer.Cancel(id);
      v.log.Write("gateway-cancel", {{"node", node}, {"host", address.host()}, {"port", address.port()},
                                      {"seconds", static_cast<long>(v.con.Now() - dial_started)}});
      return "You pressed " + escape_text + ": no connection was made.";
    }
  }
  const outbound::DialResult result = std::move(*wait.result());
  const std::string used = result.address ? result.address->Text() : "";
  if (result.outcome != DialOutcome::kConnected) {
    v.log.Write("gateway-refused", {{"node", node},
                                    {"host", address.host()},
                                    {"port", address.port()},
                                    {"address", used},
                                    Field::Word("outcome", LogWord(result.outcome)),
                                    {"reason", result.reason}});
    return WhyNotConnected(v, result.outcome);
  }

  RemoteBbs remote(result.fd);
  v.log.Write("gateway-start",
              {{"node", node}, {"bbs", bbs}, {"host", address.host()}, {"port", address.port()}, {"address", used}});
  v.con.Line("  Connected.", 2);
  const double started = v.con.Now();
  doorkit::RelayResult relayed;
  // Counted by the BBS's side, so that a hang-up's line has them too.
  auto log_end = [&](std::string_view why) {
    v.log.Write("gateway-end", {{"node", node},
                                {"seconds", static_cast<long>(v.con.Now() - started)},
                                {"to-caller", remote.to_caller()},
                                {"to-bbs", remote.to_bbs()},
                                Field::Word("why", why)});
  };
  try {
    relayed = v.con.Relay(remote, v.gateway.escape, kTimeOutAfter);
  } catch (const doorkit::DoorEnd& end) {
    log_end(end.reason == doorkit::DoorEnd::Reason::kTimeUp ? "timeup" : "hangup");
    throw;
  }
  switch (relayed.end) {
    case doorkit::RelayResult::End::kRemoteClosed:
      log_end("closed");
      return "The BBS closed the connection.";
    case doorkit::RelayResult::End::kEscape:
      log_end("escape");
      return "You pressed " + escape_text + ": the connection is closed.";
    case doorkit::RelayResult::End::kIdle:
      log_end("idle");
      break;
  }
  throw IdleTimeout{};
}

}  // namespace door
