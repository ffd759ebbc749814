// The page writer.
#include "vlexport/html_page.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>

#include "common/version.h"

namespace exporter {
namespace {

using sitedb::Field;
using sitedb::IndexId;

/// The columns of the door's site block, in the order it shows them, each sorted by
/// its index; the Sysop column by the SysOp Last Name index, as the door sorts sysops.
struct Column {
  Field field;
  std::string_view heading;
  IndexId order;
};
constexpr std::array<Column, 8> kColumns = {{
    {Field::kStateCountry, "State", IndexId::kLocate},
    {Field::kCity, "City", IndexId::kCity},
    {Field::kHubId, "Hub ID", IndexId::kHub},
    {Field::kNodeId, "Node ID", IndexId::kNode},
    {Field::kSiteNumber, "Site #", IndexId::kSite},
    {Field::kBbsName, "BBS Name", IndexId::kBbsName},
    {Field::kSysopName, "Sysop Name", IndexId::kSysName},
    {Field::kPhoneNumber, "Phone Number", IndexId::kPhone},
}};

/// The rows stand in the order of this index, which the page starts sorted by.
constexpr IndexId kRowOrder = IndexId::kBbsName;

/// The rows come in groups of this many, each a <tbody> of its own: the script lets the
/// browser lay out only the groups near the screen, and a group is the unit it skips.
/// Small enough that the browser lays out two or three groups for a screenful, large
/// enough that a 1600-site page has few.
constexpr std::size_t kRowsPerGroup = 50;

std::string CountOfSites(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " site" : " sites");
}

/// The build's date as a reader wants it, in the machine's local time: "2026-12-20 04:30 CET".
std::string ShownTime(time_t time) {
  tm local;
  localtime_r(&time, &local);
  char text[64];
  std::size_t n = strftime(text, sizeof text, "%Y-%m-%d %H:%M %Z", &local);
  return std::string(text, n);
}

void AppendRowNumbers(const std::vector<int>& rows, std::string* page) {
  bool first = true;
  for (int row : rows) {
    if (!first) page->push_back(' ');
    first = false;
    page->append(std::to_string(row));
  }
}

void AppendHeading(const Directory& directory, const Column& column, const std::vector<int>& row_of,
                   std::string* page) {
  page->append("<th scope=\"col\"");
  if (column.order == kRowOrder) {
    page->append(" aria-sort=\"ascending\"");
  } else {
    page->append(" data-order=\"");
    std::vector<int> rows;
    rows.reserve(directory.sites.size());
    for (int number : directory.OrderOf(column.order)) rows.push_back(row_of[static_cast<std::size_t>(number)]);
    AppendRowNumbers(rows, page);
    page->push_back('"');
  }
  page->push_back('>');
  AppendHtmlText(column.heading, page);
  page->append("</th>");
}

/// What the last build did to each record, from the change list: by record number.
struct RecordChanges {
  enum Kind { kSame, kNew, kChanged };
  std::vector<Kind> kind;
  std::vector<const sitedb::ChangedSite*> old;  // kChanged: the site before the build
};

RecordChanges ChangesByRecord(const Directory& directory) {
  RecordChanges changes;
  changes.kind.assign(directory.sites.size() + 1, RecordChanges::kSame);
  changes.old.assign(directory.sites.size() + 1, nullptr);
  for (long number : directory.changes->added) changes.kind[static_cast<std::size_t>(number)] = RecordChanges::kNew;
  for (const sitedb::ChangedSite& site : directory.changes->changed) {
    changes.kind[static_cast<std::size_t>(site.record_number)] = RecordChanges::kChanged;
    changes.old[static_cast<std::size_t>(site.record_number)] = &site;
  }
  return changes;
}

/// When the build was made, in the builder's local time (it names no zone): "2026-12-20 04:30".
std::string ListTime(const sitedb::BuildTime& t, bool iso) {
  char text[32];
  std::snprintf(text, sizeof text, iso ? "%04d-%02d-%02dT%02d:%02d:%02d" : "%04d-%02d-%02d %02d:%02d", t.year,
                t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

/// The line above the table that says what the last build changed.
void AppendChangesSummary(const sitedb::ChangeList& list, std::string* page) {
  page->append("<p id=\"changes\" class=\"changes\">The last update, <time datetime=\"" + ListTime(list.built, true) +
               "\">" + ListTime(list.built, false) + "</time>: ");
  page->append(std::to_string(list.added.size()) + " new, " + std::to_string(list.changed.size()) +
               " changed, " + std::to_string(list.removed.size()) + " removed");
  page->append(list.removed.empty() ? ".</p>\n" : " (listed below the table).</p>\n");
}

/// The Update column's heading: its order is the new sites, then the changed ones,
/// then the rest, each in the rows' own order.
void AppendUpdateHeading(const RecordChanges& changes, const std::vector<int>& rows, std::string* page) {
  std::vector<int> order;
  order.reserve(rows.size());
  for (RecordChanges::Kind kind : {RecordChanges::kNew, RecordChanges::kChanged, RecordChanges::kSame}) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (changes.kind[static_cast<std::size_t>(rows[r])] == kind) order.push_back(static_cast<int>(r));
    }
  }
  page->append("<th scope=\"col\" data-order=\"");
  AppendRowNumbers(order, page);
  page->append("\">Update</th>");
}

/// The Update cell of a new or changed row: a mark in words; a changed one opens to
/// the fields as they were before the update.
void AppendUpdateCell(const RecordChanges& changes, int number, const sitedb::SiteRecord& site, std::string* page) {
  switch (changes.kind[static_cast<std::size_t>(number)]) {
    case RecordChanges::kSame:
      page->append("<td>");
      return;
    case RecordChanges::kNew:
      page->append("<td><span class=\"mark\">New</span>");
      return;
    case RecordChanges::kChanged:
      break;
  }
  const sitedb::ChangedSite& changed = *changes.old[static_cast<std::size_t>(number)];
  const sitedb::SiteRecord& old = changed.old_record;
  page->append("<td><details class=\"mark\"><summary>Changed</summary><p>Before the update:</p><dl>");
  for (const FieldName& name : kFieldNames) {
    if (old.Get(name.field) == site.Get(name.field)) continue;
    page->append("<dt>");
    AppendHtmlText(name.label, page);
    page->append("<dd>");
    const std::string text = FieldText(old, name.field);
    if (text.empty()) {
      page->append("<em>blank</em>");
    } else {
      AppendHtmlText(text, page);
    }
  }
  if (changed.address_changed) {
    page->append("<dt>");
    AppendHtmlText(kTelnetLabel, page);
    page->append("<dd>");
    if (changed.old_address) {
      AppendHtmlText(changed.old_address->Text(), page);
    } else {
      page->append("<em>none</em>");
    }
  }
  page->append("</dl></details>");
}

/// The sites the update removed, as they were, in their earlier order: a table of its own
/// below the directory, neither sorted nor filtered.
void AppendRemoved(const sitedb::ChangeList& list, std::string* page) {
  if (list.removed.empty()) return;
  page->append("<div class=\"box removed\" role=\"region\" aria-labelledby=\"removed-caption\" tabindex=\"0\">\n");
  page->append("<table id=\"removed\">\n<caption id=\"removed-caption\">Removed in the last update: " +
               CountOfSites(list.removed.size()) + "</caption>\n<thead>\n<tr>");
  for (const Column& column : kColumns) {
    page->append("<th scope=\"col\">");
    AppendHtmlText(column.heading, page);
    page->append("</th>");
  }
  page->append("</tr>\n</thead>\n<tbody>\n");
  for (const sitedb::SiteRecord& site : list.removed) {
    page->append("<tr>");
    for (const Column& column : kColumns) {
      page->append("<td>");
      AppendHtmlText(FieldText(site, column.field), page);
    }
    page->append("</tr>\n");
  }
  page->append("</tbody>\n</table>\n</div>\n");
}

/// The site's telnet address under its BBS name, as a link a telnet client opens. Only
/// an address the host check took reaches here, and it is escaped all the same.
void AppendTelnetLink(const Directory& directory, int number, std::string* page) {
  const std::size_t i = static_cast<std::size_t>(number - 1);
  if (i >= directory.telnet.size() || !directory.telnet[i]) return;
  const std::string text = directory.telnet[i]->Text();
  page->append(" <br><a href=\"telnet://");
  AppendHtmlText(text, page);
  page->append("\">");
  AppendHtmlText(text, page);
  page->append("</a>");
}

/// Under the BBS name, for a site that answered at the last probe: that it did, when,
/// and the first line it sent, all as text. Its row is marked "answering".
void AppendProbe(const Directory& directory, int number, std::string* page) {
  const std::size_t i = static_cast<std::size_t>(number - 1);
  if (i >= directory.probes.size() || !directory.probes[i] || !directory.probes[i]->answering()) return;
  const sitedb::ProbeResult& result = *directory.probes[i];
  const std::string when = UtcIsoTime(result.tried);
  page->append(" <br><span class=\"probe\">Answered <time datetime=\"" + when + "\">" + when.substr(0, 10) +
               "</time></span>");
  if (result.banner.empty()) return;
  page->append(" <br><span class=\"banner\" title=\"");
  AppendHtmlText(result.banner, page);
  page->append("\">");
  AppendHtmlText(result.banner, page);
  page->append("</span>");
}

bool Answering(const Directory& directory, int number) {
  const std::size_t i = static_cast<std::size_t>(number - 1);
  return i < directory.probes.size() && directory.probes[i] && directory.probes[i]->answering();
}

}  // namespace

void AppendHtmlText(std::string_view text, std::string* out) {
  for (char c : text) {
    switch (c) {
      case '&': out->append("&amp;"); break;
      case '<': out->append("&lt;"); break;
      case '>': out->append("&gt;"); break;
      case '"': out->append("&quot;"); break;
      case '\'': out->append("&#39;"); break;
      default: out->push_back(c);
    }
  }
}

std::string InlineHash(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  int length = EVP_EncodeBlock(base64, digest, static_cast<int>(size));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64), static_cast<std::size_t>(length)) + "'";
}

std::string HtmlPage(const Directory& directory, std::string_view title) {
  const std::vector<int>& rows = directory.OrderOf(kRowOrder);
  // Each record's row, from 0, for the headings' orders.
  std::vector<int> row_of(directory.sites.size() + 1, 0);
  for (std::size_t r = 0; r < rows.size(); ++r) row_of[static_cast<std::size_t>(rows[r])] = static_cast<int>(r);

  // With a change list, its marks and their style; without one the page is as it was
  // before there were change lists, byte for byte. So is the page of a first build: its
  // list has every site new, and a mark on every row tells a reader nothing.
  const bool marked = directory.changes.has_value() && directory.changes->earlier_database;
  const RecordChanges changes = marked ? ChangesByRecord(directory) : RecordChanges();
  std::string style(PageStyle());
  if (marked) style += ChangesStyle();
  const bool probed = directory.probes_listed;
  if (probed) style += ProbesStyle();

  std::string page;
  page.reserve(directory.sites.size() * 200 + 16384);
  page.append("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
  page.append("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src ");
  page.append(InlineHash(PageScript()));
  page.append("; style-src ");
  page.append(InlineHash(style));
  page.append("\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  page.append("<meta name=\"color-scheme\" content=\"light dark\">\n");
  page.append("<meta name=\"generator\" content=\"vlexport ");
  page.append(common::kVersion);
  page.append("\">\n<title>");
  AppendHtmlText(title, &page);
  page.append("</title>\n<style>");
  page.append(style);
  page.append("</style>\n</head>\n<body>\n<h1>");
  AppendHtmlText(title, &page);
  page.append("</h1>\n");
  if (marked) AppendChangesSummary(*directory.changes, &page);
  // The filter does nothing without the script, which shows it.
  page.append("<p id=\"tools\" class=\"tools\" hidden><label for=\"filter\">Filter</label> "
              "<input id=\"filter\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\"> ");
  if (probed) {
    page.append("<label class=\"answering\"><input id=\"answering\" type=\"checkbox\">answering</label> ");
  }
  page.append("<output id=\"shown\" for=\"filter\" aria-live=\"polite\"></output></p>\n");
  page.append("<div class=\"box\" role=\"region\" aria-labelledby=\"caption\" tabindex=\"0\">\n");
  page.append("<table id=\"sites\">\n<caption id=\"caption\">");
  AppendHtmlText(title, &page);
  page.append(": " + CountOfSites(directory.sites.size()) + ", built <time datetime=\"" + IsoTime(directory.built) +
              "\">");
  AppendHtmlText(ShownTime(directory.built), &page);
  page.append("</time></caption>\n<thead>\n<tr>");
  if (marked) AppendUpdateHeading(changes, rows, &page);
  for (const Column& column : kColumns) AppendHeading(directory, column, row_of, &page);
  page.append("</tr>\n</thead>\n<tbody>\n");
  // A cell's end tag is left out, as HTML allows (the next cell's or the row's end tag
  // ends it): a sixth of the page's size. The row's is written, so that the line end
  // after it is no part of the last cell's text.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r != 0 && r % kRowsPerGroup == 0) page.append("</tbody>\n<tbody>\n");
    const int number = rows[r];
    const sitedb::SiteRecord& site = directory.sites[static_cast<std::size_t>(number - 1)];
    static constexpr std::string_view kRowClass[] = {"", "new", "changed"};
    std::string row_class(marked ? kRowClass[changes.kind[static_cast<std::size_t>(number)]] : "");
    if (Answering(directory, number)) row_class += row_class.empty() ? "answering" : " answering";
    page.append(row_class.empty() ? "<tr>" : "<tr class=\"" + row_class + "\">");
    if (marked) AppendUpdateCell(changes, number, site, &page);
    for (const Column& column : kColumns) {
      page.append("<td>");
      AppendHtmlText(FieldText(site, column.field), &page);
      if (column.field == Field::kBbsName) {
        AppendTelnetLink(directory, number, &page);
        AppendProbe(directory, number, &page);
      }
    }
    page.append("</tr>\n");
  }
  page.append("</tbody>\n</table>\n</div>\n");
  if (marked) AppendRemoved(*directory.changes, &page);
  page.append("<script>");
  page.append(PageScript());
  page.append("</script>\n</body>\n</html>\n");
  return page;
}

}  // namespace exporter
