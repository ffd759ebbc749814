// The CSV writer.
#include "vlexport/csv_export.h"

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
  auto row = [&](auto&& field_of) {
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
      if (i > 0) csv.push_back(',');
      AppendCsvField(field_of(kFieldNames[i]), &csv);
    }
    csv.append("\r\n");
  };
  row([](const FieldName& name) { return std::string(name.label); });
  for (int number : directory.OrderOf(sitedb::IndexId::kBbsName)) {
    const sitedb::SiteRecord& site = directory.sites[static_cast<std::size_t>(number - 1)];
    row([&](const FieldName& name) { return FieldText(site, name.field); });
  }
  return csv;
}

}  // namespace exporter
