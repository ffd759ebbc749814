// The record browser: one site block at a time, with next, previous, restart,
// another and main menu.
#include "door/browser.h"

#include <algorithm>
#include <optional>
#include <string>

#include "door/probe_text.h"
#include "door/routines.h"
#include "door/selection.h"
#include "door/sort_option.h"
#include "sitedb/site_addresses.h"
#include "sitedb/site_record.h"

namespace door {
namespace {

using sitedb::Field;

const std::string kSeparator(29, '=');

/// The line written just ahead of the next site block. The wrap messages go through
/// the highlighted output, the separator through plain paragraph output.
struct PendingLine {
  std::string text;
  int colour = 0;
  unsigned marks = doorkit::kNoMark;
  bool highlighted = false;
};

/// Writes the pending line (nothing for an empty one) and two line ends.
void WritePending(Visit& v, const PendingLine& pending) {
  if (pending.highlighted) {
    EndParagraphWithKeys(v, pending.text, pending.colour, pending.marks);
  } else {
    EndParagraph(v, pending.text, pending.colour, pending.marks);
  }
}

/// A count as the browser shows it after a label: one blank, then the digits.
std::string LeadingBlank(int number) { return " " + std::to_string(number); }

void WriteHeading(Visit& v, const BrowserPage& page) {
  v.con.Line("");
  v.con.Line(kSeparator, 7);
  if (page.heading) page.heading(v);
}

/// `address`: the site's telnet address (or none) when the build has addresses, else null.
void WriteSiteBlock(Visit& v, const BrowserPage& page, const sitedb::SiteRecord& site, int position,
                    const std::optional<sitedb::TelnetAddress>* address) {
  const int count = page.count;
  if (page.mark) page.mark(v, position);
  // The fields are the network's report, outside data: marked, each byte of them shows
  // as one printable cell, so no report can move the columns or drive the terminal.
  constexpr unsigned kData = doorkit::kData;
  auto field = [&](Field f) { return std::string(site.Get(f)); };
  v.con.Line("State  City             Hub ID    Node ID       Site #", 1);
  v.con.Text(field(Field::kStateCountry) + "  ", 2, kData);
  v.con.Text(field(Field::kCity) + "  ", 5, kData);
  v.con.Text(field(Field::kHubId) + "  ", 3, kData);
  v.con.Text(field(Field::kNodeId) + "  ", 7, kData);
  v.con.Line(field(Field::kSiteNumber), 2, kData);
  v.con.Line("BBS Name" + Blanks(26) + "Sysop Name", 1);
  v.con.Text(field(Field::kBbsName) + "    ", 7, kData);
  v.con.Line(field(Field::kSysopName), 5, kData);
  v.con.Line("Phone Number" + Blanks(22) + "Selection #", 1);
  v.con.Text(field(Field::kPhoneNumber) + Blanks(20), 5, kData);
  v.con.Text(std::to_string(position), 6);
  v.con.Text(" of", 2);
  v.con.Line(LeadingBlank(count), 6);
  if (address != nullptr) {
    // In a database with addresses every site has the line, so that a site without one
    // says so and the prompt keeps its row from block to block.
    v.con.Text("Telnet: ", 1);
    if (*address) {
      const std::string text = (*address)->Text();
      if (!v.probes.present) {
        v.con.Line(text, 5, kData);
      } else {
        // The results after the address when both fit in 79 columns, else on a line
        // of their own under it: a host name is never cut.
        const ProbeText probe = ProbeTextOf(ProbeResultOf(v, site, **address));
        const bool beside = 8 + text.size() + 2 + probe.text.size() <= 79;
        v.con.Text(text, 5, kData);
        if (beside) {
          v.con.Text("  ");
        } else {
          v.con.Line("");
          v.con.Text(Blanks(8));
        }
        v.con.Line(probe.text, probe.colour);
      }
    } else {
      v.con.Line("none", 5);
    }
  }
  if (page.notes) page.notes(v, position, site);
  v.con.Line("");
  v.con.Text(std::to_string(v.con.MinutesLeft()), 1);
  v.con.Text(" min. ", 2);
  if (page.another.empty()) {
    v.con.Highlighted("(N)ext, (P)revious, (R)estart, (M)ain Menu ");
  } else {
    v.con.Highlighted("(N)ext, (P)revious, (R)estart, (A)nother ");
    v.con.Text(page.another, 5);
    v.con.Highlighted(", (M)ain Menu ");
  }
}

}  // namespace

void WriteRecordsSelected(Visit& v, int count) {
  v.con.Text("    Records Selected:", 2);
  v.con.Line(LeadingBlank(count), 6);
}

sitedb::SiteRecord ReadShownRecord(Visit& v, long number) {
  sitedb::SiteRecord site;
  v.failures.Run(kPlaceBrowser, [&] { return v.site_file.Read(number, &site); });
  return site;
}

BrowserPage SelectionPage(const Visit& v) {
  const std::string_view display_name = GetSortOption(v.option).display_name;
  BrowserPage page;
  page.count = std::min(v.selection.count, kListSize);
  page.heading = [count = page.count, display_name](Visit& visit) {
    WriteRecordsSelected(visit, count);
    visit.con.Text("    Sorted by: ", 2);
    visit.con.Line(display_name, 5);
  };
  page.another = std::string(display_name);
  page.read = [](Visit& visit, int position) { return ReadShownRecord(visit, visit.selection.entries[position]); };
  page.number = [](const Visit& visit, int position) { return visit.selection.entries[position]; };
  return page;
}

BrowseOutcome Browse(Visit& v) { return Browse(v, SelectionPage(v)); }

BrowseOutcome Browse(Visit& v, const BrowserPage& page) {
  const int count = page.count;

  v.con.ClearScreen();
  ReopenSiteRecordFile(v);
  if (count < 1) return BrowseOutcome::kAnother;  // nothing to show; callers never pass 0
  LoadSiteAddresses(v);

  bool heading = true;
  int position = 1;
  PendingLine pending;
  for (;;) {
    if (heading) {
      WriteHeading(v, page);
      pending = {kSeparator, 7, doorkit::kNoMark, false};
      position = 1;
      heading = false;
    }

    const sitedb::SiteRecord site = page.read(v, position);
    const long number = page.number ? page.number(v, position) : 0;
    WritePending(v, pending);
    pending = {};
    WriteSiteBlock(v, page, site, position, number == 0 ? nullptr : TelnetAddressOf(v, number));
    ClearInputAndRestartClock(v);

    // Wait for a key that moves; anything else only restarts the clock.
    for (;;) {
      v.con.PollKeyUntil(NextInactivityCheck(v));
      const doorkit::Key& key = v.con.last_key();
      if (!key.empty()) RestartClock(v);
      if (IsKey(key, 'N')) {
        if (++position > count) {
          EndParagraph(v);
          pending = {">>> end of search data <<<", 4, doorkit::kAlert, true};
          position = 1;
        }
        break;
      }
      if (IsKey(key, 'M')) {
        v.site_file.Close();
        return BrowseOutcome::kMainMenu;
      }
      if (IsKey(key, 'A') && !page.another.empty()) return BrowseOutcome::kAnother;
      if (IsKey(key, 'P')) {
        if (--position < 1) {
          EndParagraph(v);
          pending = {">>> start of search data <<<", 4, doorkit::kAlert, true};
          position = count;
        }
        break;
      }
      if (IsKey(key, 'R')) {
        v.con.ClearScreen();
        heading = true;
        break;
      }
      InactivityCheck(v);
    }
  }
}

}  // namespace door
