// The three drop-file readers on any text: what they accept stays within the kit's
// bounds, and CR LF line ends read exactly as LF ones.
//
// Input: one byte choosing the format, then the file's text.
#include <string>

#include "doorkit/drop_file.h"
#include "fuzz/fuzz_check.h"

namespace {

// Compares field by field, so a field added to DropFile goes unchecked for line-end differences
// until it is listed here too.
bool Same(const doorkit::DropFile& a, const doorkit::DropFile& b) {
  return a.format == b.format && a.supplied.caller_name == b.supplied.caller_name &&
         a.supplied.bbs_name == b.supplied.bbs_name && a.supplied.sysop_first_name == b.supplied.sysop_first_name &&
         a.supplied.sysop_last_name == b.supplied.sysop_last_name &&
         a.supplied.minutes_left == b.supplied.minutes_left && a.supplied.ansi == b.supplied.ansi &&
         a.has_bbs_name == b.has_bbs_name && a.has_sysop == b.has_sysop && a.comm_type == b.comm_type &&
         a.handle == b.handle && a.node == b.node;
}

// Puts a CR before every LF, even one that already has it: "a\nb" becomes "a\r\nb", but "a\r\n"
// becomes "a\r\r\n", which the readers must also take alike.
std::string WithCrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  static constexpr doorkit::DropFormat kFormats[] = {doorkit::DropFormat::kDorinfo, doorkit::DropFormat::kDoorSys,
                                                     doorkit::DropFormat::kDoor32Sys};
  // Byte 4 gives 4 % 3 = 1, DOOR.SYS; empty input reads as 0, so DORINFO gets an empty text.
  doorkit::DropFormat format = kFormats[input.Byte() % 3];
  std::string_view text = input.Rest();

  doorkit::DropFile drop;
  std::string err;
  bool ok = doorkit::ParseDropFile(format, text, &drop, &err);
  FUZZ_CHECK(ok == err.empty());

  doorkit::DropFile crlf;
  std::string crlf_err;
  // The converted text is a temporary that ends with this statement, while Same reads crlf later,
  // so a parsed DropFile must own its strings.
  FUZZ_CHECK(doorkit::ParseDropFile(format, WithCrLf(text), &crlf, &crlf_err) == ok);
  // Refusals must match word for word, so a message may not quote a stray CR.
  FUZZ_CHECK(crlf_err == err);
  if (!ok) return 0;
  FUZZ_CHECK(Same(drop, crlf));

  const doorkit::Supplied& s = drop.supplied;
  FUZZ_CHECK(!s.caller_name.empty());
  FUZZ_CHECK(s.caller_name.size() <= doorkit::kMaxDropText && s.bbs_name.size() <= doorkit::kMaxDropText &&
             s.sysop_first_name.size() <= doorkit::kMaxDropText &&
             s.sysop_last_name.size() <= doorkit::kMaxDropText);
  FUZZ_CHECK(s.minutes_left >= doorkit::kMinMinutes && s.minutes_left <= doorkit::kMaxMinutes);
  FUZZ_CHECK(drop.comm_type >= 0 && drop.comm_type <= 2);
  FUZZ_CHECK(drop.handle >= -1 && drop.handle <= 65535);
  FUZZ_CHECK(drop.node >= 0 && drop.node < 10000);
  // Holds both ways: a blank name may not set the flag, nor a name leave it unset.
  FUZZ_CHECK(drop.has_bbs_name == !s.bbs_name.empty());
  return 0;
}
