// libtelnet glue: negotiation, IAC stripping and 0xFF doubling for a raw telnet socket.
#include "doorkit/telnet_line.h"

#include <libtelnet.h>

namespace doorkit {
namespace {

// The options the door takes part in; libtelnet refuses all others for us.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// The subnegotiations libtelnet reads itself, none of which the door takes part in.
// Reading them does harm: it takes COMPRESS2 from the other end as the start of
// compressed input, whatever was negotiated, and inflates every byte after it (the
// option compresses the server's output, never the client's); and when one of the
// others is malformed and broken off by a command, it loses its place in the rest of
// that read. Either way the caller's keys are lost, and how many depends on where the
// reads end. Their option byte becomes kInertOption, which libtelnet gives no meaning.
constexpr unsigned char kParsedOptions[] = {TELNET_TELOPT_COMPRESS2, TELNET_TELOPT_TTYPE, TELNET_TELOPT_ENVIRON,
                                            TELNET_TELOPT_NEW_ENVIRON, TELNET_TELOPT_MSSP, TELNET_TELOPT_ZMP};
constexpr unsigned char kInertOption = TELNET_TELOPT_EXOPL;

bool ParsedByLibtelnet(unsigned char option) {
  for (unsigned char parsed : kParsedOptions) {
    if (option == parsed) return true;
  }
  return false;
}

}  // namespace

TelnetLine::TelnetLine() : telnet_(telnet_init(kOptions, &TelnetLine::OnEvent, 0, this)) {}

TelnetLine::~TelnetLine() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetLine::OnEvent(telnet_t*, telnet_event_t* event, void* self_pointer) {
  auto* self = static_cast<TelnetLine*>(self_pointer);
  switch (event->type) {
    case TELNET_EV_DATA:
      if (self->data_ != nullptr) self->data_->append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SEND:
      if (self->send_ != nullptr) self->send_->append(event->data.buffer, event->data.size);
      break;
    default:
      // Negotiation is answered by libtelnet itself; commands, subnegotiation and
      // protocol warnings carry nothing for the door.
      break;
  }
}

void TelnetLine::Start(std::string* out) {
  if (telnet_ == nullptr) return;
  send_ = out;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  send_ = nullptr;
}

void TelnetLine::AfterIac(unsigned char byte) {
  if (byte >= TELNET_WILL && byte <= TELNET_DONT) {
    scan_ = Scan::kOption;
  } else if (byte == TELNET_SB) {
    scan_ = Scan::kSbOption;
  } else {
    scan_ = Scan::kData;  // a doubled 0xFF or a command
  }
}

void TelnetLine::Disarm(std::string* bytes) {
  for (char& c : *bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    switch (scan_) {
      case Scan::kData:
        if (byte == TELNET_IAC) scan_ = Scan::kIac;
        break;
      case Scan::kIac:
        AfterIac(byte);
        break;
      case Scan::kOption:
        scan_ = Scan::kData;
        break;
      case Scan::kSbOption:
        if (ParsedByLibtelnet(byte)) c = static_cast<char>(kInertOption);
        scan_ = Scan::kSb;
        break;
      case Scan::kSb:
        if (byte == TELNET_IAC) scan_ = Scan::kSbIac;
        break;
      case Scan::kSbIac:
        if (byte == TELNET_SE) {
          scan_ = Scan::kData;
        } else if (byte == TELNET_IAC) {
          scan_ = Scan::kSb;  // a doubled 0xFF inside the subnegotiation
        } else {
          AfterIac(byte);  // libtelnet ends the subnegotiation and reads a command
        }
        break;
    }
  }
}

void TelnetLine::Receive(std::string_view bytes, std::string* data, std::string* reply) {
  if (telnet_ == nullptr) {
    data->append(bytes);
    return;
  }
  std::string disarmed(bytes);
  Disarm(&disarmed);
  data_ = data;
  send_ = reply;
  telnet_recv(telnet_, disarmed.data(), disarmed.size());
  data_ = nullptr;
  send_ = nullptr;
}

void TelnetLine::Send(std::string_view text, std::string* out) {
  // Text without a 0xFF is its own form on the line: taken whole, not byte by byte (a
  // relayed download is megabytes of it).
  if (telnet_ == nullptr || text.find(static_cast<char>(TELNET_IAC)) == std::string_view::npos) {
    out->append(text);
    return;
  }
  send_ = out;
  telnet_send(telnet_, text.data(), text.size());
  send_ = nullptr;
}

}  // namespace doorkit
