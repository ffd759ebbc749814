// Writing the exports so that a file's name only ever holds a whole export: each written
// under a temporary name beside it, forced to disk, and renamed into place.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace exporter {

/// One output: where it goes (a file, or "-" for standard output) and its bytes.
struct Output {
  std::string path;
  std::string bytes;
};

/// What failed: the system's error number and the operation ("writing sites.html").
struct WriteFailure {
  int error = 0;
  std::string where;
};

/// Writes every output. First each file under a temporary name beside it
/// (".NAME.XXXXXX" in its directory) with the mode of the file it replaces (a new one:
/// 0666 less the umask), forced to disk; then standard output (`stdout_fd`); then each
/// temporary renamed to its name and the directories forced to disk. A failure before
/// the renames removes every temporary and leaves every name as it was, so a web server
/// never serves half a page. `made` hears of each temporary as soon as it exists, with
/// SIGINT, SIGTERM and SIGHUP held back until it has, so that an interrupt handler can
/// remove it. False with `failure` set when something failed.
bool WriteOutputs(const std::vector<Output>& outputs, int stdout_fd, WriteFailure* failure,
                  const std::function<void(const std::string&)>& made = {});

}  // namespace exporter
