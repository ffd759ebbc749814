// The door console: the one interface through which the door talks to its caller.
//
// Catalogue
//   identity     SetIdentity (before Open), Open, is_open
//   supplied     caller_name, bbs_name, sysop_first_name, sysop_last_name, MinutesLeft, ansi
//   output       ClearScreen, Text, Highlighted, Line, Paragraph (each one buffered write)
//   colour       colour_switch / set_colour_switch; codes 1..7, 0 = the default colour
//   input        PollKey, PollLineEdit (a short slice), PollKeyUntil, PollLineEditUntil
//                (asleep until a key or a given moment, watching a companion's
//                descriptors too when given one), PauseForKey, PagePrompt;
//                last_key, input_text
//   relay        Relay: the caller's line joined to a connection out (relay.h)
//   time         Now, Wait
//   ending       EndDoor, EndDoorAfterFailure (both throw DoorEnd, never return)
//   time limit   the supplied minutes count down from Open; when they run out, a poll or
//                wait writes kTimeUpNotice and throws DoorEnd{kTimeUp}
//   before Open  output goes to WriteLocal (the caller is not on the line yet)
//
// Two implementations: TerminalConsole (a caller on stdio or a telnet socket) and, in the
// test-support library, ScriptedConsole (a virtual clock, scripted keys, a transcript).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "doorkit/relay.h"

namespace doorkit {

/// Thrown when the visit is over. Caught once, in main, which exits with `status`.
/// Nothing of the door runs after it is thrown.
struct DoorEnd {
  enum class Reason {
    kOrderly,   // the door asked to end
    kFailure,   // the door ended after reporting a failure
    kHangUp,    // the caller's line is gone
    kTimeUp,    // the caller's minutes ran out
  };
  Reason reason;
  int status;
};

/// Exit statuses the BBS host sees.
inline constexpr int kExitOrderly = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitHangUp = 2;
inline constexpr int kExitTimeUp = 3;
inline constexpr int kExitUsage = 4;  // bad command line or drop file: before any visit

/// One-shot marks for the next output.
enum Mark : unsigned {
  kNoMark = 0,
  kCentre = 1,  // centre the text on the 80-column line
  kAlert = 2,   // ring the bell with it
  kPrompt = 4,  // the text is a prompt the caller answers (shown like any other text)
  kData = 8,    // the text is outside data (a site record): every byte is shown as one
                // printable cell, so no byte of it can move the cursor, ring the bell or
                // start an escape sequence
};

/// Keys as the door sees them: empty = no key; one byte = that key (Enter is "\r",
/// backspace "\b"); two bytes "\0" + code = an extended key (arrows, function keys),
/// which no single-key choice of the door matches.
using Key = std::string;
inline constexpr char kEnter = '\r';

namespace ext {  // second byte of an extended key
inline constexpr char kUp = 'H', kDown = 'P', kLeft = 'K', kRight = 'M';
inline constexpr char kHome = 'G', kEnd = 'O', kInsert = 'R', kDelete = 'S';
inline constexpr char kPageUp = 'I', kPageDown = 'Q', kF1 = ';';
}  // namespace ext

/// What the program tells the console about itself before opening it.
struct Identity {
  std::string title;    // "The Vesk List Door"
  std::string version;  // as the title screen shows it
};

/// What the BBS host hands the door: from a drop file, the command line, or a test.
struct Supplied {
  std::string caller_name;
  std::string bbs_name;
  std::string sysop_first_name;
  std::string sysop_last_name;
  int minutes_left = 60;  // at the start of the visit
  bool ansi = true;       // the caller's terminal takes ANSI; without it no escape
                          // sequence is ever sent
};

/// One output operation as the console received it.
struct Output {
  enum class Kind { kClearScreen, kText, kHighlighted, kLine, kParagraph };
  Kind kind = Kind::kText;
  std::string text;
  int colour = 0;       // 0 = the console's default colour, else 1..7
  unsigned marks = 0;   // Mark bits
  int line_ends = 0;    // 0 for text and highlighted, 1 for line, the count for paragraph
  bool colour_on = true;  // the colour switch when it was written (off: no colour sequences)
};

/// The longest PollKey and PollLineEdit wait for a key, in seconds.
inline constexpr double kPollSlice = 0.05;
/// A moment that never comes: PollKeyUntil(kNever) waits for a key without end (the
/// time limit and a hang-up still end it).
inline constexpr double kNever = std::numeric_limits<double>::infinity();
/// The page prompt. Its answer is not echoed; the prompt is then erased with backspace,
/// blank, backspace over its own length, so the next text starts where it started.
inline constexpr std::string_view kPagePromptText = "More? (Y)es, (N)o, (C)ontinuous ";
/// The kit's only text of its own, on a fresh line when the caller's minutes run out.
inline constexpr std::string_view kTimeUpNotice = "Your time for this visit is used up.";

class Console {
 public:
  virtual ~Console() = default;

  // --- Identity and opening ---
  void SetIdentity(Identity identity) { identity_ = std::move(identity); }
  const Identity& identity() const { return identity_; }
  /// Opens the line; after it the supplied values and the colour switch hold. Starts the
  /// visit's time limit.
  void Open();
  bool is_open() const { return open_; }

  // --- Supplied values ---
  const std::string& caller_name() const { return supplied_.caller_name; }
  const std::string& bbs_name() const { return supplied_.bbs_name; }
  const std::string& sysop_first_name() const { return supplied_.sysop_first_name; }
  const std::string& sysop_last_name() const { return supplied_.sysop_last_name; }
  /// The minutes the caller has left now: counts down during the visit.
  int MinutesLeft();
  /// Whether the caller's terminal takes escape sequences at all.
  bool ansi() const { return supplied_.ansi; }

  // --- Colour switch: off sends no colour sequences at all ---
  bool colour_switch() const { return colour_switch_; }
  void set_colour_switch(bool on) { colour_switch_ = on; }

  // --- Output. Each operation writes its text in its colour with its marks, then the
  // colour falls back to the default and the marks are gone. ---
  void ClearScreen();
  void Text(std::string_view text, int colour = 0, unsigned marks = kNoMark);
  /// Like Text; keys in brackets ("(A)", "<ENTER>") may be shown highlighted.
  void Highlighted(std::string_view text, int colour = 0, unsigned marks = kNoMark);
  void Line(std::string_view text, int colour = 0, unsigned marks = kNoMark);
  void Paragraph(std::string_view text, int colour = 0, unsigned marks = kNoMark, int count = 2);

  // --- Input ---
  /// Input text and last key become empty.
  void ClearInput();
  const Key& last_key() const { return last_key_; }
  const std::string& input_text() const { return input_text_; }
  void set_input_text(std::string text) { input_text_ = std::move(text); }
  /// Waits at most a short slice (about 50 ms) for a key; last_key is it, or empty.
  void PollKey();
  /// Sleeps until a key comes or the visit's clock reads `until` (returns at once when
  /// it already does); last_key is the key, or empty. The time limit ends the door when
  /// it comes first. Key loops pass the next moment they have something to do, so an idle
  /// door does not wake in between.
  void PollKeyUntil(double until);
  /// PollKeyUntil watching `companion` as well (relay.h): its descriptors wake the wait
  /// as a key does, it is told what came, and the wait also returns at its Due moment
  /// and once it is Finished.
  void PollKeyUntil(double until, Companion& companion);
  /// Like PollKey, and edits the input text: a printable key is appended and echoed;
  /// Enter is reported as last key "\r" and not appended; backspace removes the last
  /// character from the input text and the screen; extended keys are never echoed.
  void PollLineEdit();
  /// PollKeyUntil with the editing of PollLineEdit.
  void PollLineEditUntil(double until);
  /// Returns after a key.
  void PauseForKey();
  /// Asks whether to go on; input text becomes "N" (stop), "C" (no more prompts) or
  /// anything else (go on).
  void PagePrompt();

  // --- Relay ---
  /// Joins the caller's line to `remote` (relay.h) until the remote closes, the caller
  /// sends the byte `escape`, or no byte moves either way for `idle_seconds`. Keys still
  /// queued are dropped first. The time limit and a hang-up end the door during it as
  /// anywhere else.
  RelayResult Relay(RelayRemote& remote, unsigned char escape, double idle_seconds);

  // --- Time ---
  /// Seconds on a clock that never goes back (the visit's clock).
  virtual double Now() = 0;
  /// Returns after `seconds`; a hang-up during it still ends the door.
  void Wait(double seconds);

  // --- Ending ---
  [[noreturn]] void EndDoor();
  [[noreturn]] void EndDoorAfterFailure();

  /// A line written where the caller cannot be reached (the console is not open).
  virtual void WriteLocal(std::string_view line) = 0;

 protected:
  /// The values the host supplied; implementations set them before or in DoOpen.
  void set_supplied(Supplied supplied) { supplied_ = std::move(supplied); }
  const Supplied& supplied() const { return supplied_; }

  // --- What an implementation provides ---
  /// What the console is about to wait for; a hook for transcripts (default: nothing).
  enum class Waiting { kPagePrompt, kPauseForKey };
  virtual void NoteWaiting(Waiting /*what*/) {}
  virtual void DoOpen() = 0;
  /// Sends one output operation (already in its final form) in one write. A line that
  /// is gone throws DoorEnd{kHangUp}.
  virtual void Emit(const Output& output) = 0;
  /// The next key, waiting at most `max_wait` seconds (infinite: until a key); nullopt
  /// when none came. A hang-up throws DoorEnd{kHangUp}.
  virtual std::optional<Key> ReadKey(double max_wait) = 0;
  /// The companion the current ReadKey watches too, or null.
  Companion* companion() const { return companion_; }
  /// The relay until the moment `until` (the time limit), which ends it by returning
  /// with result.end left kRemoteClosed while the remote is still open; a hang-up
  /// throws DoorEnd{kHangUp}.
  virtual RelayResult DoRelay(RelayRemote& remote, unsigned char escape, double idle_seconds,
                              double until) = 0;
  /// Sleeps `seconds` while watching the line (a hang-up throws).
  virtual void Sleep(double seconds) = 0;
  /// Called once before DoorEnd is thrown: flush and restore the line.
  virtual void Close(DoorEnd::Reason reason) = 0;

  /// The one way out of the door: closes the line, takes the console out of the visit
  /// (is_open is false from here on) and throws DoorEnd with the reason's exit status.
  [[noreturn]] void End(DoorEnd::Reason reason);

 private:
  void CheckTimeLimit();
  /// When the caller's minutes run out on the visit's clock (kNever before Open).
  double TimeLimitAt() const;
  void Write(Output::Kind kind, std::string_view text, int colour, unsigned marks, int line_ends);

  Identity identity_;
  Supplied supplied_;
  bool open_ = false;
  bool started_ = false;  // opened once: the time limit runs from then on
  bool colour_switch_ = true;
  double opened_at_ = 0;
  Key last_key_;
  std::string input_text_;
  Companion* companion_ = nullptr;
};

}  // namespace doorkit
