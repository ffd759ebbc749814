// The recording console of the builder's tests.
#include "testing/recording_text_console.h"

namespace test_support {

// Runs Clear for a first screen of blanks in attribute 7, then forgets the count and the empty
// grid it stored, so tests number clears from their own first one.
RecordingTextConsole::RecordingTextConsole() {
  Clear();
  clears_ = 0;
  before_clears_.clear();
}

void RecordingTextConsole::Clear() {
  before_clears_.push_back(cells_);
  // Blanks take the attribute set at that moment, so a colour chosen before Clear covers the whole
  // screen.
  for (auto& row : cells_) row.fill(Cell{' ', attribute_});
  column_ = row_ = 1;
  ++clears_;
}

void RecordingTextConsole::MoveTo(int column, int row) {
  column_ = column;
  row_ = row;
}

void RecordingTextConsole::Write(std::string_view text) {
  written_ += text;
  for (char c : text) {
    // Only LF is handled as a control; a CR would be stored as a character and take up a column.
    if (c == '\n') {
      column_ = 1;
      ++row_;
      continue;
    }
    if (row_ >= 1 && row_ <= kRows && column_ >= 1 && column_ <= kColumns) {
      cells_[row_ - 1][column_ - 1] = Cell{c, attribute_};
    }
    // Advances even off the screen: after 85 characters from column 1 the column is 86, and the
    // last five are found only in written_.
    ++column_;
  }
}

std::string RecordingTextConsole::Row(int row) const { return Text(1, row, kColumns); }

std::string RecordingTextConsole::TextOf(const Grid& grid, int column, int row, int length) {
  std::string out;
  // Stops at column 80: ten characters asked from column 78 come back as three.
  for (int c = column; c < column + length && c <= kColumns; ++c) out += grid[row - 1][c - 1].c;
  return out;
}

std::string RecordingTextConsole::Text(int column, int row, int length) const {
  return TextOf(cells_, column, row, length);
}

void RecordingTextConsole::Wait(int milliseconds) {
  waits_.push_back(milliseconds);
  // Copies the whole grid, so later writes leave what TextAtWait and AttributeAtWait read
  // unchanged.
  at_waits_.push_back(cells_);
}

std::string RecordingTextConsole::TextAtWait(std::size_t k, int column, int row, int length) const {
  return TextOf(at_waits_.at(k), column, row, length);
}

int RecordingTextConsole::AttributeAtWait(std::size_t k, int column, int row) const {
  return at_waits_.at(k)[row - 1][column - 1].attribute;
}

std::string RecordingTextConsole::TextBeforeClear(std::size_t k, int column, int row, int length) const {
  return TextOf(before_clears_.at(k), column, row, length);
}

int RecordingTextConsole::AttributeBeforeClear(std::size_t k, int column, int row) const {
  return before_clears_.at(k)[row - 1][column - 1].attribute;
}

int RecordingTextConsole::AttributeAt(int column, int row) const { return cells_[row - 1][column - 1].attribute; }

}  // namespace test_support
