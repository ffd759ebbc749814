// A text console for tests: keeps the 80 x 25 screen with each cell's colour, records
// the waits instead of waiting, and keeps every written byte.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "builder/text_screen.h"

namespace test_support {

class RecordingTextConsole : public builder::TextConsole {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  RecordingTextConsole();
  void Clear() override;
  void MoveTo(int column, int row) override;
  void SetAttribute(int attribute) override { attribute_ = attribute; }
  /// Text past column 80 is dropped; a LF starts the next row.
  void Write(std::string_view text) override;
  void HideCursor() override { cursor_hidden_ = true; }
  void RestoreCursor() override { cursor_hidden_ = false; ++restores_; }
  /// Records the wait and the screen as it stands then, without waiting.
  void Wait(int milliseconds) override;

  /// The 80 characters of `row`.
  std::string Row(int row) const;
  /// `length` characters from `column` of `row`.
  std::string Text(int column, int row, int length) const;
  int AttributeAt(int column, int row) const;
  bool cursor_hidden() const { return cursor_hidden_; }
  int restores() const { return restores_; }
  int column() const { return column_; }
  int row() const { return row_; }
  int clears() const { return clears_; }
  const std::vector<int>& waits() const { return waits_; }
  /// `length` characters from `column` of `row` as the screen stood at wait `k` (from 0).
  std::string TextAtWait(std::size_t k, int column, int row, int length) const;
  int AttributeAtWait(std::size_t k, int column, int row) const;
  /// The same for the screen as it stood just before clear `k` (from 0).
  std::string TextBeforeClear(std::size_t k, int column, int row, int length) const;
  int AttributeBeforeClear(std::size_t k, int column, int row) const;
  /// Every byte passed to Write, in order.
  const std::string& written() const { return written_; }

 private:
  struct Cell {
    char c = ' ';
    int attribute = 7;
  };
  using Grid = std::array<std::array<Cell, kColumns>, kRows>;
  static std::string TextOf(const Grid& grid, int column, int row, int length);
  Grid cells_;
  std::vector<Grid> at_waits_;
  std::vector<Grid> before_clears_;
  int column_ = 1;
  int row_ = 1;
  int attribute_ = 7;
  bool cursor_hidden_ = false;
  int restores_ = 0;
  int clears_ = 0;
  std::vector<int> waits_;
  std::string written_;
};

}  // namespace test_support
