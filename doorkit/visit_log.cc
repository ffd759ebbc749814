// Where a visit's sysop log goes, and its first line.
#include "doorkit/visit_log.h"

namespace doorkit {

// Decides where a visit's log lines go by asking the host environment whether descriptor 2 is the
// same file as the caller's line: the socket for a socket line, either stdio descriptor otherwise.
// StartSysopLog applies that answer to the notices and to the warning, then writes the start
// event. LogRefusal works from the options alone, because a refused visit has no settled setup.
bool StderrIsTheLine(const VisitSetup& setup, const HostEnvironment& env) {
  constexpr int kStderr = 2;
  const LineSetup& line = setup.line;
  if (line.kind == LineSetup::Kind::kTelnetSocket) return env.same_file(kStderr, line.socket);
  return env.same_file(kStderr, line.in_fd) || env.same_file(kStderr, line.out_fd);
}

SysopLog StartSysopLog(const KitOptions& options, const VisitSetup& setup,
                       const HostEnvironment& env, std::string* warning) {
  warning->clear();
  SysopLog log;
  if (options.log_path) {
    std::string err;
    if (!SysopLog::Open(*options.log_path, &log, &err) &&
        (setup.local() || !StderrIsTheLine(setup, env))) {
      *warning = "--log " + err + "; the visit goes on without a log";
    }
  } else if (!StderrIsTheLine(setup, env)) {
    log = SysopLog::NoticesTo(2);
  }
  // Comes before the first Write so that the start line carries the node and caller.
  log.SetVisit(setup.node, setup.supplied.caller_name);
  const bool socket = setup.line.kind == LineSetup::Kind::kTelnetSocket;
  log.Write("start", {{"drop", setup.source},
                      SysopLog::Field::Word("line", socket ? "socket" : "stdio"),
                      {"bbs", setup.supplied.bbs_name},
                      {"minutes", setup.supplied.minutes_left}});
  return log;
}

void LogRefusal(const KitOptions& options, std::string_view error) {
  if (!options.log_path) return;
  SysopLog log;
  std::string ignored;
  if (!SysopLog::Open(*options.log_path, &log, &ignored)) return;
  log.SetVisit(options.node.value_or(0), "");
  log.Write("refused", {{"error", error}});
}

}  // namespace doorkit
