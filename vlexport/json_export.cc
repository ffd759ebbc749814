// The JSON writer, through nlohmann-json, so that no escaping is done by hand.
#include "vlexport/json_export.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace exporter {
namespace {

// ordered_json keeps the members in the order written: the schema's order, which is
// also the record's.
using Json = nlohmann::ordered_json;

Json SiteNumberValueOf(const sitedb::SiteRecord& site) {
  std::optional<long> value = SiteNumberValue(site);
  return value ? Json(*value) : Json(nullptr);
}

/// The fields of `site` as members; with `unlike`, only those whose bytes differ from it.
Json SiteObject(const sitedb::SiteRecord& site, const sitedb::SiteRecord* unlike = nullptr) {
  Json entry = Json::object();
  for (const FieldName& name : kFieldNames) {
    if (unlike != nullptr && site.Get(name.field) == unlike->Get(name.field)) continue;
    entry[std::string(name.member)] = FieldText(site, name.field);
    if (name.field == sitedb::Field::kSiteNumber) entry["site_number_value"] = SiteNumberValueOf(site);
  }
  return entry;
}

Json TelnetOf(const std::optional<sitedb::TelnetAddress>& address) {
  if (!address) return nullptr;
  Json telnet = Json::object();
  telnet["host"] = address->host();
  telnet["port"] = address->port();
  return telnet;
}

Json ProbeOf(const std::optional<sitedb::ProbeResult>& result) {
  if (!result) return nullptr;
  Json probe = Json::object();
  probe["outcome"] = std::string(sitedb::ProbeOutcomeText(result->outcome));
  probe["tried"] = UtcIsoTime(result->tried);
  probe["answered"] = result->answered ? Json(UtcIsoTime(*result->answered)) : Json(nullptr);
  probe["misses"] = result->misses;
  probe["banner"] = result->banner.empty() ? Json(nullptr) : Json(result->banner);
  return probe;
}

/// A site of the build named by its place in `sites` (record number less one) and by
/// its site number, so that a reader needs neither the other to find it; in a database
/// built from nodelists, whose Site Numbers repeat from net to net, by its Node ID too.
Json SiteReference(const Directory& directory, long record_number) {
  const sitedb::SiteRecord& site = directory.sites[static_cast<std::size_t>(record_number - 1)];
  Json entry = Json::object();
  entry["index"] = record_number - 1;
  entry["site_number"] = FieldText(site, sitedb::Field::kSiteNumber);
  entry["site_number_value"] = SiteNumberValueOf(site);
  if (directory.telnet_listed) entry["node_id"] = FieldText(site, sitedb::Field::kNodeId);
  return entry;
}

/// The builder's clock gave its local time and no zone: the time is written without
/// an offset rather than with a guessed one.
std::string LocalIsoTime(const sitedb::BuildTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

Json Changes(const Directory& directory) {
  if (!directory.changes) return nullptr;
  const sitedb::ChangeList& list = *directory.changes;
  Json changes = Json::object();
  changes["built"] = LocalIsoTime(list.built);
  changes["earlier_database"] = list.earlier_database;
  changes["previous_site_count"] = list.previous_site_count;
  Json added = Json::array();
  for (long number : list.added) added.push_back(SiteReference(directory, number));
  changes["added"] = std::move(added);
  Json changed = Json::array();
  for (const sitedb::ChangedSite& site : list.changed) {
    Json entry = SiteReference(directory, site.record_number);
    entry["old"] = SiteObject(site.old_record, &directory.sites[static_cast<std::size_t>(site.record_number - 1)]);
    if (site.address_changed) entry["old"][std::string(kTelnetMember)] = TelnetOf(site.old_address);
    changed.push_back(std::move(entry));
  }
  changes["changed"] = std::move(changed);
  Json removed = Json::array();
  for (const sitedb::SiteRecord& site : list.removed) removed.push_back(SiteObject(site));
  changes["removed"] = std::move(removed);
  return changes;
}

}  // namespace

std::string JsonExport(const Directory& directory, std::string_view title) {
  Json sites = Json::array();
  for (std::size_t i = 0; i < directory.sites.size(); ++i) {
    Json site = SiteObject(directory.sites[i]);
    site[std::string(kTelnetMember)] = i < directory.telnet.size() ? TelnetOf(directory.telnet[i]) : Json(nullptr);
    site[std::string(kProbeMember)] = i < directory.probes.size() ? ProbeOf(directory.probes[i]) : Json(nullptr);
    sites.push_back(std::move(site));
  }
  Json document = Json::object();
  document["title"] = std::string(title);
  document["built"] = IsoTime(directory.built);
  document["site_count"] = directory.sites.size();
  document["sites"] = std::move(sites);
  document["changes"] = Changes(directory);
  // Every text is UTF-8 already (the fields converted, the title checked), so it is
  // written as such, not as \u escapes.
  return document.dump(2) + "\n";
}

}  // namespace exporter
