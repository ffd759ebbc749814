// Find text anywhere: the prompt for a text, the search of every field of every site,
// and the browser over what it found.
#include "door/find.h"

#include <array>
#include <string>
#include <vector>

#include "door/browser.h"
#include "door/routines.h"
#include "door/selection.h"
#include "door/sort_option.h"
#include "sitedb/text.h"

namespace door {
namespace {

using sitedb::Field;

// The sites found stand in BBS Name order, as option F lists them.
constexpr int kBbsNameOption = 6;

// The fields the browser shows: a find never selects a site for a text that the caller
// could not then see. The SysOp Last Name is kept for sorting only.
constexpr Field kShownFields[] = {
    Field::kStateCountry, Field::kCity,    Field::kHubId,       Field::kNodeId,
    Field::kSiteNumber,   Field::kBbsName, Field::kPhoneNumber, Field::kSysopName,
};
// Where each of them stands in a record.
const std::array<sitedb::FieldLayout, std::size(kShownFields)>& ShownLayouts() {
  static const auto layouts = [] {
    std::array<sitedb::FieldLayout, std::size(kShownFields)> l{};
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = sitedb::LayoutOf(kShownFields[i]);
    return l;
  }();
  return layouts;
}

const std::optional<sitedb::TelnetAddress> kNoAddress;

void WriteFindHeading(Visit& v) {
  NewScreen(v);
  CentredParagraphWithKeys(v, "( The Vesk List - Find Text Anywhere )");
  v.con.Text(Blanks(25) + "Total Records in database:", 5);
  EndParagraph(v, " " + std::to_string(v.record_count), 7);
}

// The browser over the sites found, with the text the caller typed in its heading.
BrowserPage FoundPage(const Visit& v, std::string text) {
  BrowserPage page = SelectionPage(v);
  page.heading = [count = page.count, text = std::move(text)](Visit& visit) {
    WriteRecordsSelected(visit, count);
    visit.con.Text("    Sorted by: ", 2);
    visit.con.Line(GetSortOption(kBbsNameOption).display_name, 5);
    visit.con.Text("    Searched for: ", 2);
    visit.con.Line(text, 5, doorkit::kData);
  };
  page.another = "Text";
  return page;
}

}  // namespace

bool RecordHolds(const sitedb::SiteRecord& record, const std::optional<sitedb::TelnetAddress>& address,
                 std::string_view upper_text) {
  // The whole record upper-cased at once is far quicker than byte by byte per field.
  const std::string folded = sitedb::UpperAz(record.bytes());
  for (const sitedb::FieldLayout& layout : ShownLayouts()) {
    const char* field = folded.data() + layout.offset;
    std::size_t length = layout.width;
    while (length > 0 && field[length - 1] == ' ') --length;
    if (std::string_view(field, length).find(upper_text) != std::string_view::npos) return true;
  }
  return address && sitedb::UpperAz(address->Text()).find(upper_text) != std::string::npos;
}

void FindText(Visit& v, std::string_view text) {
  ++v.searches;
  // N is taken afresh, so that a find after a rebuild reads the new files whole.
  OpenSiteRecordFile(v);
  ReleasedAtEnd released(v);
  v.selection.count = 0;
  if (text.empty()) {
    v.site_file.Close();
    return;
  }
  const long positions = ReadWholeIndex(v, GetSortOption(kBbsNameOption), v.positions);
  LoadSiteAddresses(v);

  // Every record is judged once, in record order and a few large reads; the BBS Name
  // order then picks them out.
  const std::string wanted = sitedb::UpperAz(text);
  const long last = Ceiling(v);
  std::vector<bool> holds(static_cast<std::size_t>(last + 1), false);
  if (last >= 1) {
    v.failures.Run(kPlaceSearchRecords, [&] {
      return v.site_file.ReadRecords(1, last, [&](long number, const sitedb::SiteRecord& record) {
        const std::optional<sitedb::TelnetAddress>* address = TelnetAddressOf(v, number);
        holds[static_cast<std::size_t>(number)] = RecordHolds(record, address ? *address : kNoAddress, wanted);
      });
    });
  }
  int& matches = v.selection.count;
  for (long p = 1; p <= positions; ++p) {
    const long number = v.positions[static_cast<std::size_t>(p)];
    if (number >= 1 && number <= last && holds[static_cast<std::size_t>(number)]) {
      v.selection.entries[static_cast<std::size_t>(++matches)] = number;
    }
  }
  v.site_file.Close();
}

Screen FindPrompt(Visit& v) {
  WriteFindHeading(v);
  CentredParagraphWithKeys(v, "Any part of any field will do!", 2);
  v.con.Text(Blanks(18) + "See ", 2);
  v.con.Text("The Vesk List Door Help", 7);
  EndParagraph(v, " for more details!", 2);
  CentredParagraphWithKeys(v, "Type in the text to find, leave blank to exit, and Press (ENTER)");
  CentredParagraph(v, "Example: dragon finds Red Dragon BBS and Dragon's Lair alike", 2);
  WriteInputFrame(v, kFindWidth);

  TypeIntoFrame(v, kFindWidth);
  if (v.con.input_text().empty()) return Screen::kMainMenu;
  // The text is the caller's: shown as typed, and as data wherever it is shown.
  const std::string text = v.con.input_text();
  ShowWorkingNotice(v);
  FindText(v, text);
  if (v.selection.count == 0) {
    ShowNoMatches(v, text, doorkit::kData);
    return Screen::kFindPrompt;
  }
  return Browse(v, FoundPage(v, text)) == BrowseOutcome::kAnother ? Screen::kFindPrompt : Screen::kMainMenu;
}

}  // namespace door
