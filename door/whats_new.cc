// What's new: what the last update of the directory added, changed and removed, from
// the change list the builder writes with each build, in the record browser.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "door/browser.h"
#include "door/routines.h"
#include "door/selection.h"
#include "door/visit.h"
#include "sitedb/change_list.h"
#include "sitedb/site_addresses.h"
#include "sitedb/site_record.h"

namespace door {
namespace {

using sitedb::Field;

// Every field of a record, as the door names it: a changed site shows each of them that
// differs from what it was.
struct FieldLabel {
  Field field;
  std::string_view label;
};
constexpr FieldLabel kFieldLabels[] = {
    {Field::kStateCountry, "State/Country"}, {Field::kCity, "City"},
    {Field::kHubId, "Hub ID"},               {Field::kNodeId, "Node ID"},
    {Field::kSiteNumber, "Site Number"},     {Field::kBbsName, "BBS Name"},
    {Field::kPhoneNumber, "Phone Number"},   {Field::kSysopName, "Sysop's Name"},
    {Field::kSysopLastName, "SysOp Last Name"},
};
constexpr std::size_t kLabelWidth = 17;
// The block's own label for the address, the last row of what was.
constexpr std::string_view kTelnetLabel = "Telnet";
constexpr std::size_t kScreenWidth = 79;

// The address a changed site had, under its label: "none" as the block says it, and a
// long host (up to 253 characters) in pieces under one another, none past the screen.
void WriteOldAddress(Visit& v, const std::optional<sitedb::TelnetAddress>& address) {
  std::string label = "  " + std::string(kTelnetLabel);
  label.resize(kLabelWidth, ' ');
  v.con.Text(label, 1);
  if (!address) {
    v.con.Line("none", 5);
    return;
  }
  const std::string text = address->Text();
  for (std::size_t at = 0; at < text.size(); at += kScreenWidth - kLabelWidth) {
    if (at > 0) v.con.Text(Blanks(static_cast<int>(kLabelWidth)), 1);
    v.con.Line(text.substr(at, kScreenWidth - kLabelWidth), 5, doorkit::kData);
  }
}

// When the build was made, as "2026-12-20 14:05".
std::string BuildDate(const sitedb::BuildTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return text;
}

// The change list that came with the records v.build holds. False when there is none,
// or the file is no change list of these records (damaged, or left beside a database
// another program wrote); the sysop log says which. The site record file is open after.
bool LoadChanges(Visit& v, sitedb::ChangeList* list) {
  const std::string path = v.DbPath(sitedb::kChangeListName);
  OpenSiteRecordFile(v);
  sitedb::HeldChangeList held;
  {
    // Opened while the build's lock is held, so it is of the same build as the records.
    ReleasedAtEnd released(v);
    held.Open(path);
  }
  std::string error;
  const sitedb::ChangeListLoad loaded = held.Read(list, &error);
  if (loaded == sitedb::ChangeListLoad::kMissing) return false;  // a database of a builder that writes none
  if (loaded == sitedb::ChangeListLoad::kLoaded) {
    // The records it was written with, by their count and digest.
    if (sitedb::ChangeListMatches(*list, path, v.record_count, RecordsDigest(v), &error)) return true;
  }
  v.log.Write("bad-change-list", {{"error", error}});
  return false;
}

void WriteWhatsNewHeading(Visit& v) {
  NewScreen(v);
  CentredParagraphWithKeys(v, "( The Vesk List - What's New )");
  v.con.Text(Blanks(25) + "Total Records in database:", 5);
  EndParagraph(v, " " + std::to_string(v.record_count), 7);
}

Screen Notice(Visit& v, std::string_view first, std::string_view second) {
  CentredParagraph(v, first, 4);
  CentredParagraph(v, second, 2);
  v.con.PauseForKey();
  return Screen::kMainMenu;
}

// The browser over the changes: new sites, then changed ones, then removed ones.
BrowserPage ChangesPage(const sitedb::ChangeList& list) {
  const int added = static_cast<int>(list.added.size());
  const int changed = static_cast<int>(list.changed.size());
  const int removed = static_cast<int>(list.removed.size());
  BrowserPage page;
  page.count = added + changed + removed;
  page.heading = [&list, added, changed, removed](Visit& v) {
    WriteRecordsSelected(v, added + changed + removed);
    v.con.Text("    Updated: ", 2);
    v.con.Line(BuildDate(list.built), 5);
    v.con.Text("    New:", 2);
    v.con.Text(" " + std::to_string(added), 6);
    v.con.Text("   Changed:", 2);
    v.con.Text(" " + std::to_string(changed), 6);
    v.con.Text("   Removed:", 2);
    v.con.Line(" " + std::to_string(removed), 6);
    if (!list.earlier_database) v.con.Line("    The first directory built here: every site is new", 2);
  };
  // Nowhere else to go from here than the main menu.
  page.another = "";
  page.read = [&list, added, changed](Visit& v, int position) {
    if (position <= added) return ReadShownRecord(v, list.added[static_cast<std::size_t>(position - 1)]);
    if (position <= added + changed) {
      return ReadShownRecord(v, list.changed[static_cast<std::size_t>(position - added - 1)].record_number);
    }
    // A removed site is in the old database only: shown as it was.
    return list.removed[static_cast<std::size_t>(position - added - changed - 1)];
  };
  // A removed site's address went with the old database: its block has no telnet line.
  page.number = [&list, added, changed](const Visit&, int position) -> long {
    if (position <= added) return list.added[static_cast<std::size_t>(position - 1)];
    if (position <= added + changed) return list.changed[static_cast<std::size_t>(position - added - 1)].record_number;
    return 0;
  };
  page.mark = [added, changed, removed](Visit& v, int position) {
    if (position <= added) {
      v.con.Line("[ New site, " + std::to_string(position) + " of " + std::to_string(added) + " ]", 3);
    } else if (position <= added + changed) {
      v.con.Line("[ Changed site, " + std::to_string(position - added) + " of " + std::to_string(changed) + " ]", 5);
    } else {
      v.con.Line("[ Removed site, " + std::to_string(position - added - changed) + " of " +
                     std::to_string(removed) + ", as it was ]",
                 4);
    }
  };
  page.notes = [&list, added, changed](Visit& v, int position, const sitedb::SiteRecord& site) {
    if (position <= added || position > added + changed) return;
    const sitedb::ChangedSite& changed = list.changed[static_cast<std::size_t>(position - added - 1)];
    const sitedb::SiteRecord& old = changed.old_record;
    v.con.Line("Before the update:", 1);
    for (const FieldLabel& f : kFieldLabels) {
      if (old.Get(f.field) == site.Get(f.field)) continue;
      std::string label = "  " + std::string(f.label);
      label.resize(kLabelWidth, ' ');
      v.con.Text(label, 1);
      v.con.Line(old.Get(f.field), 5, doorkit::kData);
    }
    if (changed.address_changed) WriteOldAddress(v, changed.old_address);
  };
  return page;
}

}  // namespace

Screen WhatsNew(Visit& v) {
  sitedb::ChangeList list;
  if (!LoadChanges(v, &list)) {
    v.site_file.Close();
    WriteWhatsNewHeading(v);
    return Notice(v, "There is no list of what changed in the last update",
                  "It comes with the next update of the directory");
  }
  if (list.added.empty() && list.changed.empty() && list.removed.empty()) {
    v.site_file.Close();
    WriteWhatsNewHeading(v);
    return Notice(v, "Nothing was added, changed or removed in the last update",
                  "The directory was last updated " + BuildDate(list.built));
  }
  Browse(v, ChangesPage(list));
  return Screen::kMainMenu;
}

}  // namespace door
