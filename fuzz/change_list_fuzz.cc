// The change list's reader on any bytes, as a door meets a damaged or foreign
// VESKLIST.CHG: it never crashes, and what it takes is a list the writer would give in
// exactly those bytes, in the form it was read in (the first or the current), every
// record number within the new file and listed once, and an old address only for a
// changed site whose address changed, never in the first form.
//
// Input: the file's bytes.
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "sitedb/change_list.h"
#include "sitedb/site_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  sitedb::ChangeList list;
  std::string error;
  if (!sitedb::DecodeChangeList(bytes, &list, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  // The reader takes only the writer's own form: nothing is read past or guessed at.
  FUZZ_CHECK(sitedb::EncodeChangeList(list) == bytes);

  FUZZ_CHECK(list.site_count >= 0 && list.site_count <= sitedb::kMaxRecords);
  FUZZ_CHECK(list.previous_site_count >= 0 && list.previous_site_count <= sitedb::kMaxListedPreviousSites);
  FUZZ_CHECK(list.earlier_database || list.previous_site_count == 0);
  // The sites matched are as many on both sides.
  const long matched = list.site_count - static_cast<long>(list.added.size());
  FUZZ_CHECK(matched == list.previous_site_count - static_cast<long>(list.removed.size()));
  FUZZ_CHECK(static_cast<long>(list.changed.size()) <= matched);

  std::vector<bool> seen(static_cast<size_t>(list.site_count) + 1, false);
  auto take = [&](long number, long* last) {
    FUZZ_CHECK(number > *last && number <= list.site_count);
    FUZZ_CHECK(!seen[static_cast<size_t>(number)]);
    seen[static_cast<size_t>(number)] = true;
    *last = number;
  };
  long last = 0;
  for (long number : list.added) take(number, &last);
  last = 0;
  FUZZ_CHECK(list.form == 1 || list.form == sitedb::kChangeListForm);
  for (const sitedb::ChangedSite& site : list.changed) {
    take(site.record_number, &last);
    FUZZ_CHECK(site.address_changed || !site.old_address);
    FUZZ_CHECK(list.form != 1 || !site.address_changed);
  }

  const sitedb::BuildTime& t = list.built;
  FUZZ_CHECK(t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31);
  FUZZ_CHECK(t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 60);
  return 0;
}
