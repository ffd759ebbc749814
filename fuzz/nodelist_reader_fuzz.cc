// The nodelist reader on any bytes, as one or two lists, packed or not, with or without a
// selection: what it takes keeps its promises (no field with a control byte among them),
// and a refused list leaves nothing behind.
//
// Input: one byte for the selection (0: none), one byte of switches (bit 0: unpack the
// bytes first, as a file from outside is), two bytes for the first list's length, then
// the first list and the second.
#include <charconv>
#include <set>
#include <string>
#include <tuple>

#include "builder/nodelist_reader.h"
#include "fuzz/fuzz_check.h"
#include "sitedb/site_addresses.h"
#include "sitedb/site_record.h"

namespace {

using sitedb::Field;

const char* const kSelections[] = {"1", "2:250", "1,2", "6:60,6:610", "65535:65535"};

/// The number at the front of `text`, and the text after it; false when none is there.
bool TakeNumber(std::string_view* text, int* value) {
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), *value);
  if (error != std::errc() || end == text->data()) return false;
  text->remove_prefix(static_cast<std::size_t>(end - text->data()));
  return true;
}

bool TakeChar(std::string_view* text, char c) {
  if (text->empty() || text->front() != c) return false;
  text->remove_prefix(1);
  return true;
}

struct Counts {
  std::size_t sites, warnings, unchecked;
  long entries, down, unreadable, duplicates, cut, no_address, not_selected, past_cap;
  bool operator==(const Counts&) const = default;
};

Counts CountsOf(const builder::NodelistReader& reader) {
  const builder::NodelistTally& t = reader.tally();
  return {reader.sites().size(), reader.warnings().size(), t.unchecked.size(), t.entries, t.down,
          t.unreadable, t.duplicates, t.cut, t.no_address, t.not_selected, t.past_cap};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const unsigned selection_choice = input.Byte();
  const unsigned switches = input.Byte();
  const std::string_view first = input.Take(input.Short());
  const std::string_view second = input.Rest();

  builder::NodelistSelection selection;
  if (selection_choice != 0) {
    std::string error;
    const char* text = kSelections[selection_choice % std::size(kSelections)];
    FUZZ_CHECK(builder::ParseNodelistSelection(text, &selection, &error));
    FUZZ_CHECK(builder::NodelistSelectionText(selection) == text);
  }

  builder::NodelistReader reader(selection);
  const std::string names[] = {"NODELIST.198", "OTHERNET.Z98"};
  const std::string_view lists[] = {first, second};
  for (int k = 0; k < 2; ++k) {
    std::string text(lists[k]);
    if ((switches & 1) != 0) {
      builder::DistributedFile file = builder::UnpackDistributedFile(text, names[k]);
      FUZZ_CHECK(file.result != builder::DistributedFile::Result::kSystem);
      if (file.result == builder::DistributedFile::Result::kRefused) {
        FUZZ_CHECK(file.error.starts_with(names[k] + ": "));
        continue;
      }
      FUZZ_CHECK(file.text.size() <= builder::kMaxDistributedBytes);
      text = std::move(file.text);
    }
    const Counts before = CountsOf(reader);
    std::string error;
    if (reader.Read(names[k], text, &error) == builder::NodelistReader::Result::kRefused) {
      FUZZ_CHECK(error.starts_with(names[k] + ": "));
      FUZZ_CHECK(CountsOf(reader) == before);  // nothing of a refused list stays
    } else {
      FUZZ_CHECK(error.empty());
    }
  }

  // Every warning is one line of printable text that names its list.
  for (const std::string& warning : reader.warnings()) {
    FUZZ_CHECK(warning.starts_with(names[0] + ":") || warning.starts_with(names[1] + ":"));
    FUZZ_CHECK(warning.back() == '\n');
    for (std::size_t k = 0; k + 1 < warning.size(); ++k) FUZZ_CHECK(warning[k] >= 0x20 && warning[k] < 0x7F);
  }

  const builder::NodelistTally& tally = reader.tally();
  FUZZ_CHECK(static_cast<long>(reader.sites().size()) + tally.past_cap + tally.down + tally.duplicates <= tally.entries);
  FUZZ_CHECK(reader.sites().size() <= static_cast<std::size_t>(sitedb::kMaxRecords));
  std::set<std::tuple<int, int, int>> addresses;
  for (const builder::NodelistSite& site : reader.sites()) {
    const builder::SiteFields& fields = site.fields;
    // Every field fits its width and holds no control byte.
    for (int f = 0; f < sitedb::kFieldCount; ++f) {
      const std::string_view value = fields[static_cast<Field>(f)];
      FUZZ_CHECK(value.size() <= sitedb::LayoutOf(static_cast<Field>(f)).width);
      for (char c : value) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }
    // The Node ID is an address whole, and no address is taken twice.
    std::string_view node_id = fields[Field::kNodeId];
    int zone = -1, net = -1, node = -1;
    FUZZ_CHECK(TakeNumber(&node_id, &zone) && TakeChar(&node_id, ':') && TakeNumber(&node_id, &net) &&
               TakeChar(&node_id, '/') && TakeNumber(&node_id, &node) && node_id.empty());
    FUZZ_CHECK(zone <= 65535 && net <= 65535 && node <= 65535);
    FUZZ_CHECK(addresses.insert({zone, net, node}).second);
    FUZZ_CHECK(selection.Takes(zone, net));
    // The Hub ID is in the site's net; the Site Number its node, right-aligned.
    std::string_view hub_id = fields[Field::kHubId];
    int hub_net = -1, hub_node = -1;
    FUZZ_CHECK(TakeNumber(&hub_id, &hub_net) && TakeChar(&hub_id, '/') && TakeNumber(&hub_id, &hub_node) &&
               hub_id.empty());
    FUZZ_CHECK(hub_net == net);
    std::string_view site_number = fields[Field::kSiteNumber];
    FUZZ_CHECK(site_number.size() == 5);
    site_number.remove_prefix(site_number.find_first_not_of(' '));
    int number = -1;
    FUZZ_CHECK(TakeNumber(&site_number, &number) && site_number.empty() && number == node);
    if (site.telnet) {
      FUZZ_CHECK(sitedb::IsTelnetHost(site.telnet->host()));
      FUZZ_CHECK(site.telnet->port() >= 1 && site.telnet->port() <= 65535);
    }
  }
  return 0;
}
