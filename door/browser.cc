// The record browser: one site block at a time, with next, previous, restart,
// another and main menu.
#include "door/browser.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "door/gateway.h"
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
  bool from_gateway = false;  // why the caller is back from the gateway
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

/// One piece of a site's telnet line after its label, never cut in two.
struct TelnetPiece {
  enum class Form { kData, kText, kKeys };
  std::string text;  // one cell per byte
  Form form = Form::kText;
  int colour = 0;
};

/// What the telnet line says of a site, in its order: the address (or "none"), what the
/// last probe found there when there are probe results, then the gateway's key when the
/// caller can be connected there.
std::vector<TelnetPiece> TelnetLinePieces(const Visit& v, const sitedb::SiteRecord& site,
                                          const std::optional<sitedb::TelnetAddress>& address) {
  if (!address) return {{"none", TelnetPiece::Form::kText, 5}};
  std::vector<TelnetPiece> pieces = {{address->Text(), TelnetPiece::Form::kData, 5}};
  if (v.probes.present) {
    ProbeText probe = ProbeTextOf(ProbeResultOf(v, site, *address));
    pieces.push_back({std::move(probe.text), TelnetPiece::Form::kText, probe.colour});
  }
  if (v.gateway.on) pieces.push_back({std::string(kConnectKey), TelnetPiece::Form::kKeys, 0});
  return pieces;
}

/// "Telnet: " and the pieces two blanks apart; a piece that would pass the 79th column
/// starts a line of its own under the first, so a long host name is never cut.
void WriteTelnetLine(Visit& v, const std::vector<TelnetPiece>& pieces) {
  constexpr int kLabelWidth = 8;
  constexpr int kLastColumn = 79;
  v.con.Text("Telnet: ", 1);
  int column = kLabelWidth;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const TelnetPiece& piece = pieces[i];
    const int width = static_cast<int>(piece.text.size());
    if (i > 0) {
      if (column + 2 + width <= kLastColumn) {
        v.con.Text("  ");
        column += 2;
      } else {
        v.con.Line("");
        v.con.Text(Blanks(kLabelWidth));
        column = kLabelWidth;
      }
    }
    const bool last = i + 1 == pieces.size();
    switch (piece.form) {
      case TelnetPiece::Form::kData:
      case TelnetPiece::Form::kText: {
        const unsigned marks = piece.form == TelnetPiece::Form::kData ? doorkit::kData : doorkit::kNoMark;
        if (last) {
          v.con.Line(piece.text, piece.colour, marks);
        } else {
          v.con.Text(piece.text, piece.colour, marks);
        }
        break;
      }
      case TelnetPiece::Form::kKeys:
        v.con.Highlighted(piece.text, piece.colour);
        if (last) v.con.Line("");
        break;
    }
    column += width;
  }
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
    WriteTelnetLine(v, TelnetLinePieces(v, site, *address));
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
    const std::optional<sitedb::TelnetAddress>* address = number == 0 ? nullptr : TelnetAddressOf(v, number);
    // Copied: the gateway may be away for minutes, and the addresses may be read anew.
    const std::optional<sitedb::TelnetAddress> gateway_to =
        v.gateway.on && address != nullptr ? *address : std::nullopt;
    WritePending(v, pending);
    const bool back_from_gateway = pending.from_gateway;
    pending = {};
    WriteSiteBlock(v, page, site, position, address);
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
      if (IsKey(key, 'C') && gateway_to) {
        const std::string why = ConnectToSite(v, site, *gateway_to);
        v.con.ClearScreen();
        pending = {why, 4, doorkit::kNoMark, false, true};
        break;
      }
      if (!key.empty() && back_from_gateway) {
        // The line saying why the caller is back stays until a key: then the block alone.
        v.con.ClearScreen();
        break;
      }
      InactivityCheck(v);
    }
  }
}

}  // namespace door
