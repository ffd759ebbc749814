// The caller's side of a relay: the caller line's forms taken off and put back.
#include "doorkit/relay.h"

#include "common/cp437.h"
#include "doorkit/telnet_line.h"

namespace doorkit {

bool CallerRelay::FromCaller(std::string_view wire, std::size_t room, std::string* to_remote,
                             std::string* to_caller) {
  std::string_view data = wire;
  if (telnet_ != nullptr) {
    scratch_.clear();
    telnet_->Receive(wire, &scratch_, to_caller);
    data = scratch_;
  }
  // The escape byte is ASCII, so it stands for itself in UTF-8 as in CP437.
  bool escape = false;
  const std::size_t at = data.find(static_cast<char>(escape_));
  if (at != std::string_view::npos) {
    data = data.substr(0, at);
    escape = true;
  }
  const std::size_t start = to_remote->size();
  for (char c : data) {
    if (to_remote->size() - start >= room) break;
    if (utf8_) {
      FromUtf8(static_cast<unsigned char>(c), to_remote);
    } else {
      to_remote->push_back(c);
    }
  }
  return escape;
}

void CallerRelay::FromUtf8(unsigned char byte, std::string* out) {
  if (utf8_left_ > 0 && (byte & 0xC0) == 0x80) {
    utf8_code_ = (utf8_code_ << 6) | (byte & 0x3F);
    if (--utf8_left_ > 0) return;
    // Only CP437's upper half: the pictures of control bytes (U+2194 for 0x1D, say) must
    // not become the control byte, or the escape byte, on the BBS's line.
    if (unsigned char cp437 = common::Cp437FromUnicode(utf8_code_); cp437 >= 0x80) {
      out->push_back(static_cast<char>(cp437));
    }
    return;
  }
  // A sequence broken off by another byte is dropped; the byte counts on its own.
  utf8_left_ = 0;
  if (byte < 0x80) {
    out->push_back(static_cast<char>(byte));
  } else if ((byte & 0xE0) == 0xC0) {
    utf8_left_ = 1;
    utf8_code_ = byte & 0x1F;
  } else if ((byte & 0xF0) == 0xE0) {
    utf8_left_ = 2;
    utf8_code_ = byte & 0x0F;
  } else if ((byte & 0xF8) == 0xF0) {
    utf8_left_ = 3;
    utf8_code_ = byte & 0x07;
  }
  // A stray continuation byte or 0xF8..0xFF: nothing.
}

void CallerRelay::ToCaller(std::string_view data, std::string* to_caller) {
  std::string_view form = data;
  if (utf8_) {
    scratch_.clear();
    for (char c : data) common::AppendCp437AsUtf8(static_cast<unsigned char>(c), &scratch_);
    form = scratch_;
  }
  if (telnet_ != nullptr) {
    telnet_->Send(form, to_caller);
  } else {
    to_caller->append(form);
  }
}

std::size_t CallerRelay::DataFitting(std::size_t room) const {
  // A CP437 byte is at most 3 bytes of UTF-8 (none of them 0xFF); on a telnet socket in
  // CP437 a 0xFF doubles.
  if (utf8_) return room / 3;
  return telnet_ != nullptr ? room / 2 : room;
}

}  // namespace doorkit
