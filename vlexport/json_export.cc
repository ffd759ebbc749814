// The JSON writer, through nlohmann-json, so that no escaping is done by hand.
#include "vlexport/json_export.h"

#include <nlohmann/json.hpp>

namespace exporter {

std::string JsonExport(const Directory& directory, std::string_view title) {
  // ordered_json keeps the members in the order written: the schema's order, which is
  // also the record's.
  using Json = nlohmann::ordered_json;
  Json sites = Json::array();
  for (const sitedb::SiteRecord& site : directory.sites) {
    Json entry = Json::object();
    for (const FieldName& name : kFieldNames) {
      entry[std::string(name.member)] = FieldText(site, name.field);
      if (name.field == sitedb::Field::kSiteNumber) {
        std::optional<long> value = SiteNumberValue(site);
        entry["site_number_value"] = value ? Json(*value) : Json(nullptr);
      }
    }
    sites.push_back(std::move(entry));
  }
  Json document = Json::object();
  document["title"] = std::string(title);
  document["built"] = IsoTime(directory.built);
  document["site_count"] = directory.sites.size();
  document["sites"] = std::move(sites);
  // Every text is UTF-8 already (the fields converted, the title checked), so it is
  // written as such, not as \u escapes.
  return document.dump(2) + "\n";
}

}  // namespace exporter
