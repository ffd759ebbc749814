// The CSV file: RFC 4180 quoting, CR LF, the header, BBS Name order.
#include "vlexport/csv_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/export_directory.h"

namespace exporter {
namespace {

// Checks the CSV writer from single cells up to whole exports. AppendCsvField is run alone against
// a table of texts; then CsvExport turns sample directories into files, which Lines cuts back into
// rows for comparison. Rows follow the BBS Name index, so an expected line's place is its place in
// that order and not its record number. The later cases add addresses, probe results and fields
// full of CSV, HTML and control characters to the same path.
TEST(CsvExportTest, FieldsAreQuotedOnlyWhereNeeded) {
  struct Case {
    std::string text;
    std::string field;
  } cases[] = {
      {"Dallas", "Dallas"},
      {"", ""},
      {"  500", "  500"},
      {"Dal, las", "\"Dal, las\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"a\r\nb", "\"a\r\nb\""},
      {"a\nb", "\"a\nb\""},
      {"'single' ;tab", "'single' ;tab"},
      {"Zürich ♪", "Zürich ♪"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // AppendCsvField adds to what the string holds and never clears it, so each case needs an
    // empty one.
    std::string out;
    AppendCsvField(c.text, &out);
    EXPECT_EQ(out, c.field);
  }
}

// Splits at each CR LF without regard to quotes, so a quoted cell holding a CR LF would come out
// as two lines. Site fields cannot cause that, since FieldText turns CR and LF into pictures
// first.
std::vector<std::string> Lines(const std::string& csv) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = csv.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(csv.substr(start, end - start));
  }
  // For "a\r\nb\r\n" start moves from 0 to 3 to 6, the size. Text after the last CR LF would be
  // left out of the result, and only this check would show it.
  EXPECT_EQ(start, csv.size()) << "the file ends in a whole line";
  return lines;
}

TEST(CsvExportTest, HeaderThenOneRowPerSiteInBbsNameOrder) {
  const Directory directory = test_support::ExportDirectory(test_support::SampleSites());
  const std::vector<std::string> lines = Lines(CsvExport(directory));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0],
            "State/Country,City,Hub ID,Node ID,Site Number,BBS Name,Phone Number,Sysop's Name,SysOp Last Name");
  // BBSNAME.RDX folds case: "Border Town" < "Daylight" < "Mile High" < ...
  EXPECT_EQ(lines[1], "TX,El Paso,ZHUB,ELP-9,    ?,Border Town,(915) 555-0105,Ed Lane,Lane");
  EXPECT_EQ(lines[2], "WA,Dayton,A1,DAY-5,   77,Daylight,(206) 555-0107,Gus Hale,Hale");
  const std::vector<int>& order = directory.OrderOf(sitedb::IndexId::kBbsName);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string& line = lines[i + 1];
    EXPECT_NE(line.find("," + FieldText(directory.sites[order[i] - 1], sitedb::Field::kBbsName) + ","),
              std::string::npos)
        << line;
  }
}

TEST(CsvExportTest, ATelnetColumnOnlyForADatabaseThatCarriesAddresses) {
  const auto sites = test_support::SampleSites();
  const std::string kHeader =
      "State/Country,City,Hub ID,Node ID,Site Number,BBS Name,Phone Number,Sysop's Name,SysOp Last Name";
  // The rows in BBS Name order, as a report's CSV has them.
  const std::vector<std::string> rows = Lines(CsvExport(test_support::ExportDirectory(sites)));
  ASSERT_EQ(rows.size(), 9u);
  ASSERT_EQ(rows[0], kHeader);
  // Pins both ends of the order, because the address columns below are written out by hand in that
  // order.
  ASSERT_TRUE(rows[1].find("Border Town") != std::string::npos && rows[8].find("The Big D") != std::string::npos);
  struct Case {
    const char* name;
    std::vector<std::optional<sitedb::TelnetAddress>> telnet;
    std::vector<std::string> column;  // in BBS Name order
  } cases[] = {
      {"built from nodelists", test_support::SampleTelnet(),
       {"[2001:db8::7]:23", "daylight.example.net:65535", "", "10.1.2.3:2323", "", "", "", "bigd.example.org:23"}},
      {"from nodelists, no site with one", std::vector<std::optional<sitedb::TelnetAddress>>(sites.size()),
       {"", "", "", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> lines = Lines(CsvExport(test_support::ExportDirectory(sites, 0, c.telnet)));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], kHeader + ",Telnet,Probe,Probe Tried,Last Answered,Probe Misses,Banner");
    // Five empty probe cells follow the address, each led by its comma. A site without an address
    // therefore ends in six commas.
    for (std::size_t r = 1; r < lines.size(); ++r) EXPECT_EQ(lines[r], rows[r] + "," + c.column[r - 1] + ",,,,,");
  }
}

TEST(CsvExportTest, ProbeResultsBesideTheAddress) {
  exporter::Directory directory =
      test_support::ExportDirectory(test_support::SampleSites(), 0, test_support::SampleTelnet());
  const sitedb::TelnetAddress bigd = test_support::Telnet("bigd.example.org");
  const sitedb::ProbeResult answered = sitedb::NextProbeResult(nullptr, "NODE-7", bigd, sitedb::ProbeOutcome::kAnswered,
                                                               1798977600, "Big D, \"the\" BBS");
  // Built on the earlier result: a day later the miss count is 1, while the time of the last
  // answer and the banner are carried over.
  directory.probes[0] = sitedb::NextProbeResult(&answered, "NODE-7", bigd, sitedb::ProbeOutcome::kNoAnswer,
                                                1799064000, "");
  directory.probes[2] = sitedb::NextProbeResult(nullptr, "DH-3", test_support::Telnet("10.1.2.3", 2323),
                                                sitedb::ProbeOutcome::kRefused, 1798977600, "");
  directory.probes_listed = true;
  const std::vector<std::string> lines = Lines(CsvExport(directory));
  // In BBS Name order: Panhandle Link (record 3) fourth, The Big D BBS (record 1) last.
  EXPECT_TRUE(lines[4].ends_with(",10.1.2.3:2323,refused,2027-01-03T12:00:00Z,,1,")) << lines[4];
  EXPECT_TRUE(lines[8].ends_with(
      ",bigd.example.org:23,no answer,2027-01-04T12:00:00Z,2027-01-03T12:00:00Z,1,\"Big D, \"\"the\"\" BBS\""))
      << lines[8];
}

TEST(CsvExportTest, HostileFieldsStayInTheirCells) {
  const std::string csv = CsvExport(test_support::ExportDirectory(test_support::HostileSites()));
  const std::vector<std::string> lines = Lines(csv);
  ASSERT_EQ(lines.size(), 5u);
  // In BBS Name order, bytes compared with a to z folded: '"' 0x22, '<' 0x3C, 'C', 'P'.
  EXPECT_EQ(lines[1], "WA,\"Dal, las\",\"H\"\"2\",N-2,    2,\"\"\"Quoted\"\" Board, Inc.\",'single',Line♪End◙Here,Here");
  EXPECT_EQ(lines[2],
            "TX,<script>alert(1,HUB1,N-1,    1,<script>alert(1)</script>,& 555 &amp;,"
            "\"\"\"onmouseover=alert(1)\",Co");
  EXPECT_EQ(lines[3], "üÜ,Zürich,╔═╗,N-3,    3,Café ßar ←[2J•,+44 20 555,ÄÖÜ Ñ,Ñ");
  EXPECT_EQ(lines[4], "OR,Salem,HUB4,N-4,    ?,plain board,555-0104,Di Moss,Moss");
  // No control character but the line ends.
  for (char c : csv) {
    // Where char is signed, the bytes of UTF-8 letters are negative and would count as below 0x20
    // without this cast.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c != '\r' && c != '\n') {
      EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << static_cast<int>(byte);
    }
  }
}

}  // namespace
}  // namespace exporter
