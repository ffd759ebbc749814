// The recording console of the builder's tests.
#include "testing/recording_console.h"

namespace builder {

// Clear fills the grid with blanks but also counts itself and stores a snapshot. Both are undone
// here, so that clear 0 is the first one made by the code under test.
RecordingConsole::RecordingConsole() {
  Clear();
  clears_ = 0;
  before_clears_.clear();
}

void RecordingConsole::Clear() {
  // The snapshot must be taken before the fill, or the text on the screen would be lost to
  // TextBeforeClear.
  before_clears_.push_back(cells_);
  for (auto& row : cells_) row.fill(Cell{' ', attribute_});
  column_ = row_ = 1;
  ++clears_;
}

void RecordingConsole::MoveTo(int column, int row) {
  column_ = column;
  row_ = row;
}

void RecordingConsole::Write(std::string_view text) {
  written_ += text;
  for (char c : text) {
    if (c == '\n') {
      column_ = 1;
      ++row_;
      continue;
    }
    // Text outside the grid is dropped, with no wrapping or scrolling, yet the column goes on
    // counting until a LF or MoveTo.
    if (row_ >= 1 && row_ <= kRows && column_ >= 1 && column_ <= kColumns) {
      cells_[row_ - 1][column_ - 1] = Cell{c, attribute_};
    }
    ++column_;
  }
}

std::string RecordingConsole::Row(int row) const { return Text(1, row, kColumns); }

std::string RecordingConsole::TextOf(const Grid& grid, int column, int row, int length) {
  std::string out;
  // Columns and rows count from 1. A length reaching past the right edge gives a shorter string,
  // not padding.
  for (int c = column; c < column + length && c <= kColumns; ++c) out += grid[row - 1][c - 1].c;
  return out;
}

std::string RecordingConsole::Text(int column, int row, int length) const {
  return TextOf(cells_, column, row, length);
}

void RecordingConsole::Wait(int milliseconds) {
  waits_.push_back(milliseconds);
  // Pushed together with the time, so entry k of both lists belongs to the same wait.
  at_waits_.push_back(cells_);
}

std::string RecordingConsole::TextAtWait(std::size_t k, int column, int row, int length) const {
  // A wait that was never recorded makes at() throw.
  return TextOf(at_waits_.at(k), column, row, length);
}

int RecordingConsole::AttributeAtWait(std::size_t k, int column, int row) const {
  return at_waits_.at(k)[row - 1][column - 1].attribute;
}

std::string RecordingConsole::TextBeforeClear(std::size_t k, int column, int row, int length) const {
  return TextOf(before_clears_.at(k), column, row, length);
}

int RecordingConsole::AttributeBeforeClear(std::size_t k, int column, int row) const {
  return before_clears_.at(k)[row - 1][column - 1].attribute;
}

int RecordingConsole::AttributeAt(int column, int row) const { return cells_[row - 1][column - 1].attribute; }

}  // namespace builder
