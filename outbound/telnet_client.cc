// libtelnet as a client: it keeps the options' state and answers negotiation by its
// table; everything else it would read (subnegotiations, commands) is taken out of the
// stream first by Scan, which passes it only data, doubled 0xFF bytes and whole
// negotiations, so its parser never sits inside a sequence between two reads.
#include "outbound/telnet_client.h"

#include <libtelnet.h>

#include <algorithm>

namespace outbound {
namespace {

constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251;
constexpr unsigned char kTtypeSend = 1;

const telnet_telopt_t kOptions[] = {
    // option               us           him
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

// The most bytes the answers to one byte of the remote's can come to, over a stretch:
// a TTYPE SEND (6 bytes) is answered with at most 46, a DO NAWS (3) with 16. The slack
// holds the answer to a sequence begun in an earlier read and ended by one byte.
constexpr std::size_t kAnswerGrowth = 8;
constexpr std::size_t kAnswerSlack = 64;

bool ValidTerminalType(const std::string& type) {
  if (type.empty() || type.size() > 40) return false;
  return std::all_of(type.begin(), type.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

int Side(int value, int unknown) { return value <= 0 ? unknown : std::min(value, 65535); }

std::size_t RoomIn(const std::string& buffer, std::size_t reserve) {
  return buffer.size() + reserve >= kTelnetBufferLimit ? 0 : kTelnetBufferLimit - buffer.size() - reserve;
}

}  // namespace

TelnetClient::TelnetClient(const TelnetClientOptions& options)
    : terminal_type_(ValidTerminalType(options.terminal_type) ? options.terminal_type : "ANSI"),
      columns_(Side(options.columns, 80)),
      rows_(Side(options.rows, 24)),
      telnet_(telnet_init(kOptions, &TelnetClient::OnEvent, 0, this)) {}

TelnetClient::~TelnetClient() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetClient::OnEvent(telnet_t*, telnet_event_t* event, void* self_pointer) {
  auto& self = *static_cast<TelnetClient*>(self_pointer);
  switch (event->type) {
    case TELNET_EV_DATA:
      self.to_caller_.append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SEND:
      self.to_remote_.append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_DO:
    case TELNET_EV_DONT: {
      // Our side of an option changed; libtelnet has answered already.
      const bool on = event->type == TELNET_EV_DO;
      switch (event->neg.telopt) {
        case TELNET_TELOPT_NAWS:
          self.naws_ = on;
          if (on) self.SendWindowSize();
          break;
        case TELNET_TELOPT_TTYPE:
          self.ttype_ = on;
          break;
        case TELNET_TELOPT_BINARY:
          self.binary_out_ = on;
          break;
      }
      break;
    }
    default:
      // The remote's side of an option (WILL/WONT) needs nothing more; warnings and
      // errors of libtelnet's carry nothing for the caller.
      break;
  }
}

void TelnetClient::SendWindowSize() {
  const char size[4] = {static_cast<char>(columns_ >> 8), static_cast<char>(columns_ & 0xFF),
                        static_cast<char>(rows_ >> 8), static_cast<char>(rows_ & 0xFF)};
  telnet_begin_sb(telnet_, TELNET_TELOPT_NAWS);
  telnet_send(telnet_, size, sizeof size);  // a 0xFF of the size goes doubled
  telnet_finish_sb(telnet_);
}

std::size_t TelnetClient::RemoteRoom() const {
  return std::min(RoomIn(to_caller_, 0), RoomIn(to_remote_, kAnswerSlack) / kAnswerGrowth);
}

std::size_t TelnetClient::CallerRoom() const { return RoomIn(to_remote_, kAnswerSlack) / 2; }

void TelnetClient::Scan(unsigned char byte, std::string* pass) {
  switch (state_) {
    case State::kData:
      if (byte == kIac) {
        state_ = State::kIac;
      } else {
        pass->push_back(static_cast<char>(byte));
      }
      return;
    case State::kIac:
      if (byte == kIac) {
        pass->append(2, static_cast<char>(kIac));
        state_ = State::kData;
      } else if (byte >= kWill) {
        verb_ = byte;
        state_ = State::kOption;
      } else if (byte == kSb) {
        state_ = State::kSbOption;
      } else {
        state_ = State::kData;  // a command: NOP, GA, AYT, ... none is the caller's
      }
      return;
    case State::kOption:
      pass->append({static_cast<char>(kIac), static_cast<char>(verb_), static_cast<char>(byte)});
      state_ = State::kData;
      return;
    case State::kSbOption:
      sb_option_ = byte;
      sb_length_ = 0;
      state_ = State::kSb;
      return;
    case State::kSb:
      if (byte == kIac) {
        state_ = State::kSbIac;
        return;
      }
      if (sb_length_ == 0) sb_first_ = byte;
      sb_length_ = std::min(sb_length_ + 1, 2);  // only its first byte is ever read
      return;
    case State::kSbIac:
      if (byte == kIac) {
        if (sb_length_ == 0) sb_first_ = byte;
        sb_length_ = std::min(sb_length_ + 1, 2);
        state_ = State::kSb;
        return;
      }
      state_ = State::kData;
      if (byte == kSe) {
        if (sb_option_ == TELNET_TELOPT_TTYPE && sb_length_ == 1 && sb_first_ == kTtypeSend) {
          // The negotiation before it must be read first: it may be the DO TTYPE.
          telnet_recv(telnet_, pass->data(), pass->size());
          pass->clear();
          if (ttype_) telnet_ttype_is(telnet_, terminal_type_.c_str());
        }
        return;
      }
      // An IAC other than SE or IAC ends a subnegotiation that broke off (RFC 855 leaves
      // it undefined); the byte is read as after any IAC.
      state_ = State::kIac;
      Scan(byte, pass);
      return;
  }
}

void TelnetClient::FromRemote(std::string_view bytes) {
  bytes = bytes.substr(0, RemoteRoom());
  std::string pass;
  pass.reserve(bytes.size() + 2);
  while (!bytes.empty()) {
    // A run of plain data is taken whole, not byte by byte (a download is megabytes of
    // it): libtelnet, which is in its data state whenever the scan is (the pass holds only
    // whole sequences), would hand it over as it is, so it goes to the caller straight,
    // after what the pass holds before it.
    if (state_ == State::kData) {
      const std::size_t run = std::min(bytes.find(static_cast<char>(kIac)), bytes.size());
      if (run > 0) {
        if (!pass.empty()) {
          telnet_recv(telnet_, pass.data(), pass.size());
          pass.clear();
        }
        to_caller_.append(bytes.data(), run);
        bytes.remove_prefix(run);
      }
      if (bytes.empty()) break;
    }
    Scan(static_cast<unsigned char>(bytes.front()), &pass);
    bytes.remove_prefix(1);
  }
  if (!pass.empty()) telnet_recv(telnet_, pass.data(), pass.size());
}

void TelnetClient::FromCaller(std::string_view bytes) {
  bytes = bytes.substr(0, CallerRoom());
  std::string data;
  data.reserve(bytes.size());
  for (char c : bytes) {
    data.push_back(c);
    // Without BINARY the line is the NVT's, on which a CR alone is CR NUL (RFC 854).
    if (c == '\r' && !binary_out_) data.push_back('\0');
  }
  telnet_send(telnet_, data.data(), data.size());
}

void TelnetClient::Resize(int columns, int rows) {
  columns_ = Side(columns, 80);
  rows_ = Side(rows, 24);
  if (naws_) SendWindowSize();
}

void TelnetClient::ConsumeToCaller(std::size_t count) { to_caller_.erase(0, count); }

void TelnetClient::ConsumeToRemote(std::size_t count) { to_remote_.erase(0, count); }

}  // namespace outbound
