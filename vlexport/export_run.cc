// The run from the parsed command line to the exit status.
#include "vlexport/export_run.h"

#include <vector>

#include "common/runtime_error.h"
#include "vlexport/bulletin.h"
#include "vlexport/csv_export.h"
#include "vlexport/directory.h"
#include "vlexport/html_page.h"
#include "vlexport/json_export.h"
#include "vlexport/output_file.h"

namespace exporter {
namespace {

/// The exit status and the line for a database that could not be read.
int LoadFailure(const LoadError& error, const CommandLine& line, std::string* err) {
  using Kind = LoadError::Kind;
  // Every kind but kSystem returns from inside the switch, so the code after it deals with system
  // errors alone and can rely on error.status.
  switch (error.kind) {
    case Kind::kMissing:
      *err += "vlexport: VESKLIST.DAT not found" + (line.directory.empty() ? "" : " in " + line.directory) +
              "; vlcreate builds the database\n";
      return kExitMissing;
    case Kind::kBusy:
      *err += "vlexport: vlcreate kept VESKLIST.DAT locked too long; try again later\n";
      return kExitBusy;
    case Kind::kUnfinished:
      *err += "vlexport: an install by vlcreate was cut off (VESKLIST.JNL stands); the next vlcreate run "
              "completes or undoes it\n";
      // This shares kExitBusy with the locked database, so the message alone tells the two cases
      // apart.
      return kExitBusy;
    case Kind::kDamaged:
      *err += "vlexport: the database is damaged: " + error.detail + "; vlcreate rebuilds it\n";
      return kExitDamaged;
    case Kind::kSystem:
      break;
  }
  const int number = error.status.error_number();
  *err += "vlexport: " + common::RuntimeErrorLine(number, error.status.where) + "\n";
  // The system's error number is itself the exit status, as it is for a failed write in RunExport.
  return number;
}

}  // namespace

int RunExport(const CommandLine& line, const std::string& dir, int stdout_fd, std::string* err,
              const std::function<void(const std::string&)>& made) {
  Directory directory;
  LoadError error;
  // A failed load returns before any output is built. The three unread notices that follow are
  // weaker: each adds a line to err and the run goes on, so it can still end in kExitOk.
  if (!LoadDirectory(dir, &directory, &error)) return LoadFailure(error, line, err);
  // The sites are whole without it; the sysop hears of it, as the door's log tells.
  if (!directory.changes_unread.empty()) {
    *err += "vlexport: " + directory.changes_unread + "; exported without the changes\n";
  }
  if (!directory.telnet_unread.empty()) {
    *err += "vlexport: " + directory.telnet_unread + "; exported without the telnet addresses\n";
  }
  if (!directory.probes_unread.empty()) {
    *err += "vlexport: " + directory.probes_unread + "; exported without the probe results\n";
  }

  // The exports are all built in memory first and handed to WriteOutputs in one call, in the order
  // html, json, csv, ANSI bulletin, text bulletin. An empty path means that export was not asked
  // for.
  std::vector<Output> outputs;
  if (!line.html.empty()) outputs.push_back({line.html, HtmlPage(directory, line.title)});
  if (!line.json.empty()) outputs.push_back({line.json, JsonExport(directory, line.title)});
  if (!line.csv.empty()) outputs.push_back({line.csv, CsvExport(directory)});
  // Both bulletin forms may be asked for in one run; they share the bulletin_lines setting and
  // differ in the form.
  if (!line.bulletin.empty()) {
    outputs.push_back({line.bulletin, Bulletin(directory, BulletinForm::kAnsi, line.bulletin_lines)});
  }
  if (!line.bulletin_text.empty()) {
    outputs.push_back({line.bulletin_text, Bulletin(directory, BulletinForm::kText, line.bulletin_lines)});
  }
  WriteFailure failure;
  // WriteOutputs fills failure when it returns false, so failure is read in this branch alone.
  if (!WriteOutputs(outputs, stdout_fd, &failure, made)) {
    *err += "vlexport: " + common::RuntimeErrorLine(failure.error, failure.where) + "\n";
    return failure.error;
  }
  return kExitOk;
}

}  // namespace exporter
