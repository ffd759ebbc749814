// The nodelist reader: the file as networks hatch it, its CRC, each kind of entry against
// the record it gives, the telnet flags, the warnings, and the selection.
#include "builder/nodelist_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "testing/nodelist_maker.h"
#include "testing/scratch_dir.h"

namespace builder {
namespace {

using sitedb::Field;

/// A list as a network hatches it: a first line carrying the CRC of the lines after it,
/// CR LF line ends, a final end-of-file byte.
std::string MakeList(const std::vector<std::string>& lines) {
  std::string body;
  for (const std::string& line : lines) body += line + "\r\n";
  return test_support::NodelistFirstLine(198, body) + "\r\n" + body + "\x1a";
}

using Files = std::vector<std::pair<std::string, std::string>>;

/// An archive holding these files, made with libarchive's writer (another library than the
/// reader's): of `format` ("zip", "7zip", "ustar", "raw"), through `filter` ("gzip") if
/// given, with libarchive's `options` ("zip:compression=store"); a name ending in '/' is a
/// directory. With `sizes_after`, a zip gives each file's sizes after its data, as a zip
/// written to a pipe does.
std::string Packed(const char* format, const Files& files, const char* options = nullptr,
                   const char* filter = nullptr, bool sizes_after = false) {
  // The archive is written into this fixed 1 MB buffer, so what a test packs must fit in it
  // packed. The largest, 64 MB of one repeated character, deflates about a thousandfold, to some
  // 65 KB.
  std::string packed(1 << 20, '\0');
  // libarchive keeps the address of this variable and updates it as it writes, so it has to live
  // until the archive is closed.
  std::size_t used = 0;
  archive* a = archive_write_new();
  // The checks in this helper are EXPECT, not ASSERT: a failing ASSERT returns without a value,
  // which does not compile in a function that returns a string.
  EXPECT_EQ(archive_write_set_format_by_name(a, format), ARCHIVE_OK);
  if (filter != nullptr) {
    EXPECT_EQ(archive_write_add_filter_by_name(a, filter), ARCHIVE_OK);
  }
  // Options come after the format and the filter, because libarchive hands them to the modules
  // already set up; "zip:compression=store" would find no zip writer before that.
  if (options != nullptr) {
    EXPECT_EQ(archive_write_set_options(a, options), ARCHIVE_OK) << archive_error_string(a);
  }
  // Set for every archive, but it matters only where the options ask for encryption.
  archive_write_set_passphrase(a, "sysop");  // for an encrypted zip
  EXPECT_EQ(archive_write_open_memory(a, packed.data(), packed.size(), &used), ARCHIVE_OK);
  for (const auto& [name, bytes] : files) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    const bool directory = name.ends_with('/');
    archive_entry_set_filetype(entry, directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, directory ? 0755 : 0644);
    // Without a size on the entry the zip writer cannot put one in the local header, and so writes
    // the sizes behind the data.
    if (!sizes_after) archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
    if (!directory) {
      // The call returns the number of bytes taken, so a short write fails the test here and not
      // later as a puzzling reader result.
      EXPECT_EQ(archive_write_data(a, bytes.data(), bytes.size()), static_cast<la_ssize_t>(bytes.size()));
    }
    archive_entry_free(entry);
  }
  // Closing writes the end of the archive, for a zip its central directory. Only after this does
  // `used` hold the whole length, so the cut to size below has to wait for it.
  EXPECT_EQ(archive_write_close(a), ARCHIVE_OK);
  archive_write_free(a);
  packed.resize(used);
  return packed;
}

// The usual case of the tests below: a zip with libarchive's default packing and the sizes in the
// local headers.
std::string Zip(const Files& files) { return Packed("zip", files); }

// Two readable entries with different addresses, 6:6/0 and 6:6/1, so a test that reads this list
// expects two sites and no warning.
const std::vector<std::string> kSmallList = {
    "Zone,6,ASIA,CHINA,Wu_Hy,-Unpublished-,300,CM,INA:zone6.example.org,ITN",
    ",1,Zone_Desk,Beijing,Li_Na,86-10-6838-2962,300,CM",
};

// ---------------------------------------------------------------------------------------

TEST(DistributedFileTest, PlainOrPackedToldApartByTheirBytes) {
  // The samples are built first: good archives, then copies with single bytes changed, so that
  // each refused case differs from a readable one in one respect.
  const std::string list = MakeList(kSmallList);
  const std::string readme = "This archive holds this week's list.\r\n";
  // One byte past the limit, so the refusal is tested at its edge.
  std::string bomb(kMaxDistributedBytes + 1, '0');
  const std::string zipped_bomb = Zip({{"NODELIST.198", bomb}});
  bomb = {};
  const std::string zipped = Zip({{"NODELIST.198", list}});
  // Zip numbers are little-endian. The casts to unsigned char keep a byte of 0x80 or more from
  // turning negative and spoiling the sum: bytes 0x0C 0x01 give 268.
  auto u16 = [](const std::string& zip, std::size_t at) {
    return static_cast<unsigned char>(zip[at]) | static_cast<unsigned char>(zip[at + 1]) << 8;
  };
  auto set_u16 = [](std::string* zip, std::size_t at, unsigned value) {
    (*zip)[at] = static_cast<char>(value & 0xFF);
    (*zip)[at + 1] = static_cast<char>(value >> 8);
  };
  // A byte of the packed data changed: it sits after the 30-byte local header, the name
  // and the extra field, whose lengths the header gives at offsets 26 and 28.
  std::string damaged = zipped;
  // The fourth byte of the packed data. XOR with a value other than zero is sure to change it,
  // whatever it was, while the headers and the central directory stay whole.
  damaged[30 + u16(zipped, 26) + u16(zipped, 28) + 3] ^= 0x55;
  // The entry of one file in the central directory, which starts "PK\1\2", and its local
  // header at the start, changed alike: its packing method (offsets 10 and 8), and the
  // size it unpacks to (offsets 24 and 22: a bomb that lies about its size).
  const std::string stored = Packed("zip", {{"NODELIST.198", list}}, "zip:compression=store");
  // Found by its signature, as its offset depends on the length of the packed data before it.
  const std::size_t entry = stored.find("PK\x01\x02");
  // The data stays stored as it was and only the method number says 14, so the refusal has to come
  // from the headers. Both headers are changed alike, which keeps a mismatch between them from
  // being the cause.
  std::string lzma = stored;
  set_u16(&lzma, entry + 10, 14);
  set_u16(&lzma, 8, 14);
  std::string lying = zipped;
  const std::size_t lying_entry = lying.find("PK\x01\x02");
  // The size has 32 bits, so it is set as two halves: 40 in the low one and 0 in the high one. The
  // list is longer than 40 bytes, and the CRC-32 left in the headers is still that of the whole
  // list.
  set_u16(&lying, lying_entry + 24, 40);
  set_u16(&lying, lying_entry + 26, 0);
  set_u16(&lying, 22, 40);
  set_u16(&lying, 24, 0);

  // One input with its outcome. The field text_or_error is compared whole when the file is read,
  // but only as the start of the message when it is refused.
  struct Case {
    const char* name;
    std::string bytes;
    DistributedFile::Result result;
    std::string text_or_error;  // the text read, or a part of the message
  };
  // The messages of refused cases may stop early, such as "a damaged archive (", where the rest is
  // a detail the test does not fix. The literals of the last kinds become strings that end at
  // their first NUL, so the RAR sample is seven bytes long. A lone 0x1A is still plain text, while
  // 0x1A with 0x08 after it is taken for ARC.
  const Case cases[] = {
      {"plain", list, DistributedFile::Result::kRead, list},
      {"plain, LF only", "a\nb\n", DistributedFile::Result::kRead, "a\nb\n"},
      {"empty", "", DistributedFile::Result::kRead, ""},
      {"a zip of one file", zipped, DistributedFile::Result::kRead, list},
      {"a zip of a list and a readme", Zip({{"README.TXT", readme}, {"NODELIST.198", list}}),
       DistributedFile::Result::kRead, list},
      {"a zip of two lists", Zip({{"NODELIST.191", list}, {"NODELIST.198", list}}), DistributedFile::Result::kRefused,
       "NODELIST.Z98: an archive holding 2 files, and 2 of them look like nodelists (NODELIST.191, NODELIST.198)"},
      {"a zip of no list", Zip({{"README.TXT", readme}, {"FILES.BBS", readme}}), DistributedFile::Result::kRefused,
       "NODELIST.Z98: an archive holding 2 files, none of them a nodelist"},
      {"a zip holding nothing", Zip({}), DistributedFile::Result::kRefused, "NODELIST.Z98: an archive holding no file"},
      {"a truncated zip", zipped.substr(0, zipped.size() / 2), DistributedFile::Result::kRefused,
       "NODELIST.Z98: a damaged archive ("},
      {"a damaged zip", damaged, DistributedFile::Result::kRefused, "NODELIST.Z98: a damaged archive ("},
      {"a zip bomb", zipped_bomb, DistributedFile::Result::kRefused,
       "NODELIST.Z98: an archive that unpacks to more than 64 MB"},
      {"a zip whose entry gives less than it unpacks to", lying, DistributedFile::Result::kRefused,
       "NODELIST.Z98: a damaged archive (NODELIST.198: its CRC-32 does not match)"},
      {"a zip of a stored file", stored, DistributedFile::Result::kRead, list},
      {"a zip written as a stream, sizes after the data",
       Packed("zip", {{"NODELIST.198", list}}, nullptr, nullptr, true), DistributedFile::Result::kRead, list},
      {"a zip of a directory and the list in it", Zip({{"NODES/", ""}, {"NODES/NODELIST.198", list}}),
       DistributedFile::Result::kRead, list},
      {"a zip behind other bytes", "#!/bin/sh\n" + zipped, DistributedFile::Result::kRead, list},
      {"an encrypted zip", Packed("zip", {{"NODELIST.198", list}}, "zip:encryption=zipcrypt"),
       DistributedFile::Result::kRefused, "NODELIST.Z98: an archive whose file NODELIST.198 is encrypted"},
      {"a zip packed by a method not unpacked", lzma, DistributedFile::Result::kRefused,
       "NODELIST.Z98: an archive whose file NODELIST.198 is packed by a method vlcreate does not unpack (zip "
       "method 14; it unpacks stored and deflated files)"},
      {"a zip cut after its first bytes", zipped.substr(0, 4), DistributedFile::Result::kRefused,
       "NODELIST.Z98: a damaged archive (no central directory of its files: cut off, or not a whole zip)"},
      {"a 7z archive", Packed("7zip", {{"NODELIST.198", list}}), DistributedFile::Result::kRefused,
       "NODELIST.Z98: a 7z archive, which vlcreate does not unpack (it unpacks zip archives): unpack it first"},
      {"a tar archive", Packed("ustar", {{"NODELIST.198", list}}), DistributedFile::Result::kRefused,
       "NODELIST.Z98: a tar archive, which"},
      {"a gzip file", Packed("raw", {{"NODELIST.198", list}}, nullptr, "gzip"), DistributedFile::Result::kRefused,
       "NODELIST.Z98: a gzip file, which"},
      // The first bytes of the kinds libarchive does not write.
      {"an ARC archive", "\x1a\x08NODELIST.198\0", DistributedFile::Result::kRefused, "NODELIST.Z98: an ARC archive, which"},
      {"an ARJ archive", "\x60\xea\x26\x00", DistributedFile::Result::kRefused, "NODELIST.Z98: an ARJ archive, which"},
      {"an LHA archive", "\x25\x8a-lh5-", DistributedFile::Result::kRefused, "NODELIST.Z98: an LHA archive, which"},
      {"a RAR archive", "Rar!\x1a\x07\x01\x00", DistributedFile::Result::kRefused, "NODELIST.Z98: a RAR archive, which"},
      {"plain, only its end-of-file byte", "\x1a", DistributedFile::Result::kRead, "\x1a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same name goes in for every case, the plain lists too, which shows that the name serves
    // the messages and does not decide how the bytes are read.
    DistributedFile file = UnpackDistributedFile(c.bytes, "NODELIST.Z98");
    EXPECT_EQ(file.result, c.result) << file.error;
    if (c.result == DistributedFile::Result::kRead) {
      EXPECT_EQ(file.text, c.text_or_error);
    } else {
      // Compares just as many characters as the case gives; the full message is printed when they
      // differ.
      EXPECT_EQ(file.error.substr(0, c.text_or_error.size()), c.text_or_error) << file.error;
    }
  }
  // The name a list had in its zip, which names the list a zipped diff gives; none for a
  // plain file.
  EXPECT_EQ(UnpackDistributedFile(zipped, "NODELIST.Z98").member, "NODELIST.198");
  // The directory is taken off the name: NODES/NODEDIFF.205 gives NODEDIFF.205. The single file is
  // accepted although it is not called NODELIST.
  EXPECT_EQ(UnpackDistributedFile(Zip({{"NODES/", ""}, {"NODES/NODEDIFF.205", list}}), "NODEDIFF.Z05").member,
            "NODEDIFF.205");
  EXPECT_EQ(UnpackDistributedFile(list, "NODELIST.198").member, "");
}

// Takes the path from the file system to the text: the good case, the two kinds of failure the
// system reports, and a file refused for its size.
TEST(DistributedFileTest, ReadsTheFileAndNamesWhatFails) {
  test_support::ScratchDir dir;
  const std::string list = MakeList(kSmallList);
  // The path to open and the name for messages are separate arguments, so a caller can name a file
  // as the user knows it.
  DistributedFile zipped = ReadDistributedFile(dir.WriteFile("NODELIST.Z98", Zip({{"NODELIST.198", list}})), "X");
  EXPECT_EQ(zipped.result, DistributedFile::Result::kRead);
  EXPECT_EQ(zipped.text, list);

  // A failure of the system has a result of its own and hands on the errno value, apart from
  // kRefused, which means the content was not accepted.
  DistributedFile missing = ReadDistributedFile(dir.PathOf("NODELIST.199"), "NODELIST.199");
  EXPECT_EQ(missing.result, DistributedFile::Result::kSystem);
  EXPECT_EQ(missing.system_error, ENOENT);

  // A directory can be opened for reading on Linux and fails only when it is read, so this covers
  // an error that comes after a successful open.
  DistributedFile directory = ReadDistributedFile(dir.path(), "DIR");
  EXPECT_EQ(directory.result, DistributedFile::Result::kSystem);
  EXPECT_EQ(directory.system_error, EISDIR);

  // One byte past the limit and not packed: the size of the file itself is refused here, with
  // another message than for an archive that unpacks to too much.
  DistributedFile huge =
      ReadDistributedFile(dir.WriteFile("HUGE", std::string(kMaxDistributedBytes + 1, ';')), "NODELIST.HUG");
  EXPECT_EQ(huge.result, DistributedFile::Result::kRefused);
  EXPECT_EQ(huge.error, "NODELIST.HUG: larger than 64 MB, more than any nodelist");
}

// ---------------------------------------------------------------------------------------

TEST(NodelistReaderTest, TheCrcOnTheFirstLine) {
  // The variants below are made from one good list, and each keeps the CRC of the original first
  // line unless it replaces that line.
  const std::string list = MakeList(kSmallList);
  // Where the second line starts, behind the first CR LF; the first line is outside its own CRC.
  const std::size_t body = list.find("\r\n") + 2;
  std::string changed = list;
  // One letter changes from "B" to "b". The length and the fields stay as they were, so the entry
  // would still parse and only the CRC tells the difference.
  changed[list.find("Beijing")] = 'b';
  std::string cut = list;
  // Takes out the whole entry with its CR LF: the length is the position after the line end less
  // the position of the line's start. What is left is a well-formed list of one entry.
  cut.erase(list.find(",1,Zone_Desk"), list.find("\r\n", list.find(",1,Zone_Desk")) + 2 - list.find(",1,Zone_Desk"));
  // Every CR is dropped, as a transfer in text mode may do, while the CRC on the first line is
  // still the one made over CR LF.
  std::string lf_only;
  for (char c : list) {
    if (c != '\r') lf_only += c;
  }
  // The five digits stand right before the first CR LF. If the body starts at 60, CR and LF are at
  // 58 and 59 and the digits at 53 to 57, so the cut starts at 60 - 7.
  const std::string listed = list.substr(body - 7, 5);
  // This first line ends in a number too, the day 198, which must not be taken for a CRC.
  const std::string unchecked = ";A Testnet Nodelist for Friday -- Day number 198\r\n" + list.substr(body);

  // A text with the expected result, the start of the error, and whether the list is expected in
  // the tally of those read without a check.
  struct Case {
    const char* name;
    std::string text;
    NodelistReader::Result result;
    std::string error;  // "" when read; "CRC" checks only the start
    bool unchecked;
  };
  // A list without a CRC is read and noted, not refused; LF line ends are then no obstacle either,
  // since there is no value for them to spoil.
  const Case cases[] = {
      {"the right value", list, NodelistReader::Result::kRead, "", false},
      {"no end-of-file byte", list.substr(0, list.size() - 1), NodelistReader::Result::kRead, "", false},
      {"what follows the end-of-file byte is no part of it", list + "junk", NodelistReader::Result::kRead, "", false},
      {"one byte changed", changed, NodelistReader::Result::kRefused,
       "NODELIST.198: CRC " + listed + " on its first line, but the list's is ", false},
      {"one line cut", cut, NodelistReader::Result::kRefused,
       "NODELIST.198: CRC " + listed + " on its first line, but the list's is ", false},
      {"no CRC: taken unchecked", unchecked, NodelistReader::Result::kRead, "", true},
      {"no first line of its own: the entry's last number is no CRC",
       "Zone,6,ASIA,CHINA,Wu_Hy,-Unpublished-,300,CM,INA:zone6.example.org,ITN:2323\r\n" + list.substr(list.find(",1,Zone_Desk")),
       NodelistReader::Result::kRead, "", true},
      {"no CRC, LF line ends", ";A Testnet Nodelist\n" + lf_only.substr(lf_only.find('\n') + 1),
       NodelistReader::Result::kRead, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new reader for each case, because sites and tallies add up over the lists one reader
    // reads.
    NodelistReader reader;
    std::string error;
    EXPECT_EQ(reader.Read("NODELIST.198", c.text, &error), c.result) << error;
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    if (c.result == NodelistReader::Result::kRead) {
      EXPECT_EQ(reader.sites().size(), 2u);
      // Lists read without a check are noted by the name given to Read, so a caller can say which
      // ones they were.
      EXPECT_EQ(reader.tally().unchecked, c.unchecked ? std::vector<std::string>{"NODELIST.198"} : std::vector<std::string>{});
    } else {
      // A CRC that does not match refuses the list as a whole: the entries that could be parsed
      // are not kept.
      EXPECT_TRUE(reader.sites().empty());
      // The hint about line ends belongs to the one cause it fits. A changed byte or a lost line
      // in a CR LF list must not be explained by it.
      EXPECT_EQ(error.find("line ends"), std::string::npos);
    }
  }

  // Both values in five digits, and the cause when it is the line ends.
  NodelistReader reader;
  std::string error;
  // The LF-only list, whose full message is checked below, including the hint.
  ASSERT_EQ(reader.Read("NODELIST.198", lf_only, &error), NodelistReader::Result::kRefused);
  char actual[8];
  // The CRC over the lines as they arrived, with LF ends. The 2 leaves out the first line's LF and
  // the end-of-file byte: with 100 bytes and the LF at 50, the body starts at 51 and is 48 long,
  // up to the byte before the last. "%05u" keeps leading zeros, as 42 would be 00042.
  std::snprintf(actual, sizeof actual, "%05u", NodelistCrc(lf_only.substr(lf_only.find('\n') + 1, lf_only.size() - lf_only.find('\n') - 2)));
  EXPECT_EQ(error, "NODELIST.198: CRC " + listed + " on its first line, but the list's is " + actual +
                       ": its line ends were changed from CR LF to LF on the way (with CR LF put back it matches)");
}

// ---------------------------------------------------------------------------------------

struct Record {
  // The fields of a site as plain strings, so that an expected site can be written as one braced
  // list in this order.
  std::string state, city, hub, node, site, bbs, phone, sysop, last;
};

// Copies the fields out in the order in which the reader took the sites. Padding is kept, so the
// tests see the spaces in front of a site number.
std::vector<Record> RecordsOf(const NodelistReader& reader) {
  std::vector<Record> records;
  for (const NodelistSite& site : reader.sites()) {
    const SiteFields& f = site.fields;
    records.push_back({std::string(f[Field::kStateCountry]), std::string(f[Field::kCity]), std::string(f[Field::kHubId]),
                       std::string(f[Field::kNodeId]), std::string(f[Field::kSiteNumber]), std::string(f[Field::kBbsName]),
                       std::string(f[Field::kPhoneNumber]), std::string(f[Field::kSysopName]),
                       std::string(f[Field::kSysopLastName])});
  }
  return records;
}

// Reads every sample line in one list and compares the sites field by field. The order of the
// samples matters: Zone, Region, Host and Hub lines set the address, the hub and the fallback
// State/Country for the lines below them, so a line moved or put in can change the records that
// follow it.
TEST(NodelistReaderTest, EachEntryGivesItsRecord) {
  // Widths show in the records. "Creswell Derbyshire" becomes "Creswell Derbys" at 15 columns, and
  // the long board name ends at "In" because its 30th column is a space. A phone of up to 14
  // characters keeps its dashes, as 49-89-555-0100 does; 86-10-6838-2962 has 15 and loses them.
  struct Case {
    std::string line;
    // The other fields of an entry without a record are not looked at, so {} is enough for it.
    Record record;  // an empty Node ID: the line gives no record
  };
  // One list, read top to bottom: each line's record depends on the lines above it.
  const Case cases[] = {
      {"Zone,6,ASIA,CHINA,Wu_H.y,-Unpublished-,300,CM",
       {"CN", "", "6/0", "6:6/0", "    0", "ASIA", "-Unpublished-", "Wu H.y", "H.y"}},
      // The region numbered as its zone is the zone's coordinator again.
      {"Region,6,ASIA_Region,Asia,Wu_H.y,-Unpublished-,300,CM", {}},
      // The zone's own nodes: its State/Country when their location gives none.
      {",1,Zone_Desk,Beijing,Li_Na,86-10-6838-2962,300,CM",
       {"CN", "Beijing", "6/0", "6:6/1", "    1", "Zone Desk", "861068382962", "Li Na", "Na"}},
      {"Region,60,Region_Sixty,Kowloon_HK,Chan_Tai_Man,852-555-0100,300,CM",
       {"HK", "Kowloon", "60/0", "6:60/0", "    0", "Region Sixty", "852-555-0100", "Chan Tai Man", "Man"}},
      // A region's own node takes the region's State/Country.
      {",5,Region_Node,Sha_Tin,Ho_Ka_Yan,-Unpublished-,300,CM",
       {"HK", "Sha Tin", "60/0", "6:60/5", "    5", "Region Node", "-Unpublished-", "Ho Ka Yan", "Yan"}},
      {"Host,610,Net_610,Zheng_Zhou,Zhang_Wei,-Unpublished-,300,CM",
       {"HK", "Zheng Zhou", "610/0", "6:610/0", "    0", "Net 610", "-Unpublished-", "Zhang Wei", "Wei"}},
      {"Hub,100,Hub_Hundred,Ramsgate_UK,Kit_Wren,-Unpublished-,300,CM",
       {"UK", "Ramsgate", "610/100", "6:610/100", "  100", "Hub Hundred", "-Unpublished-", "Kit Wren", "Wren"}},
      // Under the hub: a three-word location, cut to the City's 15 columns; a name
      // longer than its 30.
      {",101,The_Longest_Bulletin_Board_In_The_Whole_Net,Creswell_Derbyshire_UK,Anne_van_der_Berg_(Nick),"
       "+44-1234-567890,300,CM",
       {"UK", "Creswell Derbys", "610/100", "6:610/101", "  101", "The Longest Bulletin Board In", "+441234567890",
        "Anne van der Berg (Nick)", "(Nick)"}},
      {"Pvt,102,Private_Board,Wellington_New_Zealand,Sam_Kiri,-Unpublished-,300,CM",
       {"NZ", "Wellington", "610/100", "6:610/102", "  102", "Private Board", "-Unpublished-", "Sam Kiri", "Kiri"}},
      {"Hold,103,Held_Board,S/C_Tenerife_Spain,Ana_Ruiz,-Unpublished-,300,CM",
       {"ES", "S/C Tenerife", "610/100", "6:610/103", "  103", "Held Board", "-Unpublished-", "Ana Ruiz", "Ruiz"}},
      {"Down,104,Gone_Board,Ramsgate_UK,Old_Timer,-Unpublished-,300,CM", {}},
      // CP437 bytes stay as they are.
      {",105,M\x81nchen_Box,M\x81nchen_Germany,J\x94rg_M\x81ller,49-89-555-0100,300,CM",
       {"DE", "M\x81nchen", "610/100", "6:610/105", "  105", "M\x81nchen Box", "49-89-555-0100", "J\x94rg M\x81ller",
        "M\x81ller"}},
      // A net without a hub; a phone that fits only without its dashes, one that does
      // not fit even so (cut, and warned).
      {"Host,620,Net_620,Pewaukee_WI,Lee_Roe,-Unpublished-,300,CM",
       {"WI", "Pewaukee", "620/0", "6:620/0", "    0", "Net 620", "-Unpublished-", "Lee Roe", "Roe"}},
      {",1,Plain_Node,Sweden,Sven,1-262-555-0142-9,300,CM",
       {"SE", "", "620/0", "6:620/1", "    1", "Plain Node", "126255501429", "Sven", "Sven"}},
      {",2,_Blank_Ends_,USA,_,1-262-555-0142-7777-8888,300,CM",
       {"USA", "", "620/0", "6:620/2", "    2", "Blank Ends", "12625550142777", "", ""}},
      // A location that gives nothing takes the region's, not the host's.
      {",3,Third,Somewhere,Pat,-Unpublished-,300",
       {"HK", "Somewhere", "620/0", "6:620/3", "    3", "Third", "-Unpublished-", "Pat", "Pat"}},
      // A new zone whose location gives none, and a region of its own.
      {"Zone,7,Zone_Seven,Nowhere,Zed,-Unpublished-,300,CM",
       {"", "Nowhere", "7/0", "7:7/0", "    0", "Zone Seven", "-Unpublished-", "Zed", "Zed"}},
      {",1,Seven_One,Elsewhere,Zed,-Unpublished-,300,CM",
       {"", "Elsewhere", "7/0", "7:7/1", "    1", "Seven One", "-Unpublished-", "Zed", "Zed"}},
      {"zone,8,Lower_Case,Oslo_Norway,Kari,-Unpublished-,300,CM",
       {"NO", "Oslo", "8/0", "8:8/0", "    0", "Lower Case", "-Unpublished-", "Kari", "Kari"}},
      {"HUB,12345,Wide_Hub,Oslo,Kari,-Unpublished-,300,CM",
       {"NO", "Oslo", "8/12345", "8:8/12345", "12345", "Wide Hub", "-Unpublished-", "Kari", "Kari"}},
      // A state's code before the country's: the state, for the site and for the
      // region's fallback alike.
      {"Zone,9,Zone_Nine,Ottawa_ON_Canada,Jo,-Unpublished-,300,CM",
       {"ON", "Ottawa", "9/0", "9:9/0", "    0", "Zone Nine", "-Unpublished-", "Jo", "Jo"}},
      {"Region,17,Region_17,Denver_CO_US,Jo,-Unpublished-,300,CM",
       {"CO", "Denver", "17/0", "9:17/0", "    0", "Region 17", "-Unpublished-", "Jo", "Jo"}},
      {",1,Mile_High,Los_Angeles_CA_US,Jo,-Unpublished-,300,CM",
       {"CA", "Los Angeles", "17/0", "9:17/1", "    1", "Mile High", "-Unpublished-", "Jo", "Jo"}},
      {",2,Front_Range,Boulder,Jo,-Unpublished-,300,CM",
       {"CO", "Boulder", "17/0", "9:17/2", "    2", "Front Range", "-Unpublished-", "Jo", "Jo"}},
  };
  // The samples are split into the lines to read and the records to expect. Lines without a record
  // drop out of the second list, so the two may differ in length.
  std::vector<std::string> lines;
  std::vector<Record> expected;
  for (const Case& c : cases) {
    lines.push_back(c.line);
    if (!c.record.node.empty()) expected.push_back(c.record);
  }
  NodelistReader reader;
  std::string error;
  ASSERT_EQ(reader.Read("NODELIST.198", MakeList(lines), &error), NodelistReader::Result::kRead) << error;
  std::vector<Record> records = RecordsOf(reader);
  // ASSERT, because the loop below indexes both lists by the same number.
  ASSERT_EQ(records.size(), expected.size());
  for (std::size_t k = 0; k < records.size(); ++k) {
    const Record& got = records[k];
    const Record& want = expected[k];
    // Names the address in a failure message, since the position in the list says little once
    // lines without records are left out.
    SCOPED_TRACE(want.node);
    EXPECT_EQ(got.state, want.state);
    EXPECT_EQ(got.city, want.city);
    EXPECT_EQ(got.hub, want.hub);
    EXPECT_EQ(got.node, want.node);
    EXPECT_EQ(got.site, want.site);
    EXPECT_EQ(got.bbs, want.bbs);
    EXPECT_EQ(got.phone, want.phone);
    EXPECT_EQ(got.sysop, want.sysop);
    EXPECT_EQ(got.last, want.last);
  }
  const NodelistTally& tally = reader.tally();
  // Counts the lines read as entries, not the sites made from them: the repeated coordinator and
  // the Down line are included.
  EXPECT_EQ(tally.entries, static_cast<long>(lines.size()));
  EXPECT_EQ(tally.down, 1);
  // Just the phone that lost digits counts. The shortened city and board name do not, nor do the
  // phones that merely lost their dashes.
  EXPECT_EQ(tally.cut, 1);
  // The Region line with the number of its zone gives the address 6:6/0 a second time, yet is not
  // counted or warned about as a duplicate. A Host line that does the same is, as a test further
  // down shows.
  EXPECT_EQ(tally.duplicates, 0);
  EXPECT_EQ(reader.warnings(),
            std::vector<std::string>{"NODELIST.198:16: the phone 1-262-555-0142-7777-8888 is longer than the Phone "
                                     "Number's 14 columns even without its dashes; cut to 12625550142777\n"});
}

// Gives one node each set of flags in turn and checks the address, the tally and the warning
// together, so that a node without telnet is told apart from one whose telnet flag is wrong.
TEST(NodelistReaderTest, TelnetAddressesFromTheFlags) {
  // Flags with the address they give. When both address and warning are empty, the node offers no
  // telnet address and that is no error.
  struct Case {
    std::string flags;
    std::string address;  // Text(), or "" for none
    std::string warning;  // after "NODELIST.198:3: "
  };
  // An address takes an ITN flag and a host. The host in ITN goes before the one in INA, a bare
  // number after ITN is a port, and without a port it is 23. An INA value is a host as a whole, so
  // 2001:db8::7 loses no part to a port and is written back in brackets.
  const Case cases[] = {
      {"CM,INA:bbs.example.org,ITN", "bbs.example.org:23", ""},
      {"CM,ITN,INA:bbs.example.org", "bbs.example.org:23", ""},
      {"INA:bbs.example.org,ITN:2323", "bbs.example.org:2323", ""},
      {"INA:mail.example.org,ITN:bbs.example.org", "bbs.example.org:23", ""},
      {"ITN:bbs.example.org:2323", "bbs.example.org:2323", ""},
      {"ITN:192.0.2.7:60023", "192.0.2.7:60023", ""},
      {"ITN:[2001:db8::1]:2323", "[2001:db8::1]:2323", ""},
      {"INA:2001:db8::7,ITN", "[2001:db8::7]:23", ""},
      {"INA:,ina:bbs.example.org,itn:2323", "bbs.example.org:2323", ""},  // any case; the first INA with a value
      {"INA:bbs.example.org,IBN", "", ""},                                 // binkp is mail, no telnet
      {"INA:bbs.example.org", "", ""},
      {"ITN", "", ""},                                                     // no host anywhere: no address
      {"INA,ITN", "", ""},
      {"ITN:2323", "", ""},
      {"INA:bbs_example.org,ITN", "", "no telnet address: \"bbs_example.org\" is no host name or IP address"},
      {"ITN:-bad-.example.org:23", "", "no telnet address: \"-bad-.example.org\" is no host name or IP address"},
      {"INA:bbs.example.org,ITN:65536", "", "no telnet address: the port \"65536\" is no number from 1 to 65535"},
      {"INA:bbs.example.org,ITN:0", "", "no telnet address: the port \"0\" is no number from 1 to 65535"},
      {"ITN:bbs.example.org:23x", "", "no telnet address: the port \"23x\" is no number from 1 to 65535"},
      {"ITN:bbs.example.org:", "", "no telnet address: the port \"\" is no number from 1 to 65535"},
      {"ITN:[2001:db8::1", "", "no telnet address: \"[2001:db8::1\" is no host name or IP address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    NodelistReader reader;
    std::string error;
    ASSERT_EQ(reader.Read("NODELIST.198",
                          MakeList({"Zone,6,ASIA,CHINA,Wu,-Unpublished-,300,CM", ",1,Node,Beijing,Li,-Unpublished-,300," + c.flags}),
                          &error),
              NodelistReader::Result::kRead);
    // The node stays a site even when its telnet flag cannot be used; it merely has no address.
    ASSERT_EQ(reader.sites().size(), 2u);
    // Site 0 is the zone's coordinator, which has no telnet flags, and site 1 is the node under
    // test.
    const std::optional<sitedb::TelnetAddress>& telnet = reader.sites()[1].telnet;
    EXPECT_EQ(telnet ? telnet->Text() : "", c.address);
    // Counts flags that were there but wrong. A node with no telnet flag, or with no host for it,
    // leaves the count at 0.
    EXPECT_EQ(reader.tally().no_address, c.warning.empty() ? 0 : 1);
    EXPECT_EQ(reader.warnings(),
              c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{"NODELIST.198:3: " + c.warning + "\n"});
  }
}

// Shows that a line that cannot be used costs that line and what depends on it, but not the list:
// Read still succeeds, and the good entries around it are taken.
TEST(NodelistReaderTest, WarnsWithFileAndLineAndBuildsTheRest) {
  // Besides the warnings, each case fixes the Node IDs and three tallies, so a line that is both
  // taken and warned about, or dropped without a word, is noticed.
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // the list's line 2 on
    std::vector<std::string> nodes;  // the Node IDs taken
    std::vector<std::string> warnings;
    // Three different fates: `unreadable` for lines not read as entries, `duplicates` for
    // addresses met before, and `cut` for entries left out because an address does not fit.
    long unreadable, duplicates, cut;
  };
  // Nearly every case starts with this line, so its coordinator 6:6/0 is in every list of expected
  // nodes.
  const std::string zone = "Zone,6,ASIA,CHINA,Wu,-Unpublished-,300,CM";
  // Comment and empty lines are skipped but still counted in line numbers. Columns count from 1
  // over the whole line. Strings with a NUL are given their length, or they would end there.
  // "\x0c" "300" is in two parts because a hex escape would take in the digits after it. The lone
  // CR in the last line of its case is one more than the CR LF that MakeList adds, and so counts
  // as part of the flags.
  const Case cases[] = {
      {"an entry before any Zone line",
       {",1,Early,Beijing,Li,-Unpublished-,300,CM", zone},
       {"6:6/0"},
       {"NODELIST.198:2: not read as an entry: it stands before any Zone line\n"},
       1, 0, 0},
      {"too few fields",
       {zone, ",1,Short,Beijing,Li,-Unpublished-", ",2,Fine,Beijing,Li,-Unpublished-,300"},
       {"6:6/0", "6:6/2"},
       {"NODELIST.198:3: not read as an entry: it has 6 fields, and an entry has at least 7\n"},
       1, 0, 0},
      {"a number that is no number",
       {zone, ",1x,Bad,Beijing,Li,-Unpublished-,300,CM", ",-1,Bad,Beijing,Li,-Unpublished-,300,CM",
        ",65536,Big,Beijing,Li,-Unpublished-,300,CM"},
       {"6:6/0"},
       {"NODELIST.198:3: not read as an entry: its number \"1x\" is no number from 0 to 65535\n",
        "NODELIST.198:4: not read as an entry: its number \"-1\" is no number from 0 to 65535\n",
        "NODELIST.198:5: not read as an entry: its number \"65536\" is no number from 0 to 65535\n"},
       3, 0, 0},
      {"an unknown keyword",
       {zone, "Boss,6:6/1,Point,Beijing,Li,-Unpublished-,300,CM"},
       {"6:6/0"},
       {"NODELIST.198:3: not read as an entry: its keyword \"Boss\" is none of Zone, Region, Host, Hub, Pvt, Hold, Down\n"},
       1, 0, 0},
      {"the nodes under an unreadable Host line are not put in the net above it",
       {zone, "Host,61x,Bad_Net,Beijing,Li,-Unpublished-,300,CM", ",1,Lost,Beijing,Li,-Unpublished-,300,CM",
        "Host,62,Good_Net,Beijing,Li,-Unpublished-,300,CM", ",1,Found,Beijing,Li,-Unpublished-,300,CM"},
       {"6:6/0", "6:62/0", "6:62/1"},
       {"NODELIST.198:3: not read as an entry: its number \"61x\" is no number from 0 to 65535\n",
        "NODELIST.198:4: not read as an entry: it stands under the unreadable line 3\n"},
       2, 0, 0},
      {"an address listed twice: the first stays",
       {zone, ",1,First,Beijing,Li,-Unpublished-,300,CM", ",1,Second,Beijing,Li,-Unpublished-,300,CM",
        "Host,6,Zone_Again,Beijing,Li,-Unpublished-,300,CM"},
       {"6:6/0", "6:6/1"},
       {"NODELIST.198:4: 6:6/1 is listed again; the first entry is kept and this one left out\n",
        "NODELIST.198:5: 6:6/0 is listed again; the first entry is kept and this one left out\n"},
       0, 2, 0},
      {"addresses too wide for their fields are left out, not cut",
       {zone, "Host,1234,Wide,Beijing,Li,-Unpublished-,300,CM", ",12345,Wide,Beijing,Li,-Unpublished-,300,CM",
        "Hub,1234,Wide_Hub,Beijing,Li,-Unpublished-,300,CM", "Zone,65535,Z,Beijing,Li,-Unpublished-,300,CM"},
       {"6:6/0", "6:1234/0", "6:1234/12345"},
       {"NODELIST.198:5: the hub 1234/1234 of 6:1234/1234 does not fit the Hub ID's 8 columns; the entry is left out\n",
        "NODELIST.198:6: the address 65535:65535/0 does not fit the Node ID's 12 columns; the entry is left out\n"},
       0, 0, 2},
      {"comments, empty lines and any bytes",
       {zone, ";S a comment", "", std::string("\0\x01\xff,,,", 6), std::string(100000, 'x'),
        ",1,Fine,Beijing,Li,-Unpublished-,300,CM"},
       {"6:6/0", "6:6/1"},
       {"NODELIST.198:5: not read as an entry: its keyword holds the control byte 0x00 (^@) at column 1\n",
        "NODELIST.198:6: not read as an entry: its keyword \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" is none of "
        "Zone, Region, Host, Hub, Pvt, Hold, Down\n"},
       2, 0, 0},
      // No field takes a control byte: the line is named, with the byte and its column.
      {"a control byte in any field",
       {zone, "\x01,1,Keyword,Beijing,Li,-Unpublished-,300,CM", ",2\x1b,Number,Beijing,Li,-Unpublished-,300,CM",
        std::string(",3,Nordic_N\r\0\0\0\0\0\0\0et,Beijing,Li,-Unpublished-,300,CM", 53),
        ",4,Location,Bei\tjing,Li,-Unpublished-,300,CM", ",5,Sysop,Beijing,L\x7fi,-Unpublished-,300,CM",
        std::string(",6,Phone,Beijing,Li,86-10\0,300,CM", 33), ",7,Speed,Beijing,Li,-Unpublished-,\x0c" "300,CM",
        ",8,Flags,Beijing,Li,-Unpublished-,300,CM,INA:bbs.example.org\x1f,ITN", ",9,Fine,Beijing,Li,-Unpublished-,300,CM",
        ",10,Lone_CR,Beijing,Li,-Unpublished-,300,CM\r"},
       {"6:6/0", "6:6/9"},
       {"NODELIST.198:3: not read as an entry: its keyword holds the control byte 0x01 (^A) at column 1\n",
        "NODELIST.198:4: not read as an entry: its number holds the control byte 0x1B (^[) at column 3\n",
        "NODELIST.198:5: not read as an entry: its name holds the control byte 0x0D (^M) at column 12\n",
        "NODELIST.198:6: not read as an entry: its location holds the control byte 0x09 (^I) at column 16\n",
        "NODELIST.198:7: not read as an entry: its sysop holds the control byte 0x7F (^?) at column 19\n",
        "NODELIST.198:8: not read as an entry: its phone holds the control byte 0x00 (^@) at column 26\n",
        "NODELIST.198:9: not read as an entry: its speed holds the control byte 0x0C (^L) at column 35\n",
        "NODELIST.198:10: not read as an entry: its flags hold the control byte 0x1F (^_) at column 61\n",
        "NODELIST.198:12: not read as an entry: its flags hold the control byte 0x0D (^M) at column 44\n"},
       9, 0, 0},
      {"the nodes under a Host line with a control byte are not put in the net above it",
       {zone, "Host,61,Bad\x02Net,Beijing,Li,-Unpublished-,300,CM", ",1,Lost,Beijing,Li,-Unpublished-,300,CM"},
       {"6:6/0"},
       {"NODELIST.198:3: not read as an entry: its name holds the control byte 0x02 (^B) at column 12\n",
        "NODELIST.198:4: not read as an entry: it stands under the unreadable line 3\n"},
       2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built without a selection or a cap, so whatever is missing from the result was left out
    // because of its line.
    NodelistReader reader;
    std::string error;
    ASSERT_EQ(reader.Read("NODELIST.198", MakeList(c.lines), &error), NodelistReader::Result::kRead) << error;
    std::vector<std::string> nodes;
    for (const Record& r : RecordsOf(reader)) nodes.push_back(r.node);
    // The order is checked too: the sites come in the order of the list.
    EXPECT_EQ(nodes, c.nodes);
    // Exact text and order, and no further warnings.
    EXPECT_EQ(reader.warnings(), c.warnings);
    EXPECT_EQ(reader.tally().unreadable, c.unreadable);
    EXPECT_EQ(reader.tally().duplicates, c.duplicates);
    EXPECT_EQ(reader.tally().cut, c.cut);
  }
}

// Reads the same two lists without reaching the cap and then with several caps, and holds the
// capped results against the full one. A cap may shorten the list of sites and leave out their
// telnet warnings, but what is known about the rest of the input has to stay the same.
TEST(NodelistReaderTest, TheCapKeepsTheFirstSitesAndEveryCount) {
  // Past the cap, every kind of line that counts: a Down entry, a duplicate, an
  // unreadable line, an address too wide, a phone cut, a site outside --only, a bad
  // telnet host, and a second list.
  const std::vector<std::string> first = {
      "Zone,6,ASIA,CHINA,Wu,-Unpublished-,300,CM",
      ",1,One,Beijing,Li,-Unpublished-,300,CM,INA:bbs_bad.example.org,ITN",
      "Host,61,Net,Zheng_Zhou,Li,-Unpublished-,300,CM",
      ",1,Two,Ramsgate_UK,Li,-Unpublished-,300,CM,INA:bbs.example.org,ITN",
      "Down,2,Gone,Beijing,Li,-Unpublished-,300,CM",
      ",1,Again,Beijing,Li,-Unpublished-,300,CM",
      ",3x,Bad,Beijing,Li,-Unpublished-,300,CM",
      ",4,Long_Phone,Beijing,Li,1-2-3-4-5-6-7-8-9-0-1-2-3-4-5-6,300,CM",
      "Host,1234,Wide_Net,Beijing,Li,-Unpublished-,300,CM",
      "Hub,1234,Wide_Hub,Beijing,Li,-Unpublished-,300,CM",
      "Host,62,Other_Net,Beijing,Li,-Unpublished-,300,CM",
      ",1,Elsewhere,Beijing,Li,-Unpublished-,300,CM,INA:bbs_bad.example.org,ITN",
      "Pvt,5,Private,Beijing,Li,-Unpublished-,300,CM,INA:bbs_bad.example.org,ITN",
  };
  // Zone 7 gives one new site; the other two lines repeat 6:6/0 and 6:6/1 from the first list, so
  // duplicates are looked for across lists.
  const std::vector<std::string> second = {
      "Zone,7,Seven,Oslo_Norway,Kari,-Unpublished-,300,CM",
      "Zone,6,Six_Again,Oslo,Kari,-Unpublished-,300,CM",
      ",1,Oslo_Node,Oslo,Kari,-Unpublished-,300,CM",
  };
  NodelistSelection selection;
  std::string error;
  // Net 6:62 is left out on purpose, which makes its three lines the ones not selected. Its bad
  // telnet hosts must then give no warning.
  ASSERT_TRUE(ParseNodelistSelection("6:6,6:61,6:1234,7", &selection, &error)) << error;

  // Reads both lists with one reader, so the cap holds for the sites of the two together and not
  // for each list.
  auto read = [&](long cap) {
    NodelistReader reader(selection, cap);
    EXPECT_EQ(reader.Read("NODELIST.198", MakeList(first), &error), NodelistReader::Result::kRead) << error;
    EXPECT_EQ(reader.Read("OTHERNET.198", MakeList(second), &error), NodelistReader::Result::kRead) << error;
    return reader;
  };
  // The full result to compare with; 1000 is far above the seven sites.
  const NodelistReader whole = read(1000);
  const std::vector<Record> all = RecordsOf(whole);
  ASSERT_EQ(all.size(), 7u);  // 6:6/0, 6:6/1, 6:61/0, 6:61/1, 6:61/4, 6:1234/0, 7:7/0
  const NodelistTally& t = whole.tally();
  // Makes sure that the reference itself was not cut short, or the comparisons below would prove
  // nothing.
  ASSERT_EQ(t.past_cap, 0);
  // The one telnet warning among the selected sites. It belongs to 6:6/1, the second site, so it
  // depends on a cap of at least 2.
  const std::vector<std::string> telnet_warnings = {
      "NODELIST.198:3: no telnet address: \"bbs_bad.example.org\" is no host name or IP address\n"};

  // The caps include none at all, the values on both sides of the site with the warning, the exact
  // number of sites, and the largest the format takes.
  for (long cap : {0L, 1L, 2L, 5L, 6L, 7L, long{sitedb::kMaxRecords}}) {
    SCOPED_TRACE(cap);
    const NodelistReader capped = read(cap);
    const NodelistTally& c = capped.tally();
    const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(cap), all.size());
    const std::vector<Record> records = RecordsOf(capped);
    ASSERT_EQ(records.size(), kept);
    // The sites kept are the first ones of the full result, in the same order, not a choice among
    // them.
    for (std::size_t k = 0; k < kept; ++k) EXPECT_EQ(records[k].node, all[k].node);
    // Sites past the cap are counted, not lost: with a cap of 2, two are kept and five are counted
    // here.
    EXPECT_EQ(static_cast<std::size_t>(c.past_cap), all.size() - kept);
    EXPECT_EQ(c.entries, t.entries);
    EXPECT_EQ(c.down, t.down);
    EXPECT_EQ(c.unreadable, t.unreadable);
    // Equal even with a cap of 0, so an address has to be remembered as seen when its site is no
    // longer kept.
    EXPECT_EQ(c.duplicates, t.duplicates);
    EXPECT_EQ(c.cut, t.cut);
    EXPECT_EQ(c.not_selected, t.not_selected);
    // Every warning but those of telnet flags past the cap, in the same order.
    std::vector<std::string> warnings = whole.warnings();
    // With fewer than two sites kept, 6:6/1 is past the cap and its flags are not reported. The
    // other warnings, such as those for the cut phone and the duplicates, stay.
    if (kept < 2) std::erase(warnings, telnet_warnings[0]);
    EXPECT_EQ(capped.warnings(), warnings);
    EXPECT_EQ(c.no_address, kept < 2 ? 0 : 1);
  }
  // The lists have 13 and 3 lines. One is unreadable and three are not selected, which leaves 12;
  // the Down line, the duplicates and the hub that does not fit are among them.
  EXPECT_EQ(t.entries, 12);
  EXPECT_EQ(t.down, 1);
  // 6:61/1 again in the first list, then 6:6/0 and 6:6/1 again in the second.
  EXPECT_EQ(t.duplicates, 3);
  EXPECT_EQ(t.unreadable, 1);
  // The phone with digits cut off, whose site is kept, and the hub 1234/1234, whose site is left
  // out.
  EXPECT_EQ(t.cut, 2);
  // The host line of net 62 and the two nodes under it.
  EXPECT_EQ(t.not_selected, 3);
}

// Sites, tallies and warnings of one reader add up over the lists it reads, and a list that is
// refused must change none of them.
TEST(NodelistReaderTest, SeveralListsMakeOneDirectory) {
  NodelistReader reader;
  std::string error;
  ASSERT_EQ(reader.Read("NODELIST.198", MakeList(kSmallList), &error), NodelistReader::Result::kRead);
  // An address of the first list again in the second: warned in the second.
  ASSERT_EQ(reader.Read("OTHERNET.198",
                        MakeList({"Zone,7,Seven,Oslo_Norway,Kari,-Unpublished-,300,CM",
                                  "Zone,6,Six_Again,Oslo,Kari,-Unpublished-,300,CM"}),
                        &error),
            NodelistReader::Result::kRead);
  EXPECT_EQ(reader.warnings(),
            std::vector<std::string>{"OTHERNET.198:3: 6:6/0 is listed again; the first entry is kept and this one left out\n"});

  // A file in which no entry can be read is refused, and leaves nothing of itself behind.
  const std::vector<NodelistSite> sites = reader.sites();
  // The state before the refused files, copied so that later changes in the reader cannot reach
  // it.
  const NodelistTally tally = reader.tally();
  const std::vector<std::string> warnings = reader.warnings();
  // Nothing at all, lines with no Zone line above them, comments alone, and bytes that begin like
  // a zip. Read takes text that is already unpacked, so the last one is treated as any other text.
  const char* refused[] = {"", "random \x9b bytes\r\n\x01\x02,3,4\r\n,1,a,b,c,d,e\r\n", ";Only comments\r\n;A\r\n",
                           "PK\x05\x06 not a zip after all"};
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_EQ(reader.Read("JUNK", text, &error), NodelistReader::Result::kRefused);
    EXPECT_EQ(error, "JUNK: no nodelist entry could be read in it (a list's entries start under a Zone line)");
    EXPECT_EQ(reader.sites().size(), sites.size());
    // The lines of these files would give warnings in a list that is read. Here they are dropped,
    // and the one error message stands for the file.
    EXPECT_EQ(reader.warnings(), warnings);
    EXPECT_EQ(reader.tally().unreadable, tally.unreadable);
    // These files have no CRC either, but one that was refused must not show up among the lists
    // taken unchecked.
    EXPECT_EQ(reader.tally().unchecked, tally.unchecked);
  }
  // Two entries from each of the two good lists; the duplicate counts as an entry.
  EXPECT_EQ(reader.tally().entries, 4);
}

// A file full of bad lines must not drown the user in warnings, but the count of those lines stays
// exact.
TEST(NodelistReaderTest, WarningsOfOneListAreBounded) {
  std::vector<std::string> lines = {"Zone,6,ASIA,CHINA,Wu,-Unpublished-,300,CM"};
  // Five past the limit, which is the number the closing line has to name.
  const long bad = NodelistReader::kMaxWarningsPerList + 5;
  for (long k = 0; k < bad; ++k) lines.push_back(",x,Bad,Beijing,Li,-Unpublished-,300,CM");
  NodelistReader reader;
  std::string error;
  ASSERT_EQ(reader.Read("NODELIST.198", MakeList(lines), &error), NodelistReader::Result::kRead);
  // The tally goes on beyond the limit; only the texts stop.
  EXPECT_EQ(reader.tally().unreadable, bad);
  // The warnings up to the limit and one more line that sums up the rest.
  ASSERT_EQ(reader.warnings().size(), static_cast<std::size_t>(NodelistReader::kMaxWarningsPerList + 1));
  EXPECT_EQ(reader.warnings().back(), "NODELIST.198: 5 more warnings like these, not shown\n");
}

// ---------------------------------------------------------------------------------------

TEST(NodelistSelectionTest, ParsesWhatItWrites) {
  using Net = NodelistSelection::Net;
  // A text, whether it parses, what it means, and how it is written back. The last two count only
  // where it parses.
  struct Case {
    std::string text;
    bool ok;
    NodelistSelection selection;
    std::string written;  // Text() of it
  };
  // Text is written in one form whatever the input: zones before nets, and repeats dropped, so
  // "2:250,1" comes back as "1,2:250". Net 0 is accepted, as in 2:0, but zone 0 is not. An empty
  // item, a space, or a number above 65535 makes the whole text fail.
  const Case cases[] = {
      {"1", true, {{1}, {}}, "1"},
      {"1,2:250,3:10", true, {{1}, {Net{2, 250}, Net{3, 10}}}, "1,2:250,3:10"},
      {"2:250,1", true, {{1}, {Net{2, 250}}}, "1,2:250"},
      {"1,1,2:0,2:0", true, {{1}, {Net{2, 0}}}, "1,2:0"},
      {"", false, {}, ""},
      {"0", false, {}, ""},
      {"1,", false, {}, ""},
      {",1", false, {}, ""},
      {"1:", false, {}, ""},
      {"1:2:3", false, {}, ""},
      {"x", false, {}, ""},
      {"1 ,2", false, {}, ""},
      {"65536", false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NodelistSelection selection;
    std::string error;
    // ASSERT, so that the selection is not looked at after an unexpected failure.
    ASSERT_EQ(ParseNodelistSelection(c.text, &selection, &error), c.ok) << error;
    if (!c.ok) {
      // A refused text has to come with a reason, but its wording is left open here.
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(selection, c.selection);
    EXPECT_EQ(NodelistSelectionText(selection), c.written);
    // The written form is parsed again into a fresh selection, which shows that nothing is lost on
    // the way out and back.
    NodelistSelection again;
    ASSERT_TRUE(ParseNodelistSelection(NodelistSelectionText(selection), &again, &error));
    EXPECT_EQ(again, selection);
  }
}

// Each line ends up either among the entries or among those not selected, and the selection is
// tested with zones, nets, a region and a zone that is not in the list.
TEST(NodelistSelectionTest, TakesZonesAndNetsWithTheirCoordinators) {
  // The comments give the address of each line. The number of a Host or Region line becomes the
  // net of the lines under it, so "Hub,5" under "Host,250" is 2:250/5.
  const std::vector<std::string> list = {
      "Zone,1,Z1,Dallas_TX,A,-Unpublished-,300,CM",            // 1:1/0
      ",2,Z1_Node,Dallas_TX,A,-Unpublished-,300,CM",          // 1:1/2
      "Host,100,N100,Dallas_TX,A,-Unpublished-,300,CM",       // 1:100/0
      ",1,N100_Node,Dallas_TX,A,-Unpublished-,300,CM",        // 1:100/1
      "Zone,2,Z2,Oslo_Norway,A,-Unpublished-,300,CM",         // 2:2/0
      "Region,20,R20,Oslo_Norway,A,-Unpublished-,300,CM",     // 2:20/0
      ",1,R20_Node,Oslo_Norway,A,-Unpublished-,300,CM",       // 2:20/1
      "Host,250,N250,Oslo_Norway,A,-Unpublished-,300,CM",     // 2:250/0
      "Hub,5,N250_Hub,Oslo_Norway,A,-Unpublished-,300,CM",    // 2:250/5
      "Down,6,N250_Down,Oslo_Norway,A,-Unpublished-,300,CM",  // 2:250/6
      "Host,251,N251,Oslo_Norway,A,-Unpublished-,300,CM",     // 2:251/0
  };
  // What a selection takes, and how the other lines are counted.
  struct Case {
    std::string only;
    std::vector<std::string> nodes;
    long not_selected;
    long down;
  };
  // For "2:250" the host, its hub and its Down line are selected: two sites and one down, with the
  // other 8 of the 11 lines not selected. For "1" the Down line lies outside the selection, so it
  // counts as not selected and `down` stays 0.
  const Case cases[] = {
      {"1", {"1:1/0", "1:1/2", "1:100/0", "1:100/1"}, 7, 0},
      {"2:250", {"2:250/0", "2:250/5"}, 8, 1},
      {"1:100,2:20", {"1:100/0", "1:100/1", "2:20/0", "2:20/1"}, 7, 0},
      {"3", {}, 11, 0},  // nothing taken, but the list was read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.only);
    NodelistSelection selection;
    std::string error;
    ASSERT_TRUE(ParseNodelistSelection(c.only, &selection, &error));
    NodelistReader reader(selection);
    // kRead also for zone 3, which takes nothing: a selection without a match is not the same as a
    // file in which no entry can be read.
    ASSERT_EQ(reader.Read("NODELIST.198", MakeList(list), &error), NodelistReader::Result::kRead);
    std::vector<std::string> nodes;
    for (const Record& r : RecordsOf(reader)) nodes.push_back(r.node);
    EXPECT_EQ(nodes, c.nodes);
    EXPECT_EQ(reader.tally().not_selected, c.not_selected);
    EXPECT_EQ(reader.tally().down, c.down);
    // No line is lost or counted twice. For "2:250" this is 3 entries, the Down line being one of
    // them, and 8 not selected, which makes 11.
    EXPECT_EQ(reader.tally().entries + reader.tally().not_selected, static_cast<long>(list.size()));
  }
}

}  // namespace
}  // namespace builder
