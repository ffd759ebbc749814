// Tests of the ANSI console's bytes and of the builder's screen in its two forms.
#include "builder/text_screen.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testing/recording_text_console.h"

namespace builder {
namespace {

using test_support::RecordingTextConsole;

/// What an AnsiConsole sends for the calls `draw` makes.
template <typename Draw>
std::string AnsiBytes(Draw draw) {
  // mkstemp writes the chosen name over the X's, so this has to be a writable array, not a pointer
  // to a literal.
  char name[] = "/tmp/vlcreate_ansi_XXXXXX";
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  {
    // The inner block ends the console's life before the file is read: its destructor flushes, and
    // without that short outputs would still sit in the buffer.
    AnsiConsole console(fd);
    draw(console);
  }
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  // The writes left the shared file offset at the end, so reading has to start from a rewind.
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  unlink(name);
  return bytes;
}

TEST(AnsiConsoleTest, EachCallSendsItsSequence) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas capture nothing.
    void (*draw)(AnsiConsole&);
    std::string bytes;
  } cases[] = {
      {"clear", [](AnsiConsole& c) { c.Clear(); }, "\x1b[2J\x1b[H"},
      {"go to column and row", [](AnsiConsole& c) { c.MoveTo(42, 6); }, "\x1b[6;42H"},
      {"hide cursor", [](AnsiConsole& c) { c.HideCursor(); }, "\x1b[?25l"},
      {"restore cursor", [](AnsiConsole& c) { c.RestoreCursor(); }, "\x1b[0m\x1b[?25h"},
      {"heart", [](AnsiConsole& c) { c.Write("a\x03z"); }, "a\xe2\x99\xa5z"},
      {"white", [](AnsiConsole& c) { c.SetAttribute(kWhite); }, "\x1b[0;97;40m"},
      {"yellow", [](AnsiConsole& c) { c.SetAttribute(kYellow); }, "\x1b[0;93;40m"},
      {"light green", [](AnsiConsole& c) { c.SetAttribute(kLightGreen); }, "\x1b[0;92;40m"},
      {"light cyan", [](AnsiConsole& c) { c.SetAttribute(kLightCyan); }, "\x1b[0;96;40m"},
      {"red", [](AnsiConsole& c) { c.SetAttribute(kRed); }, "\x1b[0;31;40m"},
      {"blue", [](AnsiConsole& c) { c.SetAttribute(1); }, "\x1b[0;34;40m"},
      {"light grey", [](AnsiConsole& c) { c.SetAttribute(7); }, "\x1b[0;37;40m"},
      {"blinking yellow", [](AnsiConsole& c) { c.SetAttribute(kBlinkingYellow); }, "\x1b[0;93;40;5m"},
      {"an unchanged colour is not sent again",
       [](AnsiConsole& c) {
         // Three equal requests, one of them after a text, give a single sequence ahead of the x.
         c.SetAttribute(kWhite);
         c.SetAttribute(kWhite);
         c.Write("x");
         c.SetAttribute(kWhite);
       },
       "\x1b[0;97;40mx"},
      {"colour is sent again after a restore",
       [](AnsiConsole& c) {
         c.SetAttribute(kWhite);
         // Restoring forgets the remembered colour, so the same white has to appear on both sides
         // of the restore sequence.
         c.RestoreCursor();
         c.SetAttribute(kWhite);
       },
       "\x1b[0;97;40m\x1b[0m\x1b[?25h\x1b[0;97;40m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new console and file, so no colour remembered from one case can suppress a
    // sequence in the next.
    EXPECT_EQ(AnsiBytes(c.draw), c.bytes);
  }
}

TEST(AnsiConsoleTest, OutputIsSentBeforeAWait) {
  char name[] = "/tmp/vlcreate_ansi_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  AnsiConsole console(fd);
  console.Write("before");
  // The offset of the descriptor moves only when bytes are written, so it shows how much has been
  // sent.
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);  // still buffered
  // Even a wait of zero flushes first; the offset then equals the six bytes of the text.
  console.Wait(0);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 6);
  // Closing before the console is destroyed works because the wait emptied the buffer, leaving the
  // destructor's flush nothing to write.
  close(fd);
  unlink(name);
}

TEST(ConsoleScreenTest, CentredLinesCountersAndBanner) {
  RecordingTextConsole console;
  ConsoleScreen screen(&console);
  screen.Begin();
  EXPECT_TRUE(console.cursor_hidden());
  // Fills the whole row, so that the next check shows which columns are blanked and which are
  // kept.
  screen.TextAt(1, 5, std::string(80, 'x'));
  screen.CentredLine(5, "abcde");  // 40 - 5 / 2 = column 38
  // The text covers columns 38-42, blanks run on to 66 (24 of them), and the last 14 columns keep
  // their x.
  EXPECT_EQ(console.Row(5), std::string(37, ' ') + "abcde" + std::string(24, ' ') + std::string(14, 'x'));
  screen.CentredLine(7, "abcdef");  // an even length: column 37
  EXPECT_EQ(console.Text(37, 7, 6), "abcdef");

  screen.Counter(5, 1234);
  EXPECT_EQ(console.Text(42, 5, 4), "1234");
  EXPECT_EQ(console.AttributeAt(42, 5), kYellow);
  screen.TextAt(1, 9, "w");
  EXPECT_EQ(console.AttributeAt(1, 9), kWhite);  // back to white after a counter

  // Starts from a colour other than white, so the white seen after the banner must have been set
  // by the banner itself.
  screen.SetColour(kYellow);
  screen.Banner(12);
  EXPECT_EQ(console.Text(23, 12, 1), "\x03");
  EXPECT_EQ(console.AttributeAt(23, 12), kRed);
  // The first heart takes column 23 and the credits start at 24; their 33 characters put the
  // closing heart at 57.
  int end = 24 + static_cast<int>(kBannerCredits.size());
  EXPECT_EQ(console.Text(24, 12, static_cast<int>(kBannerCredits.size())), kBannerCredits);
  EXPECT_EQ(console.AttributeAt(24, 12), kWhite);
  EXPECT_EQ(console.AttributeAt(end, 12), kRed);
  // The motto's 45 characters start at 40 - 22 = 18, two rows below the credits.
  EXPECT_EQ(console.Text(40 - static_cast<int>(kBannerMotto.size()) / 2, 14, static_cast<int>(kBannerMotto.size())),
            kBannerMotto);
  EXPECT_EQ(console.AttributeAt(40, 14), kLightCyan);
  screen.TextAt(1, 20, "w");
  EXPECT_EQ(console.AttributeAt(1, 20), kWhite);

  screen.ErrorLine("Runtime error 028 writing CITY.RDX");
  // The message has 34 characters; reading 35 also shows that a blank follows it.
  EXPECT_EQ(console.Text(1, 16, 35), "Runtime error 028 writing CITY.RDX ");
  EXPECT_FALSE(console.cursor_hidden());
  EXPECT_EQ(console.row(), 17);
}

TEST(LogScreenTest, PlainLines) {
  struct Case {
    const char* name;
    void (*draw)(Screen&);
    std::string log;
  } cases[] = {
      {"centred line trimmed", [](Screen& s) { s.CentredLine(2, "  Hello  "); }, "Hello\n"},
      {"counter keeps only its final value",
       [](Screen& s) {
         s.CounterLabel(34, 6, "Record:  ");
         // None of the 500 values may reach the log by itself; the last one is written when the
         // phase ends.
         for (int i = 1; i <= 500; ++i) s.Counter(6, i);
         s.EndOfPhase();
         s.CentredLine(8, "Next");
       },
       "Record: 500\nNext\n"},
      {"a phase's counters once, at its end, in the order they came",
       [](Screen& s) {
         // Both rounds use the same two labels on row 10. The second round finds the existing
         // counters, so Record ends at 2 and Pass at 1, with Record still first, while the
         // headings are written at once.
         for (const char* index : {"Working on A.RDX", "Working on B.RDX"}) {
           s.CentredLine(8, index);
           s.CounterLabel(0, 10, "Record:     ");
           s.Counter(10, 3);
           s.CounterLabel(0, 10, "Pass:   ");
           s.Counter(10, 1);
           s.CounterLabel(0, 10, "Record:     ");
           s.Counter(10, 2);
         }
         s.EndOfPhase();
         s.CentredLine(2, "Done");
       },
       "Working on A.RDX\nWorking on B.RDX\nRecord: 2\nPass: 1\nDone\n"},
      {"the banner only once",
       [](Screen& s) {
         s.Banner(8);
         s.CentredLine(10, "Between");
         // The repeat is dropped whole, although it names another row.
         s.Banner(12);
       },
       "\xe2\x99\xa5" + std::string(kBannerCredits) + "\xe2\x99\xa5\n" + std::string(kBannerMotto) +
           "\nBetween\n"},
      {"a banner between a label and its counting",
       [](Screen& s) {
         s.CounterLabel(34, 6, "Record:  ");
         // The banner is written straight away but leaves the label in place, so the later count
         // still finds it and Clear writes it last.
         s.Banner(8);
         s.Counter(6, 7);
         s.Clear();
       },
       "\xe2\x99\xa5" + std::string(kBannerCredits) + "\xe2\x99\xa5\n" + std::string(kBannerMotto) +
           "\nRecord: 7\n"},
      {"a label that never counted",
       [](Screen& s) {
         s.CounterLabel(0, 10, "Pass:   ");
         // Two labels share the row and neither gets a value, so the end of the run leaves the log
         // empty.
         s.CounterLabel(0, 10, "Record:     ");
         s.End(9);
       },
       ""},
      {"pieces of one row join",
       [](Screen& s) {
         s.SetColour(kLightGreen);
         s.TextAt(17, 2, "VLCREATE.EXE, ");
         // A colour change between pieces must not break the join.
         s.SetColour(kWhite);
         s.TextAt(31, 2, "Version 10.1");
         s.TextAt(43, 2, ", normal termination");
         // The new row sends the joined line; End then sends this one.
         s.TextAt(1, 3, "next row");
         s.End(9);
       },
       "VLCREATE.EXE, Version 10.1, normal termination\nnext row\n"},
      {"error line after a count",
       [](Screen& s) {
         s.CounterLabel(34, 6, "Record:  ");
         s.Counter(6, 3);
         // The counter comes out before the error, showing how far the phase had got.
         s.ErrorLine("Runtime error 028 writing CITY.RDX");
       },
       "Record: 3\nRuntime error 028 writing CITY.RDX\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTextConsole console;
    {
      LogScreen screen(&console);
      screen.Begin();
      c.draw(screen);
      // Must send held text without passing the wait on, which the empty waits() below confirms.
      screen.Wait(2000);
    }
    // Checked after the inner block, so that whatever the screen's destructor writes is included.
    EXPECT_EQ(console.written(), c.log);
    EXPECT_TRUE(console.waits().empty());
    EXPECT_FALSE(console.cursor_hidden());
  }
}

TEST(LogScreenTest, ErrorLinesAlsoGoToTheErrorStream) {
  RecordingTextConsole out, errors;
  {
    // Only the error line may reach the second console; the ordinary line before it shows that the
    // two are kept apart.
    LogScreen screen(&out, &errors);
    screen.CentredLine(2, "Working on LOCATE.RPT");
    screen.ErrorLine("Runtime error 028 writing CITY.RDX: No space left on device");
  }
  EXPECT_EQ(out.written(), "Working on LOCATE.RPT\nRuntime error 028 writing CITY.RDX: No space left on device\n");
  EXPECT_EQ(errors.written(), "Runtime error 028 writing CITY.RDX: No space left on device\n");
}

}  // namespace
}  // namespace builder
