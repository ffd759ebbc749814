// The ANSI console and the builder's screen, in its screen and its log forms.
#include "builder/text_screen.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace builder {

namespace {

constexpr std::string_view kHeartUtf8 = "\xe2\x99\xa5";
constexpr int kCentreBlankColumns = 66;
constexpr int kCounterColumn = 42;
constexpr int kBannerColumn = 23;
constexpr int kErrorRow = 16;

// Counts bytes, and a heart is still one byte here: the 45-byte motto starts at 40 - 22 = 18. A
// text has to stay under 80 bytes, since 80 already gives column 0.
int CentredColumn(std::string_view text) { return 40 - static_cast<int>(text.size()) / 2; }

/// Replaces each heart code by the UTF-8 heart.
std::string WithHearts(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == kHeart) {
      out += kHeartUtf8;
    } else {
      out += c;
    }
  }
  return out;
}

std::string TrimBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  // Leaves before substr, which would throw on a start of npos.
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

void AnsiConsole::Append(std::string_view bytes) {
  out_ += bytes;
  if (out_.size() >= 4096) Flush();
}

void AnsiConsole::Flush() {
  std::size_t done = 0;
  while (done < out_.size()) {
    ssize_t n = write(fd_, out_.data() + done, out_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A result of zero ends the loop too, which would otherwise spin without progress.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  out_.clear();
}

void AnsiConsole::Clear() { Append("\x1b[2J\x1b[H"); }

void AnsiConsole::MoveTo(int column, int row) {
  Append("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void AnsiConsole::SetAttribute(int attribute) {
  if (attribute == attribute_) return;  // a sequence that changes nothing is not sent
  attribute_ = attribute;
  // The console's colour numbers run blue-green-red; ANSI's run red-green-blue.
  static constexpr int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int colour = attribute & 15;
  // Yellow is 14: 14 & 7 = 6, kAnsiOrder[6] = 3, and the bright base 90 makes 93.
  int fg = (colour >= 8 ? 90 : 30) + kAnsiOrder[colour & 7];
  // The leading 0 resets everything first, so an earlier blink ends when the next attribute lacks
  // it.
  std::string seq = "\x1b[0;" + std::to_string(fg) + ";40";
  if (attribute & kBlink) seq += ";5";
  seq += "m";
  Append(seq);
}

void AnsiConsole::Write(std::string_view text) { Append(WithHearts(text)); }

void AnsiConsole::HideCursor() { Append("\x1b[?25l"); }

void AnsiConsole::RestoreCursor() {
  Append(kAnsiRestore);
  // The restore sequence has reset the colours, so the remembered one no longer holds; -1 makes
  // the next SetAttribute send its sequence.
  attribute_ = -1;
  Flush();
}

void AnsiConsole::Wait(int milliseconds) {
  Flush();
  // The nanosecond part has to stay below one second: 2500 ms becomes 2 s and 500,000,000 ns.
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
  // nanosleep leaves the unslept time in left, so after a signal the loop sleeps only the rest.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void ConsoleScreen::Begin() {
  console_->Clear();
  console_->HideCursor();
  console_->SetAttribute(kWhite);
}

void ConsoleScreen::Clear() { console_->Clear(); }

void ConsoleScreen::SetColour(int attribute) { console_->SetAttribute(attribute); }

void ConsoleScreen::CentredLine(int row, std::string_view text) {
  console_->MoveTo(1, row);
  // Wipes what a longer earlier text left in columns 1-66. The blanks move the cursor, hence the
  // second MoveTo.
  console_->Write(std::string(kCentreBlankColumns, ' '));
  console_->MoveTo(CentredColumn(text), row);
  console_->Write(text);
}

void ConsoleScreen::TextAt(int column, int row, std::string_view text) {
  console_->MoveTo(column, row);
  console_->Write(text);
}

void ConsoleScreen::CounterLabel(int column, int row, std::string_view text) {
  if (column == 0) {
    CentredLine(row, text);
  } else {
    TextAt(column, row, text);
  }
}

void ConsoleScreen::Counter(int row, long value) {
  console_->SetAttribute(kYellow);
  console_->MoveTo(kCounterColumn, row);
  console_->Write(std::to_string(value));
  console_->SetAttribute(kWhite);
}

void ConsoleScreen::Banner(int row) {
  console_->MoveTo(kBannerColumn, row);
  console_->SetAttribute(kRed);
  console_->Write(std::string(1, kHeart));
  console_->SetAttribute(kWhite);
  console_->Write(kBannerCredits);
  console_->SetAttribute(kRed);
  console_->Write(std::string(1, kHeart));
  console_->SetAttribute(kLightCyan);
  CentredLine(row + 2, kBannerMotto);
  console_->SetAttribute(kWhite);
}

void ConsoleScreen::Wait(int milliseconds) { console_->Wait(milliseconds); }

void ConsoleScreen::End(int row) {
  console_->MoveTo(1, row);
  console_->RestoreCursor();
}

void ConsoleScreen::ErrorLine(std::string_view text) {
  // Below everything the run draws, so that the progress stays readable above it.
  console_->SetAttribute(kWhite);
  console_->MoveTo(1, kErrorRow);
  console_->Write(text);
  End(kErrorRow + 1);
}

// Writes at once, ahead of any text still held in text_, so callers run FlushText first to keep
// the log in order.
void LogScreen::Line(std::string_view text) {
  std::string line = WithHearts(TrimBlanks(text));
  line += '\n';
  console_->Write(line);
}

void LogScreen::FlushText() {
  if (!text_pending_) return;
  text_pending_ = false;
  Line(text_);
}

// Held text goes out before the counters. counts_ and row_count_ are emptied together because
// row_count_ holds positions in counts_; a stale one would send Counter past the end of the
// vector. A second call in a row writes nothing.
void LogScreen::WriteCounters() {
  FlushText();
  for (const Count& count : counts_) {
    if (count.counted) Line(count.label + " " + std::to_string(count.value));
  }
  counts_.clear();
  for (int& index : row_count_) index = 0;
}

void LogScreen::Clear() { WriteCounters(); }

void LogScreen::CentredLine(int, std::string_view text) {
  FlushText();
  Line(text);
}

void LogScreen::TextAt(int, int row, std::string_view text) {
  // Pieces join in the order of the calls, whatever their columns; another row, or any call that
  // flushes, ends the line.
  if (text_pending_ && text_row_ == row) {
    text_ += text;
    return;
  }
  FlushText();
  text_pending_ = true;
  text_row_ = row;
  text_ = std::string(text);
}

void LogScreen::CounterLabel(int, int row, std::string_view text) {
  FlushText();
  // row_count_ has slots for rows 1-25, with slot 0 unused. A label outside them is dropped, and
  // Counter then writes its values as bare lines.
  if (row < 1 || row > 25) return;
  // A label that comes again in the same phase (each index's "Record:") names the
  // same counter, which keeps its place and takes the later values.
  std::string label = TrimBlanks(text);
  for (std::size_t k = 0; k < counts_.size(); ++k) {
    if (counts_[k].row == row && counts_[k].label == label) {
      // Stored as k + 1, because 0 means that the row has no label.
      row_count_[row] = static_cast<int>(k) + 1;
      return;
    }
  }
  counts_.push_back(Count{row, label, false, 0});
  row_count_[row] = static_cast<int>(counts_.size());
}

void LogScreen::Counter(int row, long value) {
  // Counted once for every site and index entry, so the common case is kept short.
  if (row >= 1 && row <= 25 && row_count_[row] != 0) {
    Count& count = counts_[row_count_[row] - 1];
    count.counted = true;
    count.value = value;
    return;
  }
  UnlabelledCounter(value);
}

void LogScreen::UnlabelledCounter(long value) {
  FlushText();
  Line(std::to_string(value));
}

void LogScreen::Banner(int) {
  // Flushed before the check, so that even a repeated banner ends the held line.
  FlushText();
  if (banner_written_) return;
  banner_written_ = true;
  std::string credits(1, kHeart);
  credits += kBannerCredits;
  credits += kHeart;
  Line(credits);
  Line(kBannerMotto);
}

void LogScreen::End(int) { WriteCounters(); }

void LogScreen::ErrorLine(std::string_view text) {
  WriteCounters();
  Line(text);
  if (errors_ != nullptr) {
    // The log goes out first, so that the error copy follows it when both streams share one
    // destination.
    console_->Flush();
    errors_->Write(std::string(text) + "\n");
    errors_->Flush();
  }
}

void LogScreen::EndOfPhase() { WriteCounters(); }

}  // namespace builder
