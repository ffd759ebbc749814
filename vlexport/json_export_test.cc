// The JSON file: read back by a JSON parser, it is the database field for field.
#include "vlexport/json_export.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "testing/export_directory.h"

namespace exporter {
namespace {

using nlohmann::ordered_json;

TEST(JsonExportTest, ReadBackItIsTheDatabaseFieldForField) {
  // In POSIX zone notation the sign is reversed: CET-1 is one hour east of UTC with no summer
  // time. That fixes the +01:00 expected in "built" below, whatever zone the machine runs in.
  test_support::ScopedTimeZone zone("CET-1");
  for (const auto& sites : {test_support::SampleSites(), test_support::HostileSites()}) {
    const Directory directory = test_support::ExportDirectory(sites);
    const std::string text = JsonExport(directory, "Vesk \"Net\" \\ ✓");
    EXPECT_TRUE(text.ends_with("}\n"));
    // Parsing into ordered_json keeps the members in file order. Plain nlohmann::json sorts them
    // by key, and the order checks below would then say nothing about the file.
    const ordered_json json = ordered_json::parse(text);
    std::vector<std::string> members;
    for (const auto& [key, value] : json.items()) members.push_back(key);
    EXPECT_EQ(members, (std::vector<std::string>{"title", "built", "site_count", "sites", "changes"}));
    // A database without a change list changed nothing anyone knows of.
    EXPECT_TRUE(json["changes"].is_null());
    EXPECT_EQ(json["title"], "Vesk \"Net\" \\ ✓");
    EXPECT_EQ(json["built"], "2026-12-20T05:00:00+01:00");
    EXPECT_EQ(json["site_count"], sites.size());
    // ASSERT, not EXPECT, since the loop indexes this const array, where an index past the end is
    // undefined behaviour.
    ASSERT_EQ(json["sites"].size(), sites.size());
    // In record order, each with the nine fields and the site number's value.
    for (std::size_t i = 0; i < sites.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i + 1));
      const ordered_json& site = json["sites"][i];
      const sitedb::SiteRecord& record = directory.sites[i];
      std::vector<std::string> keys;
      for (const auto& [key, value] : site.items()) keys.push_back(key);
      EXPECT_EQ(keys, (std::vector<std::string>{"state_country", "city", "hub_id", "node_id", "site_number",
                                                "site_number_value", "bbs_name", "phone_number", "sysop_name",
                                                "sysop_last_name", "telnet", "probe"}));
      // A database built from a report knows no addresses, and so no probes.
      EXPECT_TRUE(site["telnet"].is_null());
      EXPECT_TRUE(site["probe"].is_null());
      // The writer walks the same kFieldNames table, so a wrong member name there would pass here;
      // the literal list of keys above is what pins the names.
      for (const FieldName& name : kFieldNames) {
        EXPECT_EQ(site[std::string(name.member)], FieldText(record, name.field)) << name.member;
      }
      std::optional<long> value = SiteNumberValue(record);
      if (value) {
        EXPECT_EQ(site["site_number_value"], *value);
      } else {
        EXPECT_TRUE(site["site_number_value"].is_null());
      }
    }
    // UTF-8 as it is, never a \u escape, and no control character but the line ends.
    EXPECT_EQ(text.find("\\u"), std::string::npos);
    for (char c : text) {
      // Where char is signed, the bytes of multi-byte UTF-8 characters are negative and would
      // count as below 0x20 without this cast.
      const unsigned char byte = static_cast<unsigned char>(c);
      if (c != '\n') {
        EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << static_cast<int>(byte);
      }
    }
  }
}

TEST(JsonExportTest, TelnetAddressesAsHostAndPortOrNull) {
  const Directory directory =
      test_support::ExportDirectory(test_support::SampleSites(), 1797739200, test_support::SampleTelnet());
  const ordered_json json = ordered_json::parse(JsonExport(directory, "T"));
  // A braced list of pairs that each start with a string becomes a JSON object, and nullptr
  // becomes null. A site without an address therefore has the member "telnet" with a null value;
  // the member is not left out.
  const ordered_json expected[] = {
      {{"host", "bigd.example.org"}, {"port", 23}},
      nullptr,
      {{"host", "10.1.2.3"}, {"port", 2323}},
      nullptr,
      // The host as the address is, without the brackets of its text form.
      {{"host", "2001:db8::7"}, {"port", 23}},
      nullptr,
      {{"host", "daylight.example.net"}, {"port", 65535}},
      nullptr,
  };
  ASSERT_EQ(json["sites"].size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("record " + std::to_string(i + 1));
    EXPECT_EQ(json["sites"][i]["telnet"], expected[i]);
    // Host before port, as the schema lists them.
    if (!expected[i].is_null()) {
      EXPECT_EQ(json["sites"][i]["telnet"].begin().key(), "host");
    }
  }
}

TEST(JsonExportTest, TheChangesOfAListBuildNameNodeIdsAndAddressesThatChanged) {
  // A list build's Site Numbers repeat from net to net: its entries carry the Node ID
  // too, and a site whose address alone changed has the old one. A report build's
  // entries are as they always were.
  const auto telnet = test_support::SampleTelnet();
  for (const bool list_build : {true, false}) {
    SCOPED_TRACE(list_build ? "a list build" : "a report build");
    // SiteReference writes node_id only when telnet_listed is set, so the two ways of building the
    // directory lead to different entries from the same sites.
    Directory directory = list_build
                              ? test_support::ExportDirectory(test_support::SampleSites(), 1797739200, telnet)
                              : test_support::ExportDirectory(test_support::SampleSites());
    sitedb::ChangeList list;
    list.built = {2026, 12, 20, 4, 30, 0};
    list.earlier_database = true;
    list.previous_site_count = 8;
    list.site_count = 8;
    // Record numbers count from 1 and the written index from 0, so record 8 comes out as index 7.
    list.added = {8};
    // A copy of record 3 with one field altered: SiteObject leaves out the fields whose bytes are
    // equal, so "old" holds bbs_name alone.
    sitedb::SiteRecord old_third = directory.sites[2];
    old_third.Set(sitedb::Field::kBbsName, "The Old Name");
    list.changed = {{3, old_third}};
    if (list_build) {
      // Put in front so that the list runs 1, 3, 5; Changes writes entries in list order and does
      // not sort. The old record equals the present one, so only the address flag puts anything
      // into "old".
      list.changed.insert(list.changed.begin(),
                          {1, directory.sites[0], true, test_support::Telnet("bigd.example.org", 2323)});
      // An address flagged as changed with no old value means the site had none before: "old" then
      // has telnet as null, which differs from having no telnet member at all.
      list.changed.push_back({5, directory.sites[4], true, std::nullopt});
    }
    list.removed = {directory.sites[7]};
    directory.changes = list;
    // The subscript refers into a temporary document, so the value is copied here; a reference
    // would dangle after this statement.
    const ordered_json changes = ordered_json::parse(JsonExport(directory, "T"))["changes"];

    // Takes the entry by value and appends node_id last, where SiteReference also puts it.
    auto named = [&](ordered_json entry, const char* node_id) {
      if (list_build) entry["node_id"] = node_id;
      return entry;
    };
    // array() makes the outer list an array for certain, as a braced list with a single element
    // can be read as that element itself.
    ordered_json added = ordered_json::array(
        {named({{"index", 7}, {"site_number", "    ?"}, {"site_number_value", nullptr}}, "ASH-1")});
    EXPECT_EQ(changes["added"], added);
    ordered_json renamed = named({{"index", 2}, {"site_number", "   12"}, {"site_number_value", 12}}, "DH-3");
    renamed["old"] = {{"bbs_name", "The Old Name"}};
    ordered_json changed = ordered_json::array({renamed});
    if (list_build) {
      ordered_json moved = named({{"index", 0}, {"site_number", "  500"}, {"site_number_value", 500}}, "NODE-7");
      moved["old"] = {{"telnet", {{"host", "bigd.example.org"}, {"port", 2323}}}};
      ordered_json found = named({{"index", 4}, {"site_number", "    ?"}, {"site_number_value", nullptr}}, "ELP-9");
      found["old"] = {{"telnet", nullptr}};
      changed = ordered_json::array({moved, renamed, found});
    }
    EXPECT_EQ(changes["changed"], changed);
    // A removed site is its whole record, Node ID and all, either way.
    EXPECT_EQ(changes["removed"][0]["node_id"], "ASH-1");
  }
}

TEST(JsonExportTest, ProbeResultsAsTheSchemaHasThemOrNull) {
  Directory directory =
      test_support::ExportDirectory(test_support::SampleSites(), 1797739200, test_support::SampleTelnet());
  const sitedb::TelnetAddress bigd = test_support::Telnet("bigd.example.org");
  const sitedb::ProbeResult answered = sitedb::NextProbeResult(nullptr, "NODE-7", bigd, sitedb::ProbeOutcome::kAnswered,
                                                               1798977600, "Big D <b>BBS</b> \"v2\"");
  // Built on the answered result a day earlier: the failure moves "tried" forward and counts one
  // miss, while the last answer's time and banner are carried over.
  directory.probes[0] = sitedb::NextProbeResult(&answered, "NODE-7", bigd, sitedb::ProbeOutcome::kNoSuchName,
                                                1799064000, "");
  // With no earlier result there is no answer to carry over, so "answered" is null, and the empty
  // banner is written as null too.
  directory.probes[2] = sitedb::NextProbeResult(nullptr, "DH-3", test_support::Telnet("10.1.2.3", 2323),
                                                sitedb::ProbeOutcome::kNotAllowed, 1798977600, "");
  directory.probes_listed = true;
  const ordered_json json = ordered_json::parse(JsonExport(directory, "T"));
  // In the raw string the backslashes reach the JSON parser, which turns \" back into a quote.
  // Probe times are in UTC, so this test sets no time zone.
  EXPECT_EQ(json["sites"][0]["probe"], ordered_json::parse(R"({"outcome": "no such name", "tried": "2027-01-04T12:00:00Z",
      "answered": "2027-01-03T12:00:00Z", "misses": 1, "banner": "Big D <b>BBS</b> \"v2\""})"));
  EXPECT_EQ(json["sites"][2]["probe"], ordered_json::parse(R"({"outcome": "not allowed", "tried": "2027-01-03T12:00:00Z",
      "answered": null, "misses": 1, "banner": null})"));
  EXPECT_TRUE(json["sites"][1]["probe"].is_null());
  EXPECT_EQ(json["sites"][0]["probe"].begin().key(), "outcome");
}

TEST(JsonExportTest, HostileTextIsData) {
  const Directory directory = test_support::ExportDirectory(test_support::HostileSites());
  const ordered_json json = ordered_json::parse(JsonExport(directory, "T"));
  EXPECT_EQ(json["sites"][0]["bbs_name"], "<script>alert(1)</script>");
  EXPECT_EQ(json["sites"][0]["sysop_name"], "\"onmouseover=alert(1)");
  // The text &amp; stays as it is: the writer neither decodes HTML entities nor adds any.
  EXPECT_EQ(json["sites"][0]["phone_number"], "& 555 &amp;");
  // In code page 437 these two signs are the pictures of bytes 0x0D and 0x0A, so a line break
  // inside a field arrives as visible characters.
  EXPECT_EQ(json["sites"][1]["sysop_name"], "Line♪End◙Here");
  EXPECT_EQ(json["sites"][2]["bbs_name"], "Café ßar ←[2J•");
  EXPECT_EQ(json["sites"][2]["site_number_value"], 3);
  EXPECT_TRUE(json["sites"][3]["site_number_value"].is_null());
  EXPECT_EQ(json["sites"][3]["site_number"], "    ?");
}

TEST(JsonExportTest, EveryByteValueIsValidUtf8Text) {
  // All 256 byte values across the fields of two records, read back as they were shown.
  std::string bytes;
  // The counter is an int because an unsigned char could never reach 256 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  // Two records take 264 bytes, so eight '!' follow the 256 values. The second record starts at
  // byte 132 and its last field ends in that padding.
  bytes.resize(2 * sitedb::kRecordSize, '!');
  Directory directory = test_support::ExportDirectory({});
  // Replacing the sites alone is enough, since JsonExport checks each index against the sizes of
  // telnet and probes before reading them.
  directory.sites = {sitedb::SiteRecord::FromBytes(bytes), sitedb::SiteRecord::FromBytes(bytes.substr(132))};
  const ordered_json json = ordered_json::parse(JsonExport(directory, "T"));
  for (std::size_t i = 0; i < 2; ++i) {
    for (const FieldName& name : kFieldNames) {
      EXPECT_EQ(json["sites"][i][std::string(name.member)], FieldText(directory.sites[i], name.field)) << name.member;
    }
  }
  // The first field holds bytes 0 to 4; byte 0 is shown as a blank.
  EXPECT_EQ(json["sites"][0]["state_country"], " ☺☻♥♦");
  EXPECT_EQ(json["sites"][1]["sysop_last_name"], "∙·√ⁿ²■\u00A0!!!!!!!!");
}

TEST(JsonExportTest, AnEmptyDatabase) {
  const ordered_json json = ordered_json::parse(JsonExport(test_support::ExportDirectory({}), "T"));
  EXPECT_EQ(json["site_count"], 0);
  // The writer starts from Json::array(), so no sites gives [] and not the null of a
  // default-constructed value.
  EXPECT_TRUE(json["sites"].is_array());
  EXPECT_TRUE(json["sites"].empty());
}

}  // namespace
}  // namespace exporter
