// The telnet protocol toward a remote BBS, through libtelnet, with bounded buffers: the
// remote's bytes in, the caller's data out of it; the caller's bytes in, the remote's
// line out. No descriptors: the owner reads and writes the sockets, as much as the room
// here says, so nothing grows when either side is slower than the other.
//
// Negotiation, what a BBS expects of a terminal program:
//   remote sends        answer                 why
//   WILL ECHO           DO ECHO                the BBS echoes; the caller's terminal must not
//   WILL SGA            DO SGA                 character at a time
//   WILL BINARY         DO BINARY              CP437 bytes pass as they are
//   DO BINARY           WILL BINARY
//   DO TTYPE            WILL TTYPE; then each SEND is answered IS <terminal type>
//   DO NAWS             WILL NAWS, then the window size (never 0 x 0), again on a change
//   anything else       DONT / WONT            refused
// Subnegotiations are taken apart here, not by libtelnet: only TTYPE SEND is answered,
// every other is dropped as it streams past, so one of a megabyte holds nothing, none
// can switch libtelnet into decompression, and none reaches the caller. The remote's
// commands (NOP, GA, AYT, ...) are dropped too; only data bytes reach the caller, a
// doubled 0xFF as one 0xFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace outbound {

/// The most bytes held for each direction.
inline constexpr std::size_t kTelnetBufferLimit = 64 * 1024;

struct TelnetClientOptions {
  /// Sent for TTYPE: printable ASCII, 1 to 40 characters (RFC 1091's limit); anything
  /// else is sent as "ANSI".
  std::string terminal_type = "ANSI";
  /// Sent for NAWS; a side of 0 (unknown) is sent as 80 or 24.
  int columns = 80;
  int rows = 24;
};

class TelnetClient {
 public:
  explicit TelnetClient(const TelnetClientOptions& options = {});
  ~TelnetClient();
  TelnetClient(const TelnetClient&) = delete;
  TelnetClient& operator=(const TelnetClient&) = delete;

  /// How many of the remote's bytes FromRemote may take now: 0 while the caller's side
  /// is full (stop reading the remote; TCP slows it down) or the answers toward the
  /// remote are (a remote that sends negotiation and never reads).
  std::size_t RemoteRoom() const;
  /// Takes at most RemoteRoom() bytes read from the remote (more are dropped).
  void FromRemote(std::string_view bytes);
  /// How many of the caller's bytes FromCaller may take now (each 0xFF goes doubled).
  std::size_t CallerRoom() const;
  /// Takes at most CallerRoom() of the caller's data bytes (more are dropped).
  void FromCaller(std::string_view bytes);
  /// The caller's new window size; sent when the remote asked for NAWS.
  void Resize(int columns, int rows);

  /// The remote's data waiting for the caller; Consume what was written.
  std::string_view ToCaller() const { return to_caller_; }
  void ConsumeToCaller(std::size_t count);
  /// The bytes waiting for the remote's line (answers and the caller's data).
  std::string_view ToRemote() const { return to_remote_; }
  void ConsumeToRemote(std::size_t count);

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void SendWindowSize();
  void Scan(unsigned char byte, std::string* pass);

  enum class State { kData, kIac, kOption, kSbOption, kSb, kSbIac };
  State state_ = State::kData;
  unsigned char verb_ = 0;       // kOption: the WILL, WONT, DO or DONT before the option
  unsigned char sb_option_ = 0;  // kSb, kSbIac: the subnegotiation's option
  int sb_length_ = 0;            // its bytes so far, counted to 2: only a lone SEND is read
  unsigned char sb_first_ = 0;
  bool naws_ = false, ttype_ = false, binary_out_ = false;
  std::string terminal_type_;
  int columns_, rows_;
  std::string to_caller_, to_remote_;
  telnet_t* telnet_ = nullptr;
};

}  // namespace outbound
