// The pictures of the door (door_pictures, scripts/render_screen.py): drawn afresh from the
// real door, each read back cell by cell from its PNG, and what it shows held against the
// golden screens, so that a picture can neither go stale nor show what the door does not.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/golden_screens.h"
#include "testing/scratch_dir.h"

namespace test_support {
namespace {

const std::string kDoorPictures = DOOR_PICTURES_PATH;
const std::string kPython = PYTHON_PATH;
const std::string kRenderer = RENDERER_PATH;

constexpr int kRows = 25;
constexpr int kCols = 80;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Standard output of a shell command line, and whether it exited 0.
bool Output(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output->append(buffer, n);
  int status = pclose(pipe);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text rows of a screen file, blanks on the right dropped, as the golden rows are.
std::vector<std::string> TextRows(const std::vector<std::string>& lines) {
  std::vector<std::string> rows(lines.begin(), lines.begin() + kRows);
  for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

// `rows` from the top, every other row of the 25 empty.
std::vector<std::string> Screen(std::vector<std::string> rows) {
  rows.resize(kRows);
  return rows;
}

struct Picture {
  const char* name;
  std::vector<std::string> golden;
};

TEST(DoorPicturesTest, EachPictureShowsItsGoldenScreenInColour) {
  ScratchDir out;
  std::string ignored;
  ASSERT_TRUE(Output(Quoted(kDoorPictures) + " --screens " + Quoted(out.path()), &ignored));

  // The DORINFO1.DEF of door_pictures: "Starlight BBS" is 13 long, as "Vesk Test BBS" of
  // the terminal tests is: greeting margin 29, item margin 25.
  std::vector<std::string> site = BrowserHeadingRows(kDalCount, "City");
  for (const std::string& row : BrowserBlockRows(kDalSites[0], 1, kDalCount, 45, "City")) {
    site.push_back(row);
  }
  const Picture pictures[] = {
      {"main_menu", ScreenRows(MainMenuScreen("Starlight BBS", 29, 25, "Ada Quill", 45))},
      {"site_browser", site},
  };
  for (const Picture& picture : pictures) {
    SCOPED_TRACE(picture.name);
    std::string base = out.path() + "/" + picture.name;
    std::string screen = ReadFileAt(base + ".screen");
    std::vector<std::string> lines = Lines(screen);
    ASSERT_EQ(lines.size(), 2u * kRows) << screen;
    EXPECT_EQ(TextRows(lines), Screen(picture.golden));

    // The picture, read back glyph by glyph, is the screen: every character and colour.
    std::string read_back;
    ASSERT_TRUE(Output(Quoted(kPython) + " " + Quoted(kRenderer) + " --read " +
                           Quoted(base + ".png"),
                       &read_back));
    std::vector<std::string> shown = Lines(read_back);
    ASSERT_EQ(shown.size(), 2u * kRows) << "the picture is not 80 x 25 cells";
    for (int row = 0; row < 2 * kRows; ++row) {
      SCOPED_TRACE((row < kRows ? "text row " : "colour row ") + std::to_string(row % kRows));
      EXPECT_EQ(shown[row], lines[row]);
    }

    // In colour: the door's texts in more than one colour, on black.
    std::set<char> foregrounds, backgrounds;
    for (int row = kRows; row < 2 * kRows; ++row) {
      ASSERT_EQ(lines[row].size(), 2u * kCols);
      for (int col = 0; col < kCols; ++col) {
        if (lines[row][2 * col] != '.') foregrounds.insert(lines[row][2 * col]);
        backgrounds.insert(lines[row][2 * col + 1]);
      }
    }
    EXPECT_GE(foregrounds.size(), 3u);
    EXPECT_EQ(backgrounds, std::set<char>{'0'});
  }
}

// The renderer refuses what it cannot draw truly rather than draw something else.
TEST(DoorPicturesTest, TheRendererRefusesACharacterItHasNoGlyphFor) {
  ScratchDir dir;
  // U+20A7 (the peseta sign, CP437 0x9E) is not in the console font.
  dir.WriteFile("odd.screen", std::string("\xe2\x82\xa7") + "\n" + "70\n");
  std::string output;
  EXPECT_FALSE(Output(Quoted(kPython) + " " + Quoted(kRenderer) + " " +
                          Quoted(dir.path() + "/odd.screen") + " " +
                          Quoted(dir.path() + "/odd.png") + " 2>&1",
                      &output));
  EXPECT_NE(output.find("U+20A7"), std::string::npos) << output;
}

}  // namespace
}  // namespace test_support
