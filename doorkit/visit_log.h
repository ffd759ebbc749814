// The sysop log of one visit: where it goes (a file, the notices alone on standard error,
// or nowhere) and its first line; and the line for a visit refused before it started.
#pragma once

#include <string>
#include <string_view>

#include "doorkit/kit_options.h"
#include "doorkit/sysop_log.h"
#include "doorkit/visit_setup.h"

namespace doorkit {

/// True when standard error is the caller's line (the host's pty or socket, or in local
/// mode the sysop's own terminal), where anything the kit wrote would land on the
/// caller's screen.
bool StderrIsTheLine(const VisitSetup& setup, const HostEnvironment& env);

/// The visit's sysop log, its first line the visit's start: the file --log names; without
/// --log, the notices alone on standard error unless it is the caller's line; else the
/// null log. A --log that cannot be opened gives the null log and, in `*warning`, one
/// line for standard error, left empty where standard error is a BBS caller's line (a
/// local sysop sees it).
SysopLog StartSysopLog(const KitOptions& options, const VisitSetup& setup,
                       const HostEnvironment& env, std::string* warning);

/// Appends the refusal of a visit (a bad drop file or socket, `error`) to the log --log
/// names, if any.
void LogRefusal(const KitOptions& options, std::string_view error);

}  // namespace doorkit
