// Tests of the index sort: read-back, the exact Shell sort, final forms and letter tables.
#include "builder/index_sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sitedb/text.h"
#include "testing/recording_text_console.h"

namespace builder {
namespace {

using test_support::RecordingTextConsole;

/// A screen that keeps only the sort's labels, each with the last counter after it, one
/// line each ("Pass: 1").
class CounterLog : public Screen {
 public:
  void Begin() override {}
  void Clear() override {}
  void SetColour(int) override {}
  void CentredLine(int, std::string_view) override {}
  void TextAt(int, int, std::string_view) override {}
  // A new label first writes out the one before it, so each line of the log pairs a label with the
  // last counter shown under it.
  void CounterLabel(int, int, std::string_view text) override {
    Flush();
    // Trailing blanks go, so "Pass:   " is logged as "Pass:". For a text of blanks alone npos + 1
    // wraps to 0 and the label stays empty, which Flush passes over.
    label_ = std::string(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  void Counter(int, long value) override { value_ = std::to_string(value); }
  void Banner(int) override {}
  void Wait(int) override {}
  void End(int) override { Flush(); }
  void ErrorLine(std::string_view) override {}
  const std::string& text() const { return text_; }

 private:
  // With no label pending this returns before clearing value_, so a counter shown ahead of the
  // first label is carried over to that label.
  void Flush() {
    if (label_.empty()) return;
    text_ += label_ + (value_.empty() ? "" : " " + value_) + "\n";
    label_.clear();
    value_.clear();
  }
  std::string label_, value_, text_;
};

struct Sorted {
  std::string index;
  std::string letters;
  std::string log;  // the labels and final counters the sort shows
};

/// Runs one index through read-back, sort and final form, keys given in report order.
Sorted SortKeys(const std::vector<std::string>& keys, bool fold_case, bool site_layout) {
  std::string working;
  // Records are numbered from 1, so a number n in the sorted index stands for keys[n - 1].
  for (std::size_t i = 0; i < keys.size(); ++i) working += WorkingFormPair(keys[i], static_cast<long>(i + 1));
  Sorted out;
  {
    CounterLog screen;
    IndexSorter sorter;
    StringSource source(working);
    // Without this label the count from ReadBack would stay pending, and a single key would log
    // "Pass: 1" although no pass is made.
    screen.CounterLabel(0, 10, "Record:     ");  // as the run shows it before each index
    EXPECT_TRUE(sorter.ReadBack(&source, fold_case, static_cast<long>(keys.size()), "X.RDX", &screen).ok());
    sorter.Sort(&screen);
    StringSink index, letters;
    EXPECT_TRUE(sorter.WriteFinal(site_layout, &index, &letters, &screen).ok());
    out.index = index.text();
    out.letters = letters.text();
    // No later label closes the last "Record:" line, so End has to write it before text() is
    // taken.
    screen.End(1);
    out.log = screen.text();
  }
  return out;
}

/// The record numbers of a 4-byte index, in order.
std::vector<long> Records(const std::string& index) {
  std::vector<long> records;
  for (std::size_t p = 0; p + 4 <= index.size(); p += 4) records.push_back(sitedb::NumericValue(index.substr(p, 4)));
  return records;
}

TEST(IndexSorterTest, SmallIndexesByHand) {
  // Each expected index is a row of record numbers, blank-padded to four characters; each letter
  // line gives a first character and the first position that has it. For B, A, A, A, gap 2
  // exchanges positions 1 and 3 (records 3 2 1 4) and leaves the equal pair 2 and 4 alone; gap 1
  // then moves B past record 4, giving 3 2 4 1 and the letters A1 and B4.
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    bool fold_case;
    std::string index;
    std::string letters;
  } cases[] = {
      {"no records", {}, false, "", " 1\r\n"},
      {"one record", {"TX   "}, false, "1   ", "T1\r\n"},
      {"two records, one pass", {"WA   ", "TX   "}, false, "2   1   ", "T1\r\nW2\r\n"},
      {"three in order", {"A", "B", "C"}, false, "1   2   3   ", "A1\r\nB2\r\nC3\r\n"},
      // Worked by hand through gaps 2 and 1: equal keys do not keep report order.
      {"equal keys as the steps leave them", {"B", "A", "A", "A"}, false, "3   2   4   1   ", "A1\r\nB4\r\n"},
      {"all equal stay in report order", {"X", "X", "X", "X", "X"}, false, "1   2   3   4   5   ", "X1\r\n"},
      {"upper case before lower case", {"austin", "Austin", "AUSTIN"}, false, "3   2   1   ", "A1\r\na3\r\n"},
      {"case folded: all equal", {"austin", "Austin", "AUSTIN"}, true, "1   2   3   ", "A1\r\n"},
      {"empty keys first", {"Cole", "", "Baker", ""}, true, "2   4   3   1   ", " 1\r\nB3\r\nC4\r\n"},
      {"a proper prefix is smaller", {"AB ", "AB", "A"}, false, "3   2   1   ", "A1\r\n"},
      {"placeholder before letters", {"Zed", "?"}, false, "2   1   ", "?1\r\nZ2\r\n"},
      // Keys alike in their first sixteen bytes, and a zero byte against a shorter key.
      {"long keys, worked through gaps 2 and 1",
       {"ABCDEFGHIJKLMNOPZ", "ABCDEFGHIJKLMNOPA", "ABCDEFGHIJKLMNOP", std::string("ABCDEFGHIJKLMNOP\0", 17)},
       false, "3   4   2   1   ", "A1\r\n"},
      {"zero byte after a prefix", {std::string("A\0B", 3), "A"}, false, "2   1   ", "A1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sorted s = SortKeys(c.keys, c.fold_case, false);
    EXPECT_EQ(s.index, c.index);
    EXPECT_EQ(s.letters, c.letters);
  }
}

// An entry here is ten characters, the five of the key and the record number padded to five.
// Right-aligned keys make byte order agree with numeric order (17, 500, 1600), and "    ?" comes
// first because its fourth character is a blank where "   17" has a digit.
TEST(IndexSorterTest, SiteLayoutCarriesItsKeysAndNoLetterTable) {
  Sorted s = SortKeys({"  500", "    ?", " 1600", "   17"}, false, true);
  EXPECT_EQ(s.index, "    ?2       174      5001     16003    ");
  EXPECT_EQ(s.letters, "");
}

// The first "Record:" counter comes from ReadBack and the last from WriteFinal. The gap starts at
// half the count, so no key or one key makes no pass, and three keys make one with gap 1.
TEST(IndexSorterTest, ScreenShowsPassesThenRecords) {
  EXPECT_EQ(SortKeys({}, false, false).log, "Record:\nPass:\nRecord:\n");
  EXPECT_EQ(SortKeys({"A"}, false, false).log, "Record: 1\nPass:\nRecord: 1\n");
  EXPECT_EQ(SortKeys({"B", "A", "C"}, false, false).log, "Record: 3\nPass: 1\nRecord: 3\n");
}

TEST(IndexSorterTest, FullIndexOf1600IsOrderedAndWhole) {
  // The fixed seed gives the same keys on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<std::string> keys;
  for (int i = 0; i < 1600; ++i) {
    std::string key;
    int length = static_cast<int>(rng() % 4);  // short keys, so many are equal or prefixes
    for (int k = 0; k < length; ++k) key += "aAbB"[rng() % 4];
    keys.push_back(key);
  }
  Sorted s = SortKeys(keys, true, false);
  ASSERT_EQ(s.index.size(), 6400u);
  std::vector<long> records = Records(s.index);
  // One element more than the records, so that a record number from 1 to 1600 is the subscript
  // itself.
  std::vector<bool> seen(1601, false);
  for (std::size_t p = 0; p < records.size(); ++p) {
    SCOPED_TRACE(p);
    // The range is asserted, not just expected, because the number is used as a subscript below.
    // 1600 entries, all in range and none seen twice, mean that every record is present.
    ASSERT_GE(records[p], 1);
    ASSERT_LE(records[p], 1600);
    EXPECT_FALSE(seen[records[p]]);
    seen[records[p]] = true;
    if (p > 0) {
      // The sorter compared folded keys, so the originals are folded here too; equal neighbours
      // are allowed.
      EXPECT_LE(sitedb::CompareBytes(sitedb::UpperAz(keys[records[p - 1] - 1]), sitedb::UpperAz(keys[records[p] - 1])),
                0);
    }
  }
  EXPECT_EQ(s.log, "Record: 1600\nPass: 10\nRecord: 1600\n");  // gaps 800 down to 1
  // About a quarter of the keys are empty, and an empty key sorts first and is entered under a
  // blank.
  EXPECT_EQ(s.letters.substr(0, 4), " 1\r\n");
  EXPECT_NE(s.index.find("1600"), std::string::npos);
}

/// The record numbers in the order the sort's steps leave them, done the plain way:
/// two parallel tables, whole keys compared, both exchanged together.
std::vector<long> PlainShellSort(std::vector<std::string> keys) {
  const long n = static_cast<long>(keys.size());
  std::vector<long> numbers(keys.size());
  for (long p = 0; p < n; ++p) numbers[p] = p + 1;
  for (long gap = n / 2; gap > 0; gap /= 2) {
    for (long i = gap + 1; i <= n; ++i) {
      // The key at position i moves down by steps of gap until the one below is not greater.
      // Stopping on equality matters: exchanging equal keys would give another order than Sort,
      // which also leaves them alone.
      for (long j = i - gap; j > 0 && sitedb::CompareBytes(keys[j - 1], keys[j + gap - 1]) > 0; j -= gap) {
        std::swap(keys[j - 1], keys[j + gap - 1]);
        std::swap(numbers[j - 1], numbers[j + gap - 1]);
      }
    }
  }
  return numbers;
}

TEST(IndexSorterTest, EqualKeysEndWhereThePlainStepsLeaveThem) {
  // Many equal keys (the order of equal keys is the sort's own, not report order),
  // keys alike beyond their first sixteen bytes, and zero bytes inside keys.
  struct Case {
    const char* name;
    int count;
    // Must not be empty, since its size is the divisor that picks each character.
    std::string alphabet;
    std::size_t max_length;
    // Prefix and random part together must stay within kMaxKeyLength (here at most 20 + 3), or
    // ReadBack would cut keys that PlainShellSort compares whole. Twenty shared bytes also fill
    // the packed prefix, so Greater has to compare the full keys.
    std::string prefix;
    bool fold_case;
  } cases[] = {
      {"1600 short keys, case folded", 1600, "aAbB", 2, "", true},
      {"1600 short keys, as stored", 1600, "aAbB", 2, "", false},
      {"1600 keys alike in their first 20 bytes", 1600, "xy", 3, "ABCDEFGHIJKLMNOPQRST", false},
      {"zero bytes and blanks", 700, std::string("\0\1 ", 3), 4, "", false},
      {"two records", 2, "ab", 1, "", false},
      {"three records", 3, "a", 1, "", false},
      {"an odd count", 37, "ab", 2, "", true},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> keys, ordered;
    for (int i = 0; i < c.count; ++i) {
      std::string key = c.prefix;
      for (std::size_t k = rng() % (c.max_length + 1); k > 0; --k) key += c.alphabet[rng() % c.alphabet.size()];
      keys.push_back(key);
      // The plain sort does no folding, so it is given the keys as ReadBack will store them.
      ordered.push_back(c.fold_case ? sitedb::UpperAz(key) : key);
    }
    // Record numbers are compared rather than keys, as only they tell equal keys apart.
    EXPECT_EQ(Records(SortKeys(keys, c.fold_case, false).index), PlainShellSort(ordered));
  }
}

TEST(IndexSorterTest, ReadBackKeepsLimitsAndLoneLineFeeds) {
  // The first key and the second number are over their limits of 30 and 5. What is cut off must be
  // skipped up to the CR LF, or the following lines would be taken for the wrong field.
  std::string working = WorkingFormPair(std::string(40, 'k'), 1) + WorkingFormPair("a\nb", 1234567) +
                        WorkingFormPair("", 3);
  RecordingTextConsole console;
  LogScreen screen(&console);
  IndexSorter sorter;
  StringSource source(working);
  ASSERT_TRUE(sorter.ReadBack(&source, true, 3, "CITY.RDX", &screen).ok());
  EXPECT_EQ(sorter.key(1), std::string(30, 'K'));
  EXPECT_EQ(sorter.key(2), "A\nB");
  EXPECT_EQ(sorter.record_number(2), "12345");
  // An empty line is a valid empty key, not the end of the text.
  EXPECT_EQ(sorter.key(3), "");
}

TEST(IndexSorterTest, EveryKeyWrittenReadsBackAsItWasAndNoOtherIsWritten) {
  // Each byte at the start, in the middle and at the end of a City, the second of three
  // records: written by the one writer of the working forms, then read back. Only a CR
  // and 0x1A are refused, and with them nothing of that record is written.
  const std::size_t city = static_cast<std::size_t>(
      std::find(kReadingOrder.begin(), kReadingOrder.end(), IndexId::kCity) - kReadingOrder.begin());
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    for (const std::string& key : {std::string(1, c) + "key", "ke" + std::string(1, c) + "y", "key" + std::string(1, c),
                                   std::string(2, c)}) {
      SCOPED_TRACE(testing::Message() << "byte " << b << " in \"" << key << "\"");
      StringSink sinks[kReadingOrder.size()];
      const std::vector<std::string> keys = {"before", key, "after"};
      bool refused = false;
      for (std::size_t r = 0; r < keys.size() && !refused; ++r) {
        SiteFields fields;
        fields.Set(sitedb::Field::kCity, keys[r]);
        fields.Set(sitedb::Field::kSysopName, "Sys Op");
        sitedb::Status status = AppendWorkingFormPairs(sinks, static_cast<long>(r + 1), fields);
        if (!status.ok()) {
          EXPECT_EQ(status.code, sitedb::Status::Code::kUnfit);
          EXPECT_EQ(sinks[city].text(), WorkingFormPair("before", 1));
          refused = true;
        }
      }
      EXPECT_EQ(refused, c == '\r' || c == '\x1a');
      if (refused) continue;
      RecordingTextConsole console;
      LogScreen screen(&console);
      IndexSorter sorter;
      StringSource source(sinks[city].text());
      ASSERT_TRUE(sorter.ReadBack(&source, false, 3, "CITY.RDX", &screen).ok());
      for (long p = 1; p <= 3; ++p) {
        EXPECT_EQ(sorter.key(p), keys[p - 1]);
        EXPECT_EQ(sorter.record_number(p), std::to_string(p));
      }
    }
  }
  // Such a byte in no key (the Sysop's Name is none) is written as any other.
  StringSink sinks[kReadingOrder.size()];
  SiteFields fields;
  fields.Set(sitedb::Field::kSysopName, "Sys\rOp");
  EXPECT_TRUE(AppendWorkingFormPairs(sinks, 1, fields).ok());
  // The refusal names the record, the index and the byte, and shows the key.
  fields.Set(sitedb::Field::kBbsName, std::string("N\r\0\x81x", 5));
  EXPECT_EQ(AppendWorkingFormPairs(sinks, 7, fields).where,
            "record 7's key in BBSNAME.RDX holds 0x0D (^M), which the index's working form cannot carry "
            "(\"N^M^@?x\")");
}

TEST(IndexSorterTest, WorkingFormThatEndsEarlyFails) {
  RecordingTextConsole console;
  LogScreen screen(&console);
  IndexSorter sorter;
  // The text stops between the second key and its number, so the key is read and the number is
  // not.
  StringSource source(WorkingFormPair("A", 1) + "B\r\n");
  sitedb::Status status = sorter.ReadBack(&source, false, 2, "HUB.RDX", &screen);
  EXPECT_EQ(status.system_error, ENODATA);
  EXPECT_EQ(status.where, "reading HUB.RDX");
}

TEST(IndexOrderTest, EachOrderTakesEveryIndexOnce) {
  for (const auto& order : {kReadingOrder, kSortingOrder}) {
    // The set drops duplicates, so a full count means no index is repeated or left out.
    // InstalledFileNames is built from kSortingOrder, and an index absent there would never be
    // installed.
    std::set<IndexId> ids(order.begin(), order.end());
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(sitedb::kIndexCount));
  }
  EXPECT_EQ(WorkingFormPair("TX   ", 12), "TX   \r\n12\r\n");
}

}  // namespace
}  // namespace builder
