// DOS text lines, the report's sections and the site-line parser.
#include "builder/report_reader.h"

#include "sitedb/text.h"

namespace builder {

using sitedb::Field;

namespace {

constexpr char kEndOfText = 0x1A;

/// The characters of columns `column` .. column+width-1 (from 1) that the line reaches.
std::string_view Columns(std::string_view line, std::size_t column, std::size_t width) {
  if (line.size() < column) return {};
  return line.substr(column - 1, width);
}

/// Blank: empty, or exactly as many blanks as the field is wide.
bool IsBlank(std::string_view value, std::size_t width) {
  return value.empty() || (value.size() == width && value.find_first_not_of(' ') == std::string_view::npos);
}

}  // namespace

bool DosLineReader::Refill() {
  if (ended_) return false;
  std::size_t got = 0;
  status_ = source_->Fill(buffer_, sizeof buffer_, &got);
  pos_ = 0;
  size_ = status_.ok() ? got : 0;
  if (size_ == 0) ended_ = true;
  return size_ > 0;
}

int DosLineReader::Peek() {
  if (pos_ == size_ && !Refill()) return -1;
  if (buffer_[pos_] == kEndOfText) {
    // Whatever follows the end-of-text mark is never read.
    ended_ = true;
    pos_ = size_ = 0;
    return -1;
  }
  return static_cast<unsigned char>(buffer_[pos_]);
}

bool DosLineReader::ReadLine(std::size_t limit, std::string* line) {
  line->clear();
  if (Peek() < 0) return false;
  // Whole runs of ordinary bytes are taken at once; only CR and 0x1A stop a run.
  while (pos_ < size_ || Refill()) {
    const char* begin = buffer_ + pos_;
    const char* end = buffer_ + size_;
    const char* stop = begin;
    while (stop != end && *stop != '\r' && *stop != kEndOfText) ++stop;
    std::size_t run = static_cast<std::size_t>(stop - begin);
    std::size_t room = limit > line->size() ? limit - line->size() : 0;
    line->append(begin, run < room ? run : room);
    pos_ += run;
    if (stop == end) continue;
    if (*stop == kEndOfText) {
      Peek();  // marks the end of the text
      return true;
    }
    ++pos_;
    if (Peek() == '\n') ++pos_;
    return true;
  }
  return status_.ok();
}

void ReportReader::SkipHeader() {
  std::string line;
  while (lines_.ReadLine(kReportLineLimit, &line)) {
    if (line.starts_with("--")) return;
  }
  ended_ = true;
}

bool ReportReader::NextSiteLine(std::string* line) {
  while (!ended_ && lines_.ReadLine(kReportLineLimit, line)) {
    if (line->empty()) {
      // Before the first site, runs of empty lines are only skipped.
      if (last_empty_ && any_site_) break;
      last_empty_ = true;
      continue;
    }
    last_empty_ = false;
    if ((*line)[0] == '-') continue;
    any_site_ = true;
    return true;
  }
  ended_ = true;
  return false;
}

sitedb::SiteRecord SiteFields::ToRecord() const {
  sitedb::SiteRecord record;
  for (int i = 0; i < sitedb::kFieldCount; ++i) record.Set(static_cast<Field>(i), values[i]);
  return record;
}

SiteFields ParseSiteLine(std::string_view text, bool first_record, Carry* carry) {
  std::string line(text.substr(0, kReportLineLimit));
  // The first record's line may start with a stray byte (a digit, a control code) that
  // stands in for the State/Country's first letter; only that first line is cleaned.
  if (first_record && !line.empty() && static_cast<unsigned char>(line[0]) < 'A') line[0] = ' ';

  SiteFields f;
  std::string_view state = Columns(line, 1, 5);
  if (!IsBlank(state, 5)) carry->state_country = std::string(state);
  f[Field::kStateCountry] = carry->state_country;

  std::string city = sitedb::UpperFirst(Columns(line, 8, 15));
  if (!IsBlank(city, 15)) carry->city = city;
  f[Field::kCity] = carry->city;

  std::string_view hub = Columns(line, 25, 8);
  f[Field::kHubId] = IsBlank(hub, 8) ? "?       " : std::string(hub);

  std::string_view node = Columns(line, 36, 12);
  f[Field::kNodeId] = sitedb::UpperFirst(IsBlank(node, 12) ? "?           " : node);

  std::string_view site = Columns(line, 50, 5);
  f[Field::kSiteNumber] = IsBlank(site, 5) ? "    ?" : std::string(site);

  std::string_view bbs = Columns(line, 57, 30);
  f[Field::kBbsName] = sitedb::UpperFirst(IsBlank(bbs, 30) ? "?" + std::string(29, ' ') : bbs);

  std::string_view phone = Columns(line, 89, 14);
  f[Field::kPhoneNumber] = IsBlank(phone, 14) ? "?             " : std::string(phone);

  std::string_view sysop = Columns(line, 104, 28);
  if (IsBlank(sysop, 28)) {
    f[Field::kSysopName] = "?            ?              ";
    f[Field::kSysopLastName] = std::string(1, '?');
  } else {
    // Only the last fifteen sysop columns are searched, so a name right-aligned to
    // column 131 gives its last word, and a blank after the name gives nothing.
    std::string_view tail = sysop.size() > 13 ? sysop.substr(13) : std::string_view();
    std::size_t blank = tail.rfind(' ');
    std::string_view last = blank == std::string_view::npos ? tail : tail.substr(blank + 1);
    f[Field::kSysopLastName] = sitedb::UpperFirst(last);
    std::size_t start = sysop.find_first_not_of(' ');
    f[Field::kSysopName] = std::string(sysop.substr(start == std::string_view::npos ? sysop.size() : start));
  }
  return f;
}

}  // namespace builder
