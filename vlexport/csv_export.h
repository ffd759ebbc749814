// The directory as CSV (RFC 4180): a header row of the nine field labels (and Telnet,
// when the database carries addresses), then one row per site in BBS Name order; CR LF
// line ends, UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "vlexport/directory.h"

namespace exporter {

/// The CSV file for `directory`.
std::string CsvExport(const Directory& directory);

/// Appends one CSV field: as it is, or between double quotes with each quote doubled
/// when it holds a quote, a comma, a CR or an LF.
void AppendCsvField(std::string_view text, std::string* out);

}  // namespace exporter
