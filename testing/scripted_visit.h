// Test harness for scripted visits: a scratch database directory, a Visit on a
// ScriptedConsole, runs to the door's end, and look-ups in the transcript.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doorkit/console.h"
#include "door/visit.h"
#include "testing/golden_screens.h"
#include "sitedb/database.h"
#include "sitedb/index_file.h"
#include "sitedb/site_record.h"
#include "testing/scratch_dir.h"
#include "testing/scripted_console.h"

namespace test_support {



/// The values a test host hands the door unless a test says otherwise.
inline doorkit::Supplied TestSupplied() {
  doorkit::Supplied supplied;
  supplied.caller_name = "Ada Tester";
  supplied.bbs_name = "Test Board";
  supplied.sysop_first_name = "Sam";
  supplied.sysop_last_name = "Sysop";
  supplied.minutes_left = 45;
  return supplied;
}

/// A site record with the given fields set, the rest blank.
inline sitedb::SiteRecord MakeRecord(std::initializer_list<std::pair<sitedb::Field, std::string_view>> fields) {
  sitedb::SiteRecord record;
  for (const auto& [field, value] : fields) record.Set(field, value);
  return record;
}

/// A Visit on a ScriptedConsole whose database directory is a scratch directory.
/// Script keys on `con` (AddKey/AddKeys), then Run() the whole visit, or open the
/// console and run one screen with RunScreen().
class ScriptedVisit {
 public:
  explicit ScriptedVisit(doorkit::Supplied supplied = TestSupplied())
      : con(std::move(supplied)), visit(con) {
    visit.db_dir = dir.path();
  }

  ScratchDir dir;
  ScriptedConsole con;
  door::Visit visit;

  // --- The database ---
  /// VESKLIST.DAT holding `records`, in order (record 1 first).
  void WriteSiteFile(const std::vector<sitedb::SiteRecord>& records) const {
    std::string bytes;
    for (const sitedb::SiteRecord& record : records) bytes += record.bytes();
    dir.WriteFile(sitedb::kSiteFileName, bytes);
  }
  /// An .RDX file of 4-byte entries (`name` such as "CITY.RDX").
  void WriteIndex(std::string_view name, const std::vector<long>& record_numbers) const {
    std::string bytes;
    for (long number : record_numbers) bytes += sitedb::EncodeIndexEntry(number);
    dir.WriteFile(name, bytes);
  }
  /// A letter table from its lines ("A1", "D120"), each ended with CR LF.
  void WriteLetterTable(std::string_view name, const std::vector<std::string>& lines) const {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    dir.WriteFile(name, bytes);
  }
  /// The smallest database the start-up check accepts: an empty LOCATE.ALF and an
  /// empty VESKLIST.DAT.
  void WriteEmptyDatabase() const {
    dir.WriteFile(sitedb::LetterTableName(sitedb::IndexId::kLocate), "");
    dir.WriteFile(sitedb::kSiteFileName, "");
  }

  // --- Running ---
  /// Runs the whole visit from start-up to the door's end and returns how it ended.
  doorkit::DoorEnd Run() {
    try {
      door::RunVisit(visit);
    } catch (const doorkit::DoorEnd& end) {
      return end;
    }
  }

  /// Gives the console the door's identity and opens it, as start-up does, without
  /// start-up's screens; the transcript is cleared afterwards.
  void OpenConsole() {
    con.SetIdentity(door::DoorIdentity());
    con.Open();
    con.ClearTranscript();
  }

  /// Runs `screen` (a callable taking Visit&) to its end. Returns the DoorEnd if the
  /// door ended in it; an IdleTimeout is let through to the test.
  template <class F>
  std::optional<doorkit::DoorEnd> RunScreen(F&& screen) {
    try {
      std::forward<F>(screen)(visit);
    } catch (const doorkit::DoorEnd& end) {
      return end;
    }
    return std::nullopt;
  }

  // --- The transcript ---
  using Event = ScriptedConsole::Event;

  /// Every output operation, in order.
  std::vector<doorkit::Output> Outputs() const {
    std::vector<doorkit::Output> outputs;
    for (const Event& event : con.transcript()) {
      if (event.kind == Event::Kind::kOutput) outputs.push_back(event.output);
    }
    return outputs;
  }
  /// Every output operation since the `from`-th, each as Describe() writes it.
  std::vector<std::string> Described(std::size_t from = 0) const {
    std::vector<std::string> lines;
    std::size_t index = 0;
    for (const Event& event : con.transcript()) {
      if (event.kind != Event::Kind::kOutput) continue;
      if (index++ >= from) lines.push_back(Describe(event.output));
    }
    return lines;
  }
  /// The position among the outputs of the first one whose text is exactly `text`, at
  /// or after position `from`; -1 when there is none.
  long IndexOfOutput(std::string_view text, std::size_t from = 0) const {
    long index = 0;
    for (const Event& event : con.transcript()) {
      if (event.kind != Event::Kind::kOutput) continue;
      if (static_cast<std::size_t>(index) >= from && event.output.text == text) return index;
      ++index;
    }
    return -1;
  }
  /// The first output whose text is exactly `text`, at or after output `from`.
  std::optional<doorkit::Output> FindOutput(std::string_view text, std::size_t from = 0) const {
    long index = IndexOfOutput(text, from);
    if (index < 0) return std::nullopt;
    return Outputs()[static_cast<std::size_t>(index)];
  }
  /// The first output event (with its virtual time) whose text is exactly `text`, or null.
  const Event* FindEvent(std::string_view text) const {
    for (const Event& event : con.transcript()) {
      if (event.kind == Event::Kind::kOutput && event.output.text == text) return &event;
    }
    return nullptr;
  }
  /// How many outputs have exactly `text`.
  int CountOutputs(std::string_view text) const {
    int count = 0;
    for (const Event& event : con.transcript()) {
      count += event.kind == Event::Kind::kOutput && event.output.text == text ? 1 : 0;
    }
    return count;
  }
  /// How many outputs of the given kind (clear screens, say) the transcript holds.
  int CountOutputs(doorkit::Output::Kind kind) const {
    int count = 0;
    for (const Event& event : con.transcript()) {
      count += event.kind == Event::Kind::kOutput && event.output.kind == kind ? 1 : 0;
    }
    return count;
  }
  /// The number of output operations so far.
  std::size_t OutputCount() const {
    std::size_t count = 0;
    for (const Event& event : con.transcript()) count += event.kind == Event::Kind::kOutput ? 1 : 0;
    return count;
  }
  /// True when the plain text of the whole visit contains `text`.
  bool Shows(std::string_view text) const { return con.PlainText().find(text) != std::string::npos; }
  /// How many times the plain text of the whole visit contains `text`.
  int CountShown(std::string_view text) const {
    std::string plain = con.PlainText();
    int count = 0;
    for (std::size_t at = plain.find(text); at != std::string::npos; at = plain.find(text, at + 1)) ++count;
    return count;
  }
  /// Virtual times of every bell.
  std::vector<double> Bells() const { return con.BellTimes(); }
  /// How many events of the given kind (page prompts, pauses for a key, timed waits)
  /// the transcript holds.
  int CountEvents(Event::Kind kind) const {
    int count = 0;
    for (const Event& event : con.transcript()) count += event.kind == kind ? 1 : 0;
    return count;
  }
  /// The seconds of every timed wait, in order.
  std::vector<double> Waits() const {
    std::vector<double> waits;
    for (const Event& event : con.transcript()) {
      if (event.kind == Event::Kind::kWait) waits.push_back(event.seconds);
    }
    return waits;
  }

  /// One output as a line for golden lists: kind (with its line ends), colour, marks,
  /// and the text between bars with control bytes as \xNN, e.g.
  /// `high c7 +centre |The Vesk List Door|` or `para/2 c3 | presents|`.
  static std::string Describe(const doorkit::Output& output) {
    static constexpr const char* kKinds[] = {"clear", "text", "high", "line", "para"};
    std::string line = kKinds[static_cast<int>(output.kind)];
    if (output.kind == doorkit::Output::Kind::kParagraph) line += "/" + std::to_string(output.line_ends);
    if (output.kind == doorkit::Output::Kind::kClearScreen) return line;
    line += " c" + std::to_string(output.colour);
    if (output.marks & doorkit::kCentre) line += " +centre";
    if (output.marks & doorkit::kAlert) line += " +alert";
    if (output.marks & doorkit::kPrompt) line += " +prompt";
    if (output.marks & doorkit::kData) line += " +data";
    line += " |";
    for (unsigned char c : output.text) {
      if (c < 32 || c == 127) {
        static constexpr char kHex[] = "0123456789abcdef";
        line += "\\x";
        line += kHex[c >> 4];
        line += kHex[c & 15];
      } else {
        line += static_cast<char>(c);
      }
    }
    return line + "|";
  }
};

}  // namespace test_support
