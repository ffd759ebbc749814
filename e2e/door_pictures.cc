// Draws the pictures of the door from the real vesklist: run on a pseudo-terminal over
// the sample database as a BBS host runs it, its main menu and a site in the record
// browser taken from the emulated screen, cell by cell with their colours, and drawn into
// PNG files by scripts/render_screen.py. scripts/screenshots.sh puts them in docs/.
//
// Run: build/e2e/door_pictures [--screens] OUT_DIR
// (--screens keeps each picture's screen file, NAME.screen, beside it, for the tests)
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "testing/door_terminal.h"

namespace {

using test_support::DoorRun;
using test_support::ScratchDir;
using test_support::VtermScreen;

const std::string kVesklist = VESKLIST_PATH;
const std::string kVlcreate = VLCREATE_PATH;
const std::string kExamples = EXAMPLES_DIR;
const std::string kPython = PYTHON_PATH;
const std::string kRenderer = RENDERER_PATH;

// The door pauses 4 seconds before its menu.
constexpr double kToMenu = 15;

// The caller and the BBS the pictures show, from a DORINFO1.DEF with ANSI and 45 minutes.
const char kDropFile[] =
    "Starlight BBS\r\nSam\r\nSysop\r\nCOM0\r\n0\r\n0\r\nAda\r\nQuill\r\nDallas\r\n1\r\n"
    "10\r\n45\r\n0\r\n";

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

char Hex(int colour) { return "0123456789abcdef"[colour & 15]; }

// The screen file render_screen.py draws: the rows of text, every row all 80 columns, then
// per row each cell's foreground ("." where the cell shows nothing) and background.
bool ScreenFile(const VtermScreen& screen, std::string* file, std::string* error) {
  std::string text, attributes;
  for (int row = 0; row < VtermScreen::kRows; ++row) {
    for (int col = 0; col < VtermScreen::kCols; ++col) {
      VtermScreen::Cell cell = screen.CellAt(row, col);
      if (!cell.indexed) {
        *error = "row " + std::to_string(row + 1) + " has a colour outside the 16";
        return false;
      }
      common::AppendUtf8(cell.character, &text);
      attributes += cell.character == U' ' ? '.' : Hex(cell.foreground);
      attributes += Hex(cell.background);
    }
    text += '\n';
    attributes += '\n';
  }
  *file = text + attributes;
  return true;
}

bool Fail(const std::string& what) {
  std::fprintf(stderr, "door_pictures: %s\n", what.c_str());
  return false;
}

// Writes NAME.png (and NAME.screen with `keep_screen`) in `out` from the screen.
bool Picture(const VtermScreen& screen, const std::string& name, const std::string& out,
             bool keep_screen, const ScratchDir& scratch) {
  std::string file, error;
  if (!ScreenFile(screen, &file, &error)) return Fail(name + ": " + error);
  std::string screen_path = (keep_screen ? out : scratch.path()) + "/" + name + ".screen";
  std::ofstream(screen_path, std::ios::binary) << file;
  std::string command = Quoted(kPython) + " " + Quoted(kRenderer) + " " + Quoted(screen_path) +
                        " " + Quoted(out + "/" + name + ".png");
  int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Fail(name + ": " + command + " failed");
  }
  return true;
}

bool Pictures(const std::string& out, bool keep_screens) {
  ScratchDir dir;
  if (dir.path().empty()) return Fail("no scratch directory");
  std::string copy = "cp " + Quoted(kExamples + "/LOCATE.RPT") + " " + Quoted(dir.path());
  if (std::system(copy.c_str()) != 0) return Fail("cannot copy the sample report");
  if (test_support::RunQuietly(kVlcreate, {}, dir.path()) != 0) return Fail("vlcreate failed");
  dir.WriteFile("DORINFO1.DEF", kDropFile);

  DoorRun run;
  if (!run.StartOnPty(kVesklist, {"-d", dir.path()}, dir.path())) return Fail("cannot start");
  auto settled = [&run](std::string_view text, double seconds) {
    if (!run.WaitForText(text, seconds)) return false;
    run.Pump(0.2);  // whatever the door still writes after it
    return true;
  };
  if (!settled("minutes remaining)", kToMenu)) return Fail("no main menu: " + run.bytes());
  if (!Picture(run.screen(), "main_menu", out, keep_screens, dir)) return false;

  // The road of one search: B (by City), 2 (a city), "dal" and Enter: the first site.
  run.Type("b");
  if (!settled("Press Choice (1 to 4)", 5)) return Fail("no City menu");
  run.Type("2");
  if (!settled("---)", 5)) return Fail("no City prompt");
  run.Type("dal\r");
  if (!settled("(M)ain Menu", 10)) return Fail("no site: " + run.bytes());
  if (!Picture(run.screen(), "site_browser", out, keep_screens, dir)) return false;

  run.HangUp();
  run.WaitForExit(5);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool keep_screens = !args.empty() && args[0] == "--screens";
  if (keep_screens) args.erase(args.begin());
  if (args.size() != 1) {
    std::fprintf(stderr, "Usage: door_pictures [--screens] OUT_DIR\n");
    return 64;
  }
  return Pictures(args[0], keep_screens) ? 0 : 1;
}
