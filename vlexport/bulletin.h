// The weekly bulletin: what the last build changed, as a file a BBS host shows its
// callers at logon (ANSI colour) or a sysop posts to a message area (plain text).
//
// Both forms are CP437 text with CR LF line ends, no line past 79 columns, laid out for
// an 80 x 24 screen; the host does the paging. A site's bytes stay CP437, as the door
// sends them to a CP437 caller, each control byte shown as the door shows it
// (common::Cp437DataCell), so nothing in the database moves a caller's cursor. The text
// form is the ANSI form without its colour sequences, byte for byte: CP437 too, as the
// message bases of the networks' hosts and readers take it.
//
// The lines, each optional part only when there is something to say:
//
//   heading     "The Vesk List: the update of 2026-12-20 04:30"  the change list's time
//   counts      "169 sites: 2 new, 1 changed, 1 removed."
//   per section a blank line, "New sites: 2", then one entry per site:
//     new       the site's line (BBS Name, city and state, Node ID), and its
//               "telnet host:port" line when the database has an address for it
//     changed   the site's line as it is now, then a line per field that changed,
//               "BBS Name: old -> new" (split over two lines when it would not fit),
//               and last, when its telnet address changed, "Telnet: old -> new" in
//               the same form, "(none)" for no address
//     removed   the site's line as it was
//     stopped   with probe results (vlprobe): the site's line, for each site that
//               stopped answering in the week up to the last probe ("Stopped
//               answering: 3"; three misses in a row, the old lists' rule)
//     again     the same for each that answered again after it had stopped
//               ("Answering again: 1")
//   tail        a blank line and "...and 37 more changes: What's New in The Vesk List
//               Door has them all." when the entries do not all fit the line limit
//
// Entries are never cut in two: the first that does not fit, with the tail's two lines,
// ends the list. A database without a change list, or a first build (every site new),
// gets a short bulletin that says so.
//
// The ANSI form sends only SGR sequences, each setting the whole state so that no colour
// the host left behind shows through, and only where the colour changes:
//
//   ESC [ 0 ; 1 ; 33 m   bright yellow: the heading
//   ESC [ 0 ; 37 m       light grey: the counts, places, field labels
//   ESC [ 0 ; 1 ; 36 m   bright cyan: a section's heading
//   ESC [ 0 ; 1 ; 37 m   bright white: a BBS name
//   ESC [ 0 ; 36 m       cyan: a Node ID
//   ESC [ 0 ; 1 ; 32 m   bright green: a telnet address, a field's new value
//   ESC [ 0 ; 31 m       red: a field's old value
//   ESC [ 0 ; 33 m       yellow: the tail
//   ESC [ 0 m            the host's colours back, at the end of the last line
#pragma once

#include <string>

#include "vlexport/directory.h"

namespace exporter {

/// The line limit --bulletin-lines gives unless told: one 80 x 24 screen, with a line
/// left for the host's pause prompt and one for the caller's cursor.
inline constexpr int kDefaultBulletinLines = 22;
/// The fewest lines a bulletin can be held to: the heading, the counts, a blank line and
/// the tail.
inline constexpr int kLeastBulletinLines = 4;
inline constexpr int kMostBulletinLines = 9999;

enum class BulletinForm { kAnsi, kText };

/// The bulletin for `directory`, at most `lines` lines (kLeastBulletinLines or more).
std::string Bulletin(const Directory& directory, BulletinForm form, int lines = kDefaultBulletinLines);

}  // namespace exporter
