// DOS text lines, the report's sections and the site-line parser.
#include "builder/report_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <utility>

#include "sitedb/text.h"

namespace builder {

using sitedb::Field;

namespace {

/// Where each field of a site stands on a report line: its first column (from 1). A
/// field is as wide on the line as in the record. In the order of the fields.
struct ReportColumn {
  Field field;
  std::size_t column;
};
constexpr ReportColumn kReportColumns[] = {
    {Field::kStateCountry, 1}, {Field::kCity, 8},         {Field::kHubId, 25},      {Field::kNodeId, 36},
    {Field::kSiteNumber, 50},  {Field::kBbsName, 57},     {Field::kPhoneNumber, 89}, {Field::kSysopName, 104},
};
constexpr bool InFieldOrder() {
  for (std::size_t k = 0; k < std::size(kReportColumns); ++k) {
    if (static_cast<std::size_t>(kReportColumns[k].field) != k) return false;
  }
  return true;
}
static_assert(InFieldOrder(), "a field's place is looked up by its number");

/// A field's first column and width on the line.
struct Place {
  std::size_t column;
  std::size_t width;
};
std::array<Place, std::size(kReportColumns)> MakePlaces() {
  std::array<Place, std::size(kReportColumns)> places{};
  for (const ReportColumn& c : kReportColumns) {
    places[static_cast<std::size_t>(c.field)] = {c.column, sitedb::LayoutOf(c.field).width};
  }
  return places;
}
// Made once, so that the parser of every line looks a place up rather than working it out.
const std::array<Place, std::size(kReportColumns)> kPlaces = MakePlaces();

inline Place PlaceOf(Field field) { return kPlaces[static_cast<std::size_t>(field)]; }

inline std::size_t WidthOf(Field field) { return PlaceOf(field).width; }

/// The characters of `field`'s columns that the line reaches.
inline std::string_view Columns(std::string_view line, Field field) {
  Place place = PlaceOf(field);
  if (line.size() < place.column) return {};
  return line.substr(place.column - 1, place.width);
}

inline bool IsSpace(char c) { return c == ' '; }

/// Blank: empty, or exactly as many blanks as the field is wide.
inline bool IsBlank(std::string_view value, Field field) {
  return value.empty() || (value.size() == WidthOf(field) && std::all_of(value.begin(), value.end(), IsSpace));
}

/// Only the last fifteen of the Sysop's Name's 28 columns are searched for the last name.
constexpr std::size_t kLastNameStart = 13;

/// A field's text with its first character upper-cased (a to z only).
class UpperFirstText {
 public:
  explicit UpperFirstText(std::string_view text) : length_(text.copy(text_, sizeof text_)) {
    if (length_ > 0) text_[0] = sitedb::UpperAz(text_[0]);
  }
  operator std::string_view() const { return {text_, length_}; }

 private:
  char text_[30];  // the widest field
  std::size_t length_;
};

}  // namespace

std::string_view PlaceholderOf(Field field) {
  // Each "?" filled out to its field's width, in the order of the fields.
  static constexpr std::string_view kPlaceholders[] = {
      "?    ",                           // State/Country
      "?              ",                 // City
      "?       ",                        // Hub ID
      "?           ",                    // Node ID
      "    ?",                           // Site Number: right-aligned, as site numbers stand
      "?                             ",  // BBS Name
      "?             ",                  // Phone Number
      "?            ?              ",    // Sysop's Name: a second "?" where the last name begins
  };
  static_assert(std::size(kPlaceholders) == std::size(kReportColumns));
  return kPlaceholders[static_cast<std::size_t>(field)];
}

bool DosLineReader::Refill() {
  if (ended_) return false;
  std::size_t got = 0;
  status_ = source_->Fill(buffer_, sizeof buffer_, &got);
  pos_ = 0;
  size_ = status_.ok() ? got : 0;
  // Whatever follows the end-of-text mark is never read: the block stops at the mark,
  // and the source is not asked again.
  if (const void* mark = std::memchr(buffer_, kEndOfText, size_)) {
    size_ = static_cast<std::size_t>(static_cast<const char*>(mark) - buffer_);
    ended_ = true;
    marked_end_ = true;
  }
  if (size_ == 0) ended_ = true;
  return size_ > 0;
}

bool DosLineReader::ReadLine(std::size_t limit, std::string_view* line) {
  *line = {};
  // An LF right after a CR belongs to the line end. It is passed over here, not when the
  // CR is met, so that the line then handed out is not overwritten by a refill.
  if (after_cr_ && More() && buffer_[pos_] == '\n') ++pos_;
  after_cr_ = false;
  if (!More()) return false;

  const char* begin = buffer_ + pos_;
  const char* cr = static_cast<const char*>(std::memchr(begin, '\r', size_ - pos_));
  if (cr == nullptr) return GatherLine(limit, line);
  // Most lines stand whole in the buffer and are handed out where they stand.
  std::size_t length = static_cast<std::size_t>(cr - begin);
  *line = std::string_view(begin, std::min(length, limit));
  pos_ += length + 1;
  after_cr_ = true;
  line_unended_ = false;
  return true;
}

bool DosLineReader::GatherLine(std::size_t limit, std::string_view* line) {
  gathered_.assign(buffer_ + pos_, std::min(size_ - pos_, limit));
  pos_ = size_;
  while (Refill()) {
    const char* cr = static_cast<const char*>(std::memchr(buffer_, '\r', size_));
    std::size_t run = cr != nullptr ? static_cast<std::size_t>(cr - buffer_) : size_;
    gathered_.append(buffer_, std::min(run, limit - gathered_.size()));
    pos_ = run;
    if (cr != nullptr) {
      ++pos_;
      after_cr_ = true;
      line_unended_ = false;
      *line = gathered_;
      return true;
    }
  }
  line_unended_ = !marked_end_;
  *line = gathered_;
  return status_.ok();
}

void ReportReader::SkipHeader() {
  std::string_view line;
  while (lines_.ReadLine(kReportLineLimit, &line)) {
    if (line.starts_with("--")) return;
  }
  ended_ = true;
}

bool ReportReader::NextSiteLine(std::string_view* line) {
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
    last_site_unended_ = lines_.line_unended();
    return true;
  }
  ended_ = true;
  return false;
}

void SiteFields::Set(Field field, std::string_view value) {
  value = value.substr(0, sitedb::LayoutOf(field).width);
  record_.Set(field, value);
  lengths_[static_cast<int>(field)] = static_cast<unsigned char>(value.size());
}

sitedb::Status ReadSites(ByteSource* source,
                         const std::function<sitedb::Status(long number, const SiteFields& fields)>& take,
                         ReportTally* tally) {
  *tally = ReportTally();
  ReportReader reader(source);
  reader.SkipHeader();
  Carry carry;
  std::string_view line;
  while (reader.NextSiteLine(&line)) {
    // Lines past the limit are only counted, so that the sysop can be told of them.
    if (tally->sites == sitedb::kMaxRecords) {
      ++tally->dropped;
      continue;
    }
    long number = ++tally->sites;
    sitedb::Status status = take(number, ParseSiteLine(line, number == 1, &carry));
    if (!status.ok()) return status;
  }
  tally->last_site_unended = reader.last_site_unended();
  return reader.status();
}

SiteFields ParseSiteLine(std::string_view text, bool first_record, Carry* carry) {
  std::string_view line = text.substr(0, kReportLineLimit);
  // The first record's line may start with a stray byte (a digit, a control code) that
  // stands in for the State/Country's first letter; only that first line is cleaned.
  std::string cleaned;
  if (first_record && !line.empty() && static_cast<unsigned char>(line[0]) < 'A') {
    cleaned = line;
    cleaned[0] = ' ';
    line = cleaned;
  }

  SiteFields f;
  std::string_view state = Columns(line, Field::kStateCountry);
  if (!IsBlank(state, Field::kStateCountry)) carry->state_country = state;
  f.Set(Field::kStateCountry, carry->state_country);

  std::string_view city = Columns(line, Field::kCity);
  if (!IsBlank(city, Field::kCity)) carry->city = UpperFirstText(city);
  f.Set(Field::kCity, carry->city);

  // The fields taken as they stand, or their placeholders; the Node ID and the BBS
  // Name then have their first letter upper-cased.
  for (Field field : {Field::kHubId, Field::kNodeId, Field::kSiteNumber, Field::kBbsName, Field::kPhoneNumber}) {
    std::string_view value = Columns(line, field);
    if (IsBlank(value, field)) value = PlaceholderOf(field);
    if (field == Field::kNodeId || field == Field::kBbsName) {
      f.Set(field, UpperFirstText(value));
    } else {
      f.Set(field, value);
    }
  }

  std::string_view sysop = Columns(line, Field::kSysopName);
  if (IsBlank(sysop, Field::kSysopName)) {
    f.Set(Field::kSysopName, PlaceholderOf(Field::kSysopName));
    f.Set(Field::kSysopLastName, "?");
  } else {
    // Only the last fifteen sysop columns are searched, so a name right-aligned to
    // column 131 gives its last word, and a blank after the name gives nothing.
    std::string_view tail = sysop.size() > kLastNameStart ? sysop.substr(kLastNameStart) : std::string_view();
    std::size_t blank = tail.rfind(' ');
    std::string_view last = blank == std::string_view::npos ? tail : tail.substr(blank + 1);
    f.Set(Field::kSysopLastName, UpperFirstText(last));
    f.Set(Field::kSysopName, {std::find_if_not(sysop.begin(), sysop.end(), IsSpace), sysop.end()});
  }
  return f;
}

}  // namespace builder
