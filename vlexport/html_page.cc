// The page writer.
#include "vlexport/html_page.h"

#include <openssl/evp.h>

#include <array>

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

void AppendHeading(const Directory& directory, const Column& column, const std::vector<int>& row_of,
                   std::string* page) {
  page->append("<th scope=\"col\"");
  if (column.order == kRowOrder) {
    page->append(" aria-sort=\"ascending\"");
  } else {
    page->append(" data-order=\"");
    bool first = true;
    for (int number : directory.OrderOf(column.order)) {
      if (!first) page->push_back(' ');
      first = false;
      page->append(std::to_string(row_of[static_cast<std::size_t>(number)]));
    }
    page->push_back('"');
  }
  page->push_back('>');
  AppendHtmlText(column.heading, page);
  page->append("</th>");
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

  std::string page;
  page.reserve(directory.sites.size() * 200 + 16384);
  page.append("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
  page.append("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src ");
  page.append(InlineHash(PageScript()));
  page.append("; style-src ");
  page.append(InlineHash(PageStyle()));
  page.append("\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  page.append("<meta name=\"color-scheme\" content=\"light dark\">\n");
  page.append("<meta name=\"generator\" content=\"vlexport ");
  page.append(common::kVersion);
  page.append("\">\n<title>");
  AppendHtmlText(title, &page);
  page.append("</title>\n<style>");
  page.append(PageStyle());
  page.append("</style>\n</head>\n<body>\n<h1>");
  AppendHtmlText(title, &page);
  page.append("</h1>\n");
  // The filter does nothing without the script, which shows it.
  page.append("<p id=\"tools\" class=\"tools\" hidden><label for=\"filter\">Filter</label> "
              "<input id=\"filter\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\"> "
              "<output id=\"shown\" for=\"filter\" aria-live=\"polite\"></output></p>\n");
  page.append("<div class=\"box\" role=\"region\" aria-labelledby=\"caption\" tabindex=\"0\">\n");
  page.append("<table id=\"sites\">\n<caption id=\"caption\">");
  AppendHtmlText(title, &page);
  page.append(": " + CountOfSites(directory.sites.size()) + ", built <time datetime=\"" + IsoTime(directory.built) +
              "\">");
  AppendHtmlText(ShownTime(directory.built), &page);
  page.append("</time></caption>\n<thead>\n<tr>");
  for (const Column& column : kColumns) AppendHeading(directory, column, row_of, &page);
  page.append("</tr>\n</thead>\n<tbody>\n");
  // A cell's end tag is left out, as HTML allows (the next cell's or the row's end tag
  // ends it): a sixth of the page's size. The row's is written, so that the line end
  // after it is no part of the last cell's text.
  for (int number : rows) {
    const sitedb::SiteRecord& site = directory.sites[static_cast<std::size_t>(number - 1)];
    page.append("<tr>");
    for (const Column& column : kColumns) {
      page.append("<td>");
      AppendHtmlText(FieldText(site, column.field), &page);
    }
    page.append("</tr>\n");
  }
  page.append("</tbody>\n</table>\n</div>\n<script>");
  page.append(PageScript());
  page.append("</script>\n</body>\n</html>\n");
  return page;
}

}  // namespace exporter
