// The telnet protocol of an inherited socket, through libtelnet.
//
// At the start the door offers WILL ECHO (the door echoes, the client must not) and
// WILL SUPPRESS-GO-AHEAD (character at a time). It agrees to BINARY both ways when the
// client asks, so CP437 bytes pass untouched, and refuses every other option. Incoming
// IAC sequences (commands, negotiation, subnegotiation) are stripped from the caller's
// data; answers to the client's negotiation come out as reply bytes; outgoing 0xFF bytes
// are doubled. Subnegotiations that libtelnet would interpret itself (COMPRESS2, TTYPE,
// ENVIRON, NEW-ENVIRON, MSSP, ZMP) are stripped like any other without being read, so
// that none of them can turn the input into compressed data or lose the parser's place.
#pragma once

#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace doorkit {

class TelnetLine {
 public:
  TelnetLine();
  ~TelnetLine();
  TelnetLine(const TelnetLine&) = delete;
  TelnetLine& operator=(const TelnetLine&) = delete;

  /// Appends the door's opening negotiation to `out`.
  void Start(std::string* out);
  /// Takes bytes from the socket: the caller's data goes to `data`, bytes the protocol
  /// must answer with go to `reply`.
  void Receive(std::string_view bytes, std::string* data, std::string* reply);
  /// Appends `text` in its form on the line (0xFF doubled) to `out`.
  void Send(std::string_view text, std::string* out);

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  /// Follows the protocol's framing over `bytes` as libtelnet will read it, across calls,
  /// and changes the option byte of a subnegotiation libtelnet would interpret.
  void Disarm(std::string* bytes);
  void AfterIac(unsigned char byte);

  // Where in the framing the next byte stands.
  enum class Scan { kData, kIac, kOption, kSbOption, kSb, kSbIac };
  Scan scan_ = Scan::kData;
  telnet_t* telnet_;
  std::string* data_ = nullptr;  // where the current call's events go
  std::string* send_ = nullptr;
};

}  // namespace doorkit
