// The CSV writer.
#include "vlexport/csv_export.h"

#include <algorithm>
#include <array>

namespace exporter {

void AppendCsvField(std::string_view text, std::string* out) {
  if (text.find_first_of("\",\r\n") == std::string_view::npos) {
    out->append(text);
    return;
  }
  out->push_back('"');
  for (char c : text) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

std::string CsvExport(const Directory& directory) {
  std::string csv;
  csv.reserve(directory.sites.size() * 160 + 200);
  // Only a database that carries addresses has the column, so that a report's CSV
  // stays as it has always been for the scripts that read it.
  const bool telnet = directory.telnet_listed;
  // The probe's columns come with the address, empty for a site never tried.
  using ProbeCells = std::array<std::string, kProbeLabels.size()>;
  auto row = [&](auto&& field_of, std::string_view telnet_text, const ProbeCells& probe) {
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
      if (i > 0) csv.push_back(',');
      AppendCsvField(field_of(kFieldNames[i]), &csv);
    }
    if (telnet) {
      csv.push_back(',');
      AppendCsvField(telnet_text, &csv);
      for (const std::string& cell : probe) {
        csv.push_back(',');
        AppendCsvField(cell, &csv);
      }
    }
    csv.append("\r\n");
  };
  ProbeCells labels;
  std::copy(kProbeLabels.begin(), kProbeLabels.end(), labels.begin());
  row([](const FieldName& name) { return std::string(name.label); }, kTelnetLabel, labels);
  for (int number : directory.OrderOf(sitedb::IndexId::kBbsName)) {
    const std::size_t i = static_cast<std::size_t>(number - 1);
    const sitedb::SiteRecord& site = directory.sites[i];
    const std::string address = telnet && directory.telnet[i] ? directory.telnet[i]->Text() : std::string();
    ProbeCells probe;
    if (i < directory.probes.size() && directory.probes[i]) {
      const sitedb::ProbeResult& r = *directory.probes[i];
      probe = {std::string(sitedb::ProbeOutcomeText(r.outcome)), UtcIsoTime(r.tried),
               r.answered ? UtcIsoTime(*r.answered) : "", std::to_string(r.misses), r.banner};
    }
    row([&](const FieldName& name) { return FieldText(site, name.field); }, address, probe);
  }
  return csv;
}

}  // namespace exporter
