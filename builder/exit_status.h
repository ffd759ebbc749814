// The exit statuses of a VLCREATE run, for the sysop's scripts and cron jobs.
#pragma once

namespace builder {

/// Any other non-zero status is the operating system's error number of the failed file
/// operation (28 for a full disk, 13 for a file it may not open).
inline constexpr int kExitOk = 0;
inline constexpr int kExitReportMissing = 2;  // LOCATE.RPT, or a list or diff named, does not exist (ENOENT); nothing changed
inline constexpr int kExitUsage = 64;         // a bad command line; nothing read or written
inline constexpr int kExitRefused = 65;       // data refused: by --max-shrink, a list or diff, a key no index carries; nothing changed
inline constexpr int kExitBusy = 75;          // another vlcreate runs in the directory

}  // namespace builder
