// The page: its table in BBS Name order, each heading's order the door's index order,
// every field escaped, the Content-Security-Policy naming the page's own script and style.
#include "vlexport/html_page.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/export_directory.h"

namespace exporter {
namespace {

using sitedb::Field;
using sitedb::IndexId;

/// The text between the first `open` and the `close` after it; empty when either is missing.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  // The search for close starts after open, so the two may share characters. In "<p>a</p>" with
  // "<p>" and "</p>", start is 0 and end is 4, and the result is the 4 - 0 - 3 = 1 character from
  // position 3, "a".
  const std::size_t start = text.find(open);
  if (start == std::string::npos) return "";
  const std::size_t end = text.find(close, start + open.size());
  return end == std::string::npos ? "" : text.substr(start + open.size(), end - start - open.size());
}

// The search moves on by one character after a match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

/// The table's rows, each as its cells' markup (the page leaves out their end tags), from
/// all its row groups; and how many rows each group holds.
std::vector<std::vector<std::string>> Rows(const std::string& page, std::vector<std::size_t>* group_sizes = nullptr) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::size_t> groups;
  // Reading stops at the first "</table>", so the table of removed sites further down the page is
  // not taken for rows. If a marker is missing the body is empty and no rows come back.
  std::istringstream body(Between(page, "</thead>\n", "</table>"));
  // Going line by line works because the page writes a line end after each row and each tbody tag,
  // and none inside a row.
  for (std::string line; std::getline(body, line);) {
    if (line == "<tbody>") {
      groups.push_back(0);
      continue;
    }
    if (line == "</tbody>") continue;
    // The failure is recorded without stopping, so a group is added to keep groups.back() valid
    // below.
    if (groups.empty()) {
      ADD_FAILURE() << "a row outside a row group: " << line;
      groups.push_back(0);
    }
    ++groups.back();
    // A row with a class attribute fails here, so this helper suits pages without change marks or
    // answering sites.
    EXPECT_TRUE(line.starts_with("<tr><td>")) << line;
    EXPECT_TRUE(line.ends_with("</tr>")) << line;
    // Drops the five characters of "</tr>", so that the last cell ends with its own text.
    line.resize(line.size() - 5);
    std::vector<std::string> cells;
    // A cell runs from its "<td>" to the next one, or to the end of the line. In "<tr><td>a<td>b"
    // the first is at 4 and the next at 9, which gives 9 - 4 - 4 = 1 character, "a"; the second
    // has no successor and takes the rest, "b". Field text cannot split a cell, since its "<" is
    // escaped.
    for (std::size_t at = line.find("<td>"); at != std::string::npos;) {
      const std::size_t next = line.find("<td>", at + 4);
      cells.push_back(line.substr(at + 4, next == std::string::npos ? std::string::npos : next - at - 4));
      at = next;
    }
    rows.push_back(cells);
  }
  if (group_sizes != nullptr) *group_sizes = groups;
  return rows;
}

struct Heading {
  std::string text;
  // What follows scope="col" up to the closing bracket, with its leading space; a comparison with
  // the whole string must include that space.
  std::string attributes;
  // Row positions counted from 0; empty when the heading has no data-order or an empty one.
  std::vector<int> order;  // data-order
};

std::vector<Heading> Headings(const std::string& page) {
  std::vector<Heading> headings;
  const std::string row = Between(page, "<thead>\n<tr>", "</tr>");
  // The first group takes the attributes and the second the text. Neither can run past its own
  // tag, because "&gt;" and "&lt;" stand for those characters in escaped text.
  static const std::regex kHeading("<th scope=\"col\"([^>]*)>([^<]*)</th>");
  for (std::sregex_iterator it(row.begin(), row.end(), kHeading), end; it != end; ++it) {
    Heading heading{(*it)[2], (*it)[1], {}};
    std::istringstream numbers(Between(heading.attributes, "data-order=\"", "\""));
    // Extraction fails at the end of the numbers and ends the loop, so an empty list needs no case
    // of its own.
    for (int n; numbers >> n;) heading.order.push_back(n);
    headings.push_back(heading);
  }
  return headings;
}

// Builds expected markup with the page's own escape. The literal pairs in the next test pin that
// escape down, so a fault in it cannot hide behind the tests that use this helper.
std::string Escaped(std::string_view text) {
  std::string out;
  AppendHtmlText(text, &out);
  return out;
}

// The escape does not recognise references already in the text: "&amp;" becomes "&amp;amp;", so a
// reader sees the field just as it was stored. Bytes outside ASCII match none of its cases and
// pass through unchanged.
TEST(HtmlPageTest, EscapingOfEveryMarkupCharacter) {
  struct Case {
    std::string text;
    std::string html;
  } cases[] = {
      {"plain text, ünïcode ♪", "plain text, ünïcode ♪"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"onmouseover=alert(1)", "&quot;onmouseover=alert(1)"},
      {"'x' & y &amp;", "&#39;x&#39; &amp; y &amp;amp;"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Escaped(c.text), c.html);
  }
}

// A SHA-256 digest has 32 bytes, which base64 turns into 11 groups of 4, so 44 characters with one
// "=" at the end. The single quotes belong to the policy's syntax and are part of the result.
TEST(HtmlPageTest, InlineHashIsTheBase64OfTheSha256) {
  // The SHA-256 test vectors of FIPS 180-2.
  EXPECT_EQ(InlineHash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  EXPECT_EQ(InlineHash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(HtmlPageTest, ThePolicyAllowsExactlyThePagesOwnScriptAndStyle) {
  const std::string page = HtmlPage(test_support::ExportDirectory(test_support::SampleSites()), "T");
  // Script and style are cut from the finished page and hashed again here, because a browser
  // hashes the element's exact content. One extra line end inside either tag would make the
  // browser refuse it.
  const std::string script = Between(page, "<script>", "</script>");
  const std::string style = Between(page, "<style>", "</style>");
  EXPECT_EQ(script, PageScript());
  EXPECT_EQ(style, PageStyle());
  EXPECT_EQ(Between(page, "<meta http-equiv=\"Content-Security-Policy\" content=\"", "\">"),
            "default-src 'none'; script-src " + InlineHash(script) + "; style-src " + InlineHash(style));
  // One script and one style, nothing loaded from anywhere, no inline handler or style.
  EXPECT_EQ(Count(page, "<script"), 1u);
  EXPECT_EQ(Count(page, "<style"), 1u);
  // The sample directory is built without telnet addresses here, so even a link counts as a
  // reference outside; a page with addresses does hold href attributes.
  for (const char* outside : {" src=", " href=", "url(", "@import", "http:", "https:", " style="}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  EXPECT_FALSE(std::regex_search(page, std::regex(" on[a-z]+="))) << "an inline event handler";
  // The policy comes before anything it rules.
  EXPECT_LT(page.find("Content-Security-Policy"), page.find("<style>"));
}

TEST(HtmlPageTest, RowsInBbsNameOrderAndEachHeadingInItsIndexOrder) {
  // The caption shows the build time in local time with the zone's name, so the expected text
  // holds only with the zone fixed.
  test_support::ScopedTimeZone zone("UTC");
  const Directory directory = test_support::ExportDirectory(test_support::SampleSites());
  const std::string page = HtmlPage(directory, "The Vesk List");

  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"));
  EXPECT_NE(page.find("<title>The Vesk List</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>The Vesk List</h1>"), std::string::npos);
  EXPECT_NE(page.find("<caption id=\"caption\">The Vesk List: 8 sites, built <time "
                      "datetime=\"2026-12-20T04:00:00+00:00\">2026-12-20 04:00 UTC</time></caption>"),
            std::string::npos);
  EXPECT_NE(page.find("<label for=\"filter\">Filter</label> <input id=\"filter\""), std::string::npos);

  // The columns are spelled out apart from the page writer's own table, so a column moved, renamed
  // or given another index there fails here.
  struct Column {
    const char* heading;
    Field field;
    IndexId index;
  } columns[] = {
      {"State", Field::kStateCountry, IndexId::kLocate},  {"City", Field::kCity, IndexId::kCity},
      {"Hub ID", Field::kHubId, IndexId::kHub},           {"Node ID", Field::kNodeId, IndexId::kNode},
      {"Site #", Field::kSiteNumber, IndexId::kSite},     {"BBS Name", Field::kBbsName, IndexId::kBbsName},
      {"Sysop Name", Field::kSysopName, IndexId::kSysName}, {"Phone Number", Field::kPhoneNumber, IndexId::kPhone},
  };
  // OrderOf gives record numbers, which count from 1, while sites is indexed from 0; hence the - 1
  // wherever one leads to the other.
  const std::vector<int>& bbs_order = directory.OrderOf(IndexId::kBbsName);
  const auto rows = Rows(page);
  // An ASSERT, because the loop below indexes bbs_order by row, and a surplus row would read past
  // its end.
  ASSERT_EQ(rows.size(), directory.sites.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), std::size(columns));
    for (std::size_t c = 0; c < std::size(columns); ++c) {
      EXPECT_EQ(rows[r][c], Escaped(FieldText(directory.sites[bbs_order[r] - 1], columns[c].field)));
    }
  }

  const auto headings = Headings(page);
  ASSERT_EQ(headings.size(), std::size(columns));
  for (std::size_t c = 0; c < std::size(columns); ++c) {
    SCOPED_TRACE(columns[c].heading);
    EXPECT_EQ(headings[c].text, Escaped(columns[c].heading));
    if (columns[c].index == IndexId::kBbsName) {
      // The order the rows stand in, said once.
      EXPECT_EQ(headings[c].attributes, " aria-sort=\"ascending\"");
      // This heading carries no data-order, so the comparison of orders below does not apply to
      // it.
      continue;
    }
    EXPECT_EQ(headings[c].attributes.find("aria-sort"), std::string::npos);
    // Row positions that, followed, give the index's record numbers.
    std::vector<int> records;
    // Each position leads through the page's row order to a record number. If the rows hold
    // records 3, 1, 2 and the index order is 1, 2, 3, data-order is "1 2 0", and following it
    // gives 1, 2, 3 again.
    for (int row : headings[c].order) {
      EXPECT_GE(row, 0);
      EXPECT_LT(row, static_cast<int>(rows.size()));
      // The EXPECTs above do not stop the test, so the range is checked again before indexing.
      if (row >= 0 && row < static_cast<int>(rows.size())) records.push_back(bbs_order[row]);
    }
    // Comparing the whole lists also catches a row that is left out or named twice.
    EXPECT_EQ(records, directory.OrderOf(columns[c].index));
  }
}

TEST(HtmlPageTest, RowsInGroupsOfFiftyInTheirOrder) {
  // The rows of a large directory come in row groups of 50 (the script's unit of layout),
  // the last one holding the rest and none empty, and read in order they are the whole
  // directory in BBS Name order.
  struct Case {
    int sites;
    // No sites still give one group of 0, because the first tbody is opened and the last closed
    // outside the row loop. A new group opens just before row 50, counted from 0, so 50 sites stay
    // in one group and 51 make two.
    std::vector<std::size_t> groups;
  } cases[] = {
      {0, {0}}, {1, {1}}, {50, {50}}, {51, {50, 1}}, {100, {50, 50}}, {149, {50, 50, 49}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sites);
    std::vector<test_support::TestSite> sites;
    for (int i = 0; i < c.sites; ++i) {
      // Written in an order of site numbers that BBS Name order shuffles.
      const std::string n = std::to_string(i * 37 % 1000);
      // The site number is padded on the left to five characters: "    1" for the first site, "
      // 10" for the tenth.
      sites.push_back({"TX", "Dallas", "H1", "N-" + n, std::string(5 - std::to_string(i + 1).size(), ' ') +
                       std::to_string(i + 1), "Board " + n, "555", "Sysop " + n, n});
    }
    const Directory directory = test_support::ExportDirectory(sites);
    std::vector<std::size_t> groups;
    const auto rows = Rows(HtmlPage(directory, "T"), &groups);
    EXPECT_EQ(groups, c.groups);
    std::vector<std::string> names, expected;
    // Cell 5, counted from 0, is the BBS Name; at() throws on a row that is too short instead of
    // reading past its end.
    for (const auto& row : rows) names.push_back(row.at(5));
    for (int number : directory.OrderOf(IndexId::kBbsName)) {
      expected.push_back(Escaped(FieldText(directory.sites[static_cast<std::size_t>(number - 1)], Field::kBbsName)));
    }
    EXPECT_EQ(names, expected);
  }
}

TEST(HtmlPageTest, HostileFieldsAndTitleAreText) {
  // The title is given markup as well, since it goes through the same escape into the title
  // element, the h1 and the caption.
  const std::string page = HtmlPage(test_support::ExportDirectory(test_support::HostileSites()), "<b>Net</b> & \"x\"");
  // The "<td>" on both sides shows that the text fills one cell and did not break out of it.
  EXPECT_NE(page.find("<td>&lt;script&gt;alert(1)&lt;/script&gt;<td>"), std::string::npos);
  EXPECT_NE(page.find("<td>&quot;onmouseover=alert(1)<td>"), std::string::npos);
  // The phone number is the last column, so the row's end tag follows it instead of another cell.
  EXPECT_NE(page.find("<td>&amp; 555 &amp;amp;</tr>\n"), std::string::npos);
  EXPECT_NE(page.find("<td>Line♪End◙Here<td>"), std::string::npos);
  EXPECT_NE(page.find("<td>Café ßar ←[2J•<td>"), std::string::npos);
  EXPECT_NE(page.find("<title>&lt;b&gt;Net&lt;/b&gt; &amp; &quot;x&quot;</title>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("alert(1)</script>"), std::string::npos);
  EXPECT_EQ(Count(page, "<script"), 1u);
  for (char c : page) {
    // Where char is signed, the bytes of UTF-8 characters are negative and would count as below
    // 0x20 without this cast.
    const unsigned char byte = static_cast<unsigned char>(c);
    // The line ends the page writes itself are the one control character allowed.
    if (c != '\n') {
      EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << static_cast<int>(byte);
    }
  }
}

TEST(HtmlPageTest, OneSiteAndNone) {
  std::string one = HtmlPage(test_support::ExportDirectory({test_support::SampleSites()[0]}), "T");
  EXPECT_NE(one.find("T: 1 site, built "), std::string::npos);
  std::string none = HtmlPage(test_support::ExportDirectory({}), "T");
  EXPECT_NE(none.find("T: 0 sites, built "), std::string::npos);
  // With no sites the single row group is still there, and empty.
  EXPECT_NE(none.find("<tbody>\n</tbody>"), std::string::npos);
  // The attribute stays too, with no positions in it.
  EXPECT_NE(none.find("<th scope=\"col\" data-order=\"\">City</th>"), std::string::npos);
}

TEST(HtmlPageTest, ATelnetLinkUnderTheBbsNameOfEachSiteWithAnAddress) {
  const auto sites = test_support::SampleSites();
  const std::string plain = HtmlPage(test_support::ExportDirectory(sites), "T");
  // A database that carries addresses but none for any site is the page of a report's.
  EXPECT_EQ(HtmlPage(test_support::ExportDirectory(sites, 1797739200,
                                                   std::vector<std::optional<sitedb::TelnetAddress>>(sites.size())),
                     "T"),
            plain);

  // Indexed by record number less one, like sites; an entry without a value is a site with no
  // address.
  const auto telnet = test_support::SampleTelnet();
  const Directory directory = test_support::ExportDirectory(sites, 1797739200, telnet);
  const std::string page = HtmlPage(directory, "T");
  const auto rows = Rows(page);
  // The rows without addresses are the baseline, so the test shows that a link is added to one
  // cell and the others stay as they were.
  const auto plain_rows = Rows(plain);
  ASSERT_EQ(rows.size(), plain_rows.size());
  const std::vector<int>& order = directory.OrderOf(IndexId::kBbsName);
  constexpr std::size_t kBbsNameColumn = 5;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(FieldText(directory.sites[order[r] - 1], Field::kBbsName));
    std::vector<std::string> expected = plain_rows[r];
    // The condition is true only when the optional holds an address; for other sites the row must
    // equal the plain one.
    if (const auto& address = telnet[order[r] - 1]) {
      const std::string text = Escaped(address->Text());
      expected[kBbsNameColumn] += " <br><a href=\"telnet://" + text + "\">" + text + "</a>";
    }
    EXPECT_EQ(rows[r], expected);
  }
  // An IPv6 address stands in brackets, which keep its colons apart from the one before the port.
  EXPECT_NE(page.find("<a href=\"telnet://[2001:db8::7]:23\">[2001:db8::7]:23</a>"), std::string::npos);
  // The scheme is in the href and not in the link's text, so each linked site counts once: four
  // sites have an address.
  EXPECT_EQ(Count(page, "telnet://"), 4u);
  // Everything but the rows is as on the page without addresses.
  EXPECT_EQ(page.substr(0, page.find("<tbody>")), plain.substr(0, plain.find("<tbody>")));
  // The eight sites fit in one row group, so the first "</tbody>" is where the rows end.
  EXPECT_EQ(page.substr(page.find("</tbody>")), plain.substr(plain.find("</tbody>")));
}

TEST(HtmlPageTest, SitesThatAnsweredMarkedWithTheirBannerAsTextAndAFilterBox) {
  const auto sites = test_support::SampleSites();
  // Not const, because the same directory is rendered three times: without results, with a results
  // list that names none of its sites, and with two results.
  Directory directory = test_support::ExportDirectory(sites, 1797739200, test_support::SampleTelnet());
  const std::string unprobed = HtmlPage(directory, "T");
  EXPECT_EQ(unprobed.find("id=\"answering\""), std::string::npos);
  EXPECT_EQ(unprobed.find("class=\"answering\""), std::string::npos);
  // A results file with none of these sites: the box, and no mark.
  directory.probes_listed = true;
  const std::string none_answered = HtmlPage(directory, "T");
  EXPECT_NE(none_answered.find("<input id=\"answering\" type=\"checkbox\">"), std::string::npos);
  // The style's hash in the policy must cover the page style and the probe style joined in this
  // order, or the browser would drop both.
  EXPECT_NE(none_answered.find(InlineHash(std::string(PageStyle()) + std::string(ProbesStyle()))), std::string::npos);
  EXPECT_EQ(none_answered.find("class=\"probe\""), std::string::npos);

  const sitedb::TelnetAddress bigd = test_support::Telnet("bigd.example.org");
  // probes is indexed by record number less one, so this is record 1, and the next result belongs
  // to record 3.
  directory.probes[0] = sitedb::NextProbeResult(nullptr, "NODE-7", bigd, sitedb::ProbeOutcome::kAnswered, 1798977600,
                                                "<script>alert(\"x\")</script> & 'co'");
  // A result is present here but its outcome is not an answer, so having an entry must not be
  // enough for a mark.
  directory.probes[2] = sitedb::NextProbeResult(nullptr, "DH-3", test_support::Telnet("10.1.2.3", 2323),
                                                sitedb::ProbeOutcome::kNoAnswer, 1798977600, "");
  const std::string page = HtmlPage(directory, "T");
  // The banner appears twice, in a title attribute and as text. In the attribute a bare double
  // quote would end the value early, so the quotes must be escaped too.
  const std::string banner = "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;co&#39;";
  EXPECT_NE(page.find("<tr class=\"answering\"><td>TX<td>Dallas"), std::string::npos);
  // 1798977600 is noon UTC on 3 January 2027. The datetime attribute has the full time, and the
  // visible date is its first ten characters.
  EXPECT_NE(page.find("bigd.example.org:23</a> <br><span class=\"probe\">Answered <time "
                      "datetime=\"2027-01-03T12:00:00Z\">2027-01-03</time></span> <br><span class=\"banner\" title=\"" +
                      banner + "\">" + banner + "</span>"),
            std::string::npos);
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  // One mark: the site that did not answer has none.
  EXPECT_EQ(Count(page, "class=\"probe\""), 1u);
  EXPECT_EQ(Count(page, "<tr class=\"answering\">"), 1u);
}

TEST(HtmlPageTest, ChangesMarkedAndEscapedAndTheirStyleInThePolicy) {
  // Record 1 new, record 2 changed from hostile text, one hostile site removed.
  Directory directory = test_support::ExportDirectory(test_support::SampleSites());
  // Copied before any change list is set, to give the plain page the marked ones are compared
  // with.
  const Directory unmarked = directory;
  const std::string plain = HtmlPage(unmarked, "T");
  sitedb::ChangeList list;
  list.built = {2026, 12, 20, 4, 30, 0};
  // This flag alone decides: added is not empty, yet the page must equal the plain one.
  list.earlier_database = false;
  list.added = {1, 2};
  directory.changes = list;
  // A first build's list, every site new, marks nothing.
  EXPECT_EQ(HtmlPage(directory, "T"), plain);

  const auto hostile = test_support::HostileSites();
  // Record 2 is sites[1]. The old record starts as a copy of today's, so just the two fields set
  // below differ and belong in the opened details.
  sitedb::SiteRecord old = directory.sites[1];
  old.Set(Field::kBbsName, test_support::ToRecord(hostile[0]).Get(Field::kBbsName));
  old.Set(Field::kCity, "");
  list.earlier_database = true;
  list.added = {1};
  list.changed = {{2, old}};
  list.removed = {test_support::ToRecord(hostile[1])};
  directory.changes = list;
  const std::string page = HtmlPage(directory, "T");

  const std::string style = Between(page, "<style>", "</style>");
  // The order of the two styles matters, as the hash in the policy is taken over the joined text.
  EXPECT_EQ(style, std::string(PageStyle()) + std::string(ChangesStyle()));
  EXPECT_NE(page.find("style-src " + InlineHash(style) + "\">"), std::string::npos);
  EXPECT_EQ(Between(page, "<script>", "</script>"), PageScript());
  EXPECT_NE(page.find("<p id=\"changes\" class=\"changes\">The last update, <time datetime=\"2026-12-20T04:30:00\">"
                      "2026-12-20 04:30</time>: 1 new, 1 changed, 1 removed (listed below the table).</p>"),
            std::string::npos);

  // Each row as its record: the mark, then the cells as without the list.
  const std::vector<int>& rows = directory.OrderOf(IndexId::kBbsName);
  const std::string body = Between(page, "<tbody>\n", "</tbody>");
  const std::string plain_body = Between(plain, "<tbody>\n", "</tbody>");
  std::istringstream lines(body), plain_lines(plain_body);
  std::string line, plain_line;
  // Row positions of the new, the changed and the remaining rows, in that order, collected to
  // rebuild the Update heading's data-order.
  std::vector<int> update_order[3];
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    ASSERT_TRUE(std::getline(lines, line) && std::getline(plain_lines, plain_line));
    // What is left are the plain row's cells; each marked row must be its Update cell followed by
    // exactly these.
    const std::string cells = plain_line.substr(4);  // after "<tr>"
    if (rows[r] == 1) {
      EXPECT_EQ(line, "<tr class=\"new\"><td><span class=\"mark\">New</span>" + cells);
      update_order[0].push_back(static_cast<int>(r));
    } else if (rows[r] == 2) {
      // City and BBS Name appear because they alone differ, and City comes first although it was
      // set last: the order is that of kFieldNames. The emptied city reads "blank".
      EXPECT_EQ(line, "<tr class=\"changed\"><td><details class=\"mark\"><summary>Changed</summary><p>Before the "
                      "update:</p><dl><dt>City<dd><em>blank</em><dt>BBS Name<dd>&lt;script&gt;alert(1)&lt;/"
                      "script&gt;</dl></details>" + cells);
      update_order[1].push_back(static_cast<int>(r));
    } else {
      // An unchanged row has no class, but it still gets an empty Update cell so that its columns
      // line up with the headings.
      EXPECT_EQ(line, "<tr><td>" + cells);
      update_order[2].push_back(static_cast<int>(r));
    }
  }
  std::string order;
  for (const auto& group : update_order) {
    // Joins the three lists with single spaces. With record 1 in row 1 and record 2 in row 2 of
    // four rows, the result would be "1 2 0 3".
    for (int r : group) order += (order.empty() ? "" : " ") + std::to_string(r);
  }
  EXPECT_NE(page.find("<tr><th scope=\"col\" data-order=\"" + order + "\">Update</th><th scope=\"col\" data-order="),
            std::string::npos);
  // The other headings' orders are as without the list.
  EXPECT_EQ(Between(page, "Update</th>", "</tr>"), Between(plain, "<thead>\n<tr>", "</tr>"));

  EXPECT_NE(page.find("<caption id=\"removed-caption\">Removed in the last update: 1 site</caption>"),
            std::string::npos);
  // The removed site appears with its fields as they were and has no Update cell, since that table
  // uses the eight directory columns alone.
  EXPECT_NE(Between(page, "<table id=\"removed\">", "</table>")
                .find("<tr><td>WA<td>Dal, las<td>H&quot;2<td>N-2<td>    2<td>&quot;Quoted&quot; Board, Inc.<td>Line♪End◙"
                      "Here<td>&#39;single&#39;</tr>"),
            std::string::npos);
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_EQ(Count(page, "<script"), 1u);
}

TEST(HtmlPageTest, ASiteThatMovedHostOpensToTheAddressItHad) {
  // A database built from nodelists: the first site's record stayed but its port moved;
  // the third had no address before.
  Directory directory =
      test_support::ExportDirectory(test_support::SampleSites(), 1797739200, test_support::SampleTelnet());
  sitedb::ChangeList list;
  list.built = {2026, 12, 20, 4, 30, 0};
  list.earlier_database = true;
  list.previous_site_count = 8;
  list.site_count = 8;
  // Both old records equal the current ones, so no field is listed, and the telnet line comes from
  // address_changed alone. Record 1 had another port; record 3 has no old address, which the page
  // shows as "none".
  list.changed = {{1, directory.sites[0], true, test_support::Telnet("bigd.example.org", 2323)},
                  {3, directory.sites[2], true, std::nullopt}};
  directory.changes = list;
  const std::string page = HtmlPage(directory, "T");
  // With nothing removed the summary ends in a full stop and does not point to a table below.
  EXPECT_NE(page.find(": 0 new, 2 changed, 0 removed.</p>"), std::string::npos);
  EXPECT_NE(page.find("<tr class=\"changed\"><td><details class=\"mark\"><summary>Changed</summary><p>Before the "
                      "update:</p><dl><dt>Telnet<dd>bigd.example.org:2323</dl></details><td>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr class=\"changed\"><td><details class=\"mark\"><summary>Changed</summary><p>Before the "
                      "update:</p><dl><dt>Telnet<dd><em>none</em></dl></details><td>"),
            std::string::npos);
  // The other six sites keep unmarked rows.
  EXPECT_EQ(Count(page, "<tr class=\"changed\">"), 2u);
}

}  // namespace
}  // namespace exporter
