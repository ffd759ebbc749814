// Tests of the report reader: DOS lines, sections, the end of the data and the parser.
#include "builder/report_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testing/report_lines.h"

namespace builder {
namespace {

using sitedb::Field;

// Each line is copied into a string at once, because the view ReadLine gives is valid only until
// the next read. The loop also stops on a failed read, and the status is not looked at here.
std::vector<std::string> AllLines(const std::string& text, std::size_t limit = kReportLineLimit) {
  StringSource source(text);
  DosLineReader reader(&source);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.ReadLine(limit, &line)) lines.emplace_back(line);
  return lines;
}

TEST(DosLineReaderTest, LineEnds) {
  struct Case {
    const char* name;
    // Where a letter a to f follows 0x1A, the literal is split in two: a hex escape takes in every
    // hex digit after it, so "\x1aa" would not be the mark and then an "a".
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR alone", "a\rb\r", {"a", "b"}},
      {"lone LF is a character", "a\nb\r\nc", {"a\nb", "c"}},
      {"LF after CR LF starts the next line", "a\r\n\nb\r\n", {"a", "\nb"}},
      {"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"no final line end", "a\r\nlast", {"a", "last"}},
      {"0x1A ends the text", "a\r\nb\x1a\r\nc\r\n", {"a", "b"}},
      {"0x1A first", "\x1a" "a\r\n", {}},
      {"0x1A right after a line end", "a\r\n\x1a", {"a"}},
      {"empty text", "", {}},
      {"CR then end", "a\r", {"a"}},
  };
  // For "a\r\n\nb\r\n" the CR ends "a", the next read passes over one LF, and the second LF opens
  // the line "\nb". For "a\r\n\x1a" the read after "a" passes over the LF and finds the block cut
  // at the mark, so no empty line is added.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AllLines(c.text), c.lines);
  }
}

TEST(DosLineReaderTest, OnlyTheFirstCharactersOfALongLineAreKept) {
  std::string long_line(1500, 'x');  // longer than the read buffer, too
  // Index 199 is the last character kept under the limit of 200 and index 200 the first one
  // dropped, so a limit wrong by one would show as a "Z" at the end or a size of 199.
  long_line[199] = 'E';
  long_line[200] = 'Z';
  auto lines = AllLines(long_line + "\r\nnext\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 200u);
  EXPECT_EQ(lines[0].back(), 'E');
  // The characters past the limit are read up to the CR and dropped. Otherwise the rest of the
  // long line would come back as a line of its own.
  EXPECT_EQ(lines[1], "next");
  // This short line has its CR in the same block, so ReadLine cuts it in place, while the long
  // line above is cut in GatherLine.
  EXPECT_EQ(AllLines("abcdef\r\n", 3), std::vector<std::string>{"abc"});
}

/// Hands out a text at most `chunk` bytes per read, counting the reads.
class ChunkedSource : public ByteSource {
 public:
  ChunkedSource(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}
  // A count of 0 is how the end of the text is told, so `chunk` must be at least 1. The position
  // moves on only by what was copied, so it stops at the text's size, where copy() gives 0; beyond
  // it copy() would throw.
  sitedb::Status Fill(char* data, std::size_t capacity, std::size_t* got) override {
    // The read that finds nothing left is counted as well.
    ++fills_;
    *got = text_.copy(data, std::min(capacity, chunk_), pos_);
    pos_ += *got;
    return sitedb::Status::Ok();
  }
  int fills() const { return fills_; }

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
  int fills_ = 0;
};

/// Each line with whether it was left unended, and the number of reads it took.
struct ChunkedLines {
  std::vector<std::pair<std::string, bool>> lines;
  int fills;
};
ChunkedLines ReadInChunks(const std::string& text, std::size_t chunk, std::size_t limit) {
  ChunkedSource source(text, chunk);
  DosLineReader reader(&source);
  ChunkedLines out;
  std::string_view line;
  while (reader.ReadLine(limit, &line)) out.lines.emplace_back(line, reader.line_unended());
  // ReadLine returns false both at the end of the text and on a failed read; only the status tells
  // them apart.
  EXPECT_TRUE(reader.status().ok());
  out.fills = source.fills();
  return out;
}

TEST(DosLineReaderTest, LineEndsAtEveryPlaceOfAReadBlock) {
  // Lines of 0 to 9 characters under each kind of line end, read in blocks of 1 to 6
  // bytes: every line end, and the LF of every CR LF, comes at every place of a block,
  // the first and the last included, and lines are cut across blocks.
  struct Case {
    const char* name;
    std::string end;
    std::size_t limit;
  } cases[] = {
      {"CR LF", "\r\n", kReportLineLimit},
      {"CR alone", "\r", kReportLineLimit},
      {"CR LF, lines cut to 4", "\r\n", 4},
      {"CR alone, lines cut to 1", "\r", 1},
  };
  for (const Case& c : cases) {
    std::string text;
    std::vector<std::pair<std::string, bool>> expected;
    for (std::size_t length = 0; length < 10; ++length) {
      std::string line;
      // The letters differ within a line, so a byte lost, repeated or swapped at a block's edge
      // changes the text and not just its length.
      for (std::size_t k = 0; k < length; ++k) line += static_cast<char>('a' + k);
      text += line + c.end;
      // With a limit of 4 the line "abcdef" is expected as "abcd"; the line of length 0 is
      // expected as an empty line, not left out.
      expected.emplace_back(line.substr(0, c.limit), false);
    }
    // With blocks of 1 the LF is never in the same block as its CR, so the reader has to remember
    // the CR across a refill to pass over the LF.
    for (std::size_t chunk = 1; chunk <= 6; ++chunk) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(chunk));
      EXPECT_EQ(ReadInChunks(text, chunk, c.limit).lines, expected);
      // Then the same text ended by the end-of-text byte in the middle of a last line,
      // and by the text's end there (the line that was cut off).
      auto marked = expected;
      marked.emplace_back(std::string("xy").substr(0, c.limit), false);
      // When the mark is the first byte of a block, Refill returns false just as at the plain end
      // of the text. GatherLine then relies on marked_end_ to report the line as ended.
      EXPECT_EQ(ReadInChunks(text + "xy\x1a" "z\r\n", chunk, c.limit).lines, marked);
      // The characters are the same as with the mark; only the flag differs.
      marked.back().second = true;
      EXPECT_EQ(ReadInChunks(text + "xy", chunk, c.limit).lines, marked);
    }
  }
}

TEST(DosLineReaderTest, LinesAcrossTheReadBuffer) {
  // The reader's own buffer, filled whole by each read.
  struct Case {
    const char* name;
    // The lengths are set from kIoBufferSize, so the cases keep their place at the buffer's edge
    // if its size changes. The shortest run is kIoBufferSize - 2, so the buffer must hold at least
    // kReportLineLimit + 2 characters for the expected lines to be true.
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR last in the buffer, its LF first in the next", std::string(kIoBufferSize - 1, 'x') + "\r\nnext\r\n",
       {std::string(kReportLineLimit, 'x'), "next"}},
      {"CR last in the buffer, a line after it", std::string(kIoBufferSize - 1, 'x') + "\rnext",
       {std::string(kReportLineLimit, 'x'), "next"}},
      {"LF first in the next buffer after a CR LF", std::string(kIoBufferSize - 2, 'x') + "\r\n\nz",
       {std::string(kReportLineLimit, 'x'), "\nz"}},
      {"a line over three buffers and more", std::string(3 * kIoBufferSize + 5, 'x') + "\r\nnext",
       {std::string(kReportLineLimit, 'x'), "next"}},
      {"0x1A first in the next buffer", std::string(kIoBufferSize, 'x') + "\x1a" "y\r\n",
       {std::string(kReportLineLimit, 'x')}},
      {"0x1A last in the buffer", std::string(kIoBufferSize - 1, 'x') + "\x1a" "y\r\n",
       {std::string(kReportLineLimit, 'x')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AllLines(c.text), c.lines);
  }
}

TEST(DosLineReaderTest, NothingIsReadAfterTheEndOfTextByte) {
  // The blocks of 4 are "a", CR, LF, "b" and then "b", 0x1A, "c", CR. The second is cut to its
  // first byte, so "bb" is gathered from both, and the later calls of Refill return before they
  // ask the source.
  ChunkedLines read = ReadInChunks("a\r\nbb\x1a" "c\r\n" + std::string(100, 'd'), 4, kReportLineLimit);
  EXPECT_EQ(read.lines, (std::vector<std::pair<std::string, bool>>{{"a", false}, {"bb", false}}));
  EXPECT_EQ(read.fills, 2);  // the second block holds the mark
}

/// The site lines the reader hands out for a whole report.
std::vector<std::string> SiteLines(const std::string& text) {
  StringSource source(text);
  ReportReader reader(&source);
  // The header must be skipped first: NextSiteLine does not look for the "--" line and would
  // return the title as a site.
  reader.SkipHeader();
  std::vector<std::string> sites;
  std::string_view line;
  while (reader.NextSiteLine(&line)) sites.emplace_back(line);
  // After two empty lines there may be text left, such as the "B" in one of the cases below.
  // Without the reader's ended_ flag this second call would return it.
  EXPECT_FALSE(reader.NextSiteLine(&line));  // an ended section stays ended
  return sites;
}

TEST(ReportReaderTest, HeaderSeparatorsAndTheEndOfTheData) {
  struct Case {
    const char* name;
    // A single "-" does not end the header, so "-x" is passed over there; after the header, one
    // "-" is enough for a line to be skipped.
    std::string text;
    std::vector<std::string> sites;
  } cases[] = {
      {"header ends at the first -- line", "title\r\n-x\r\n--\r\nA\r\nB\r\n", {"A", "B"}},
      {"a long dashed line", "t\r\n" + std::string(80, '-') + "\r\nA\r\n", {"A"}},
      {"no -- line: no sites", "title\r\nA\r\nB\r\n", {}},
      {"-- is the last line", "t\r\n--\r\n", {}},
      {"empty report", "", {}},
      {"- lines and a second -- line are skipped", "--\r\nA\r\n- x\r\n--\r\nB\r\n", {"A", "B"}},
      {"one empty line is skipped", "--\r\nA\r\n\r\nB\r\n", {"A", "B"}},
      {"two empty lines end the data", "--\r\nA\r\n\r\n\r\nB\r\n", {"A"}},
      {"a - line breaks the pair", "--\r\nA\r\n\r\n-\r\n\r\nB\r\n", {"A", "B"}},
      {"empty lines before the first site", "--\r\n\r\n\r\n\r\nA\r\n", {"A"}},
      {"a blank line is a site", "--\r\nA\r\n   \r\n", {"A", "   "}},
      {"CR only line ends", "--\rA\r\rB\r\r\rC\r", {"A", "B"}},
      {"0x1A ends the data", "--\r\nA\r\n\x1a" "B\r\n", {"A"}},
  };
  // In "A\r\rB\r\r\rC\r" one empty line stands between A and B and is skipped, but two stand
  // between B and C, so C is not reached. A "-" line between two empty ones resets the count, and
  // a line of three blanks is not empty, so it counts as a site.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SiteLines(c.text), c.sites);
  }
}

using test_support::LineWith;

/// A full line of eight fields, the sysop name right-aligned to column 131.
std::string FullLine(const std::string& state, const std::string& city, const std::string& sysop) {
  // `sysop` may have at most 28 characters; a longer one would wrap the unsigned subtraction round
  // to a huge count. "Ada Kettleby" has 12, so 16 blanks go before it and it fills columns 120 to
  // 131.
  std::string right = std::string(28 - sysop.size(), ' ') + sysop;
  return LineWith({{1, state}, {8, city}, {25, "HUB1"}, {36, "node1"}, {50, "  500"},
                   {57, "bbs name"}, {89, "(206)555-0100"}, {104, right}});
}

TEST(ParseSiteLineTest, FieldsFromTheirColumns) {
  Carry carry;
  SiteFields f = ParseSiteLine(FullLine("TX", "austin", "Ada Kettleby"), true, &carry);
  EXPECT_EQ(f[Field::kStateCountry], "TX   ");
  EXPECT_EQ(f[Field::kCity], "Austin         ");  // first letter upper-cased, blanks kept
  EXPECT_EQ(f[Field::kHubId], "HUB1    ");
  EXPECT_EQ(f[Field::kNodeId], "Node1       ");
  EXPECT_EQ(f[Field::kSiteNumber], "  500");
  EXPECT_EQ(f[Field::kBbsName], "Bbs name" + std::string(22, ' '));
  EXPECT_EQ(f[Field::kPhoneNumber], "(206)555-0100 ");
  EXPECT_EQ(f[Field::kSysopName], "Ada Kettleby");  // leading blanks removed
  // The searched part is columns 117 to 131, here three blanks and "Ada Kettleby"; what follows
  // its last blank is the last name.
  EXPECT_EQ(f[Field::kSysopLastName], "Kettleby");
  EXPECT_EQ(carry.state_country, "TX   ");
  // The carried City is the upper-cased one, so a later line that leaves it blank gets the same
  // text as this record.
  EXPECT_EQ(carry.city, "Austin         ");
  sitedb::SiteRecord record = f.ToRecord();
  EXPECT_EQ(record.bytes().size(), sitedb::kRecordSize);
  // The record pads the 12 characters back to 28, while f[] above gives the value at its own
  // length.
  EXPECT_EQ(record.Get(Field::kSysopName), "Ada Kettleby" + std::string(16, ' '));
}

TEST(ParseSiteLineTest, PlaceholdersAndCarriedValues) {
  // A line of blanks at least 131 long: every field is blank.
  Carry carry;
  SiteFields f = ParseSiteLine(std::string(140, ' '), true, &carry);
  EXPECT_EQ(f[Field::kStateCountry], "?    ");
  EXPECT_EQ(f[Field::kCity], "?              ");
  EXPECT_EQ(f[Field::kHubId], "?       ");
  EXPECT_EQ(f[Field::kNodeId], "?           ");
  EXPECT_EQ(f[Field::kSiteNumber], "    ?");
  EXPECT_EQ(f[Field::kBbsName], "?" + std::string(29, ' '));
  EXPECT_EQ(f[Field::kPhoneNumber], "?             ");
  EXPECT_EQ(f[Field::kSysopName], "?            ?              ");
  // This "?" is set on its own. The last-name rule applied to the placeholder would give an empty
  // name, since the placeholder ends in blanks.
  EXPECT_EQ(f[Field::kSysopLastName], "?");

  // Carried from the line before, also across a placeholder-only line.
  ParseSiteLine(FullLine("WA", "seattle", "X Y"), false, &carry);
  SiteFields blank = ParseSiteLine(std::string(131, ' '), false, &carry);
  EXPECT_EQ(blank[Field::kStateCountry], "WA   ");
  EXPECT_EQ(blank[Field::kCity], "Seattle        ");
  // A field counts as blank only when it is empty or blank over its full width of 5. These four
  // blanks are therefore a value, and they replace the carried "WA   ".
  SiteFields again = ParseSiteLine("    ", false, &carry);  // ends inside State/Country
  EXPECT_EQ(again[Field::kStateCountry], "    ");  // four blanks are not a blank field
  EXPECT_EQ(again[Field::kCity], "Seattle        ");  // the city columns are not reached
  EXPECT_EQ(carry.state_country, "    ");
}

TEST(ParseSiteLineTest, ShortLinesAndPartlyReachedFields) {
  struct Case {
    const char* name;
    std::string line;
    Field field;
    std::string value;
  } cases[] = {
      {"field not reached", "TX", Field::kHubId, "?       "},
      {"partly reached keeps its text", LineWith({{1, "TX"}, {25, "AB"}}), Field::kHubId, "AB"},
      {"partly reached blanks are no blank field", LineWith({{1, "TX"}}) + std::string(24, ' '), Field::kHubId, "  "},
      {"short site number", LineWith({{1, "TX"}, {50, "  5"}}), Field::kSiteNumber, "  5"},
      {"bbs name of two letters", LineWith({{1, "TX"}, {57, "ab"}}), Field::kBbsName, "Ab"},
      {"state keeps its case", LineWith({{1, "tx"}}), Field::kStateCountry, "tx"},
      {"hub keeps its case", LineWith({{1, "TX"}, {25, "hub"}}), Field::kHubId, "hub"},
      {"phone keeps its case", LineWith({{1, "TX"}, {89, "ext x"}}), Field::kPhoneNumber, "ext x"},
      {"columns between fields are ignored", LineWith({{1, "TX"}, {6, "zz"}, {23, "zz"}}), Field::kCity,
       "?              "},
      {"column 132 on is ignored", FullLine("TX", "A", "Bo Cy") + "TRAILER", Field::kSysopLastName, "Cy"},
      {"a tab is an ordinary character", LineWith({{1, "TX"}, {25, "\tH"}}), Field::kHubId, "\tH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Carry for each case starts from the placeholders, so no case sees the State/Country or
    // City of the one before.
    Carry carry;
    SiteFields f = ParseSiteLine(c.line, false, &carry);
    EXPECT_EQ(f[c.field], c.value);
  }
}

TEST(ParseSiteLineTest, FirstRecordRule) {
  struct Case {
    const char* name;
    // Only the first byte is replaced and nothing moves: "1X   " becomes " X   ". The byte is
    // compared as unsigned, since 0xE9 in a signed char would be negative and so count as below
    // 'A'.
    std::string line;
    bool first;
    std::string state;
  } cases[] = {
      {"digit on the first record", "1X   ", true, " X   "},
      {"control byte on the first record", "\x02TX  ", true, " TX  "},
      {"blank stays blank", " TX  ", true, " TX  "},
      {"letter kept", "TX   ", true, "TX   "},
      {"'@' is below A", "@TX  ", true, " TX  "},
      {"high byte is not below A", "\xe9TX  ", true, "\xe9TX  "},
      {"later records keep the digit", "1X   ", false, "1X   "},
      {"first record with only the first column", "9", true, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Carry carry;
    EXPECT_EQ(ParseSiteLine(c.line, c.first, &carry)[Field::kStateCountry], c.state);
  }
  // The replaced byte can make the State/Country blank, which is then carried.
  Carry carry;
  // The cleaned line is five blanks, a blank field, so the value comes from the new Carry, which
  // still holds the placeholder.
  EXPECT_EQ(ParseSiteLine("1    ", true, &carry)[Field::kStateCountry], "?    ");
}

TEST(ParseSiteLineTest, LastNameRule) {
  struct Case {
    const char* name;
    std::string line;
    std::string sysop;
    std::string last;
  } cases[] = {
      {"right-aligned first and last name", FullLine("TX", "A", "Ada kettleby"), "Ada kettleby", "Kettleby"},
      {"single word", FullLine("TX", "A", "sysop"), "sysop", "Sysop"},
      {"last word of twenty letters gives its last fifteen", FullLine("TX", "A", "Al Abcdefghijklmnopqrst"),
       "Al Abcdefghijklmnopqrst", "Fghijklmnopqrst"},
      {"name from column 104 with blanks to 131 gives nothing",
       LineWith({{1, "TX"}, {104, "Ada Kettleby"}}) + std::string(16, ' '), "Ada Kettleby" + std::string(16, ' '),
       ""},
      {"line ending after the name, blank before column 117", LineWith({{1, "TX"}, {104, "Ada Kettleby"}}),
       "Ada Kettleby", ""},
      {"line ending after the name, blank in column 117",
       LineWith({{1, "TX"}, {104, "Adalbertina Q Kettleby"}}), "Adalbertina Q Kettleby", "Kettleby"},
      {"last word starting before column 117 is cut", LineWith({{1, "TX"}, {104, "Bo Abcdefghijklmnopqr"}}),
       "Bo Abcdefghijklmnopqr", "Klmnopqr"},
      {"blank sysop field", LineWith({{1, "TX"}, {104, std::string(28, ' ')}}), "?            ?              ",
       "?"},
      {"sysop columns not reached", "TX", "?            ?              ", "?"},
      {"sysop of two characters right-aligned", FullLine("TX", "A", "jo"), "jo", "Jo"},
  };
  // "Bo Abcdefghijklmnopqr" starts in column 104, so column 117 holds its "k"; no blank follows,
  // and all of "klmnopqr" is taken. "Ada Kettleby" from column 104 ends at 115, before the
  // searched columns, and gives an empty last name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Carry carry;
    SiteFields f = ParseSiteLine(c.line, false, &carry);
    EXPECT_EQ(f[Field::kSysopName], c.sysop);
    EXPECT_EQ(f[Field::kSysopLastName], c.last);
  }
}

TEST(ParseSiteLineTest, CaseRules) {
  Carry carry;
  SiteFields f = ParseSiteLine(LineWith({{1, "tx"}, {8, "dALLAS"}, {25, "hub"}, {36, "node"}, {57, "bbs"},
                                          {89, "phone"}, {104, std::string(24, ' ') + "ab c"}}),
                               false, &carry);
  EXPECT_EQ(f[Field::kStateCountry], "tx   ");
  // Only the first character is changed; the others are not lowered.
  EXPECT_EQ(f[Field::kCity], "DALLAS         ");
  EXPECT_EQ(f[Field::kHubId], "hub     ");
  EXPECT_EQ(f[Field::kNodeId], "Node        ");
  EXPECT_EQ(f[Field::kBbsName], "Bbs" + std::string(27, ' '));
  EXPECT_EQ(f[Field::kPhoneNumber], "phone         ");
  EXPECT_EQ(f[Field::kSysopName], "ab c");  // keeps its case
  EXPECT_EQ(f[Field::kSysopLastName], "C");
}

TEST(ReportReaderTest, RandomBytesGiveBoundedLinesAndWholeRecords) {
  // Reports of random bytes, mostly the bytes that steer the reader (line ends, "-",
  // blanks, the end-of-file byte): every line it returns is within the limit, and every
  // line parses into fields no wider than their columns.
  using namespace std::string_literals;
  // The s suffix keeps the zero byte and what follows it; a string made from a plain literal would
  // stop there.
  const std::string likely = "\r\n-- \x1a\0aZ9?"s;
  // The fixed seed gives the same reports on every run, so a failing round can be repeated.
  std::mt19937 random(5);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string text(random() % 3000, ' ');
    for (char& c : text) c = random() % 2 ? likely[random() % likely.size()] : static_cast<char>(random());
    StringSource source(text);
    ReportReader reader(&source);
    reader.SkipHeader();
    Carry carry;
    std::string_view line;
    std::size_t lines = 0;
    while (reader.NextSiteLine(&line)) {
      // Each line returned uses up at least one byte of the text, so a count above its size means
      // the reader no longer moves on. The assertion then ends the test instead of looping for
      // ever.
      ASSERT_LE(++lines, text.size());
      ASSERT_LE(line.size(), kReportLineLimit);
      // `lines` was raised just above, so it is 1 for the first site, as the number is in
      // ReadSites.
      SiteFields fields = ParseSiteLine(line, lines == 1, &carry);
      for (int f = 0; f < sitedb::kFieldCount; ++f) {
        ASSERT_LE(fields[static_cast<Field>(f)].size(), sitedb::LayoutOf(static_cast<Field>(f)).width) << "field " << f;
      }
      EXPECT_EQ(fields.ToRecord().bytes().size(), sitedb::kRecordSize);
    }
    // No mix of bytes counts as a read error; the reader just comes to the end of its data.
    EXPECT_TRUE(reader.status().ok());
  }
}

}  // namespace
}  // namespace builder
