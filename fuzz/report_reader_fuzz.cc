// The site report's reader on any bytes: DOS lines against a plain byte-by-byte reading
// of the same rules, however the bytes arrive in chunks, and every site line parsed.
//
// Input: one byte for the chunk size the source hands out (0: all at once), then the
// report's bytes.
#include <algorithm>
#include <string>
#include <vector>

#include "builder/byte_source.h"
#include "builder/report_reader.h"
#include "fuzz/fuzz_check.h"
#include "sitedb/site_record.h"

namespace {

/// Hands out the text at most `chunk` bytes per fill, so every line end and the
/// end-of-text byte can fall on a buffer boundary.
class ChunkedSource : public builder::ByteSource {
 public:
  ChunkedSource(std::string_view text, size_t chunk) : text_(text), chunk_(chunk) {}
  sitedb::Status Fill(char* data, size_t capacity, size_t* got) override {
    *got = std::min({capacity, chunk_, text_.size()});
    std::copy_n(text_.data(), *got, data);
    text_.remove_prefix(*got);
    return sitedb::Status::Ok();
  }

 private:
  std::string_view text_;
  size_t chunk_;
};

/// The DOS line rules read one byte at a time: CR ends a line, an LF right after it
/// belongs to it, 0x1A ends the text, a last line without CR counts, lines are cut.
std::vector<std::string> PlainLines(std::string_view text, size_t limit) {
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t cr = text.find('\r');
    lines.emplace_back(text.substr(0, std::min(cr, limit)));
    if (cr == std::string_view::npos) break;
    text.remove_prefix(cr + 1);
    if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  }
  return lines;
}

std::vector<std::string> ReaderLines(std::string_view text, size_t chunk) {
  ChunkedSource source(text, chunk);
  builder::DosLineReader reader(&source);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.ReadLine(builder::kReportLineLimit, &line)) lines.emplace_back(line);
  FUZZ_CHECK(reader.status().ok());
  return lines;
}

std::vector<std::string> SiteLines(std::string_view text, size_t chunk) {
  ChunkedSource source(text, chunk);
  builder::ReportReader reader(&source);
  reader.SkipHeader();
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.NextSiteLine(&line)) lines.emplace_back(line);
  FUZZ_CHECK(reader.status().ok());
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  size_t chunk = input.Byte();
  if (chunk == 0) chunk = builder::kIoBufferSize;
  std::string_view text = input.Rest();

  std::vector<std::string> lines = ReaderLines(text, chunk);
  FUZZ_CHECK(lines == PlainLines(text, builder::kReportLineLimit));
  FUZZ_CHECK(lines == ReaderLines(text, builder::kIoBufferSize));

  std::vector<std::string> sites = SiteLines(text, chunk);
  FUZZ_CHECK(sites == SiteLines(text, builder::kIoBufferSize));
  builder::Carry carry;
  for (size_t k = 0; k < sites.size(); ++k) {
    FUZZ_CHECK(!sites[k].empty() && sites[k][0] != '-');
    builder::SiteFields fields = builder::ParseSiteLine(sites[k], k == 0, &carry);
    for (int f = 0; f < sitedb::kFieldCount; ++f) {
      sitedb::Field field = static_cast<sitedb::Field>(f);
      FUZZ_CHECK(fields[field].size() <= sitedb::LayoutOf(field).width);
    }
    FUZZ_CHECK(fields.ToRecord().bytes().size() == sitedb::kRecordSize);
  }
  return 0;
}
