// The nodelist reader on a list of 35,000 entries (3.8 MB, a large network's size in its
// largest years): the text read into site records, plain and zipped.
#include <benchmark/benchmark.h>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <string>

#include "builder/nodelist_crc.h"
#include "builder/nodelist_reader.h"

namespace {

/// A list of `entries` entries in the shapes real lists have: zones, regions, nets of
/// about 25 nodes under hubs, locations of every kind, phones mostly unpublished, and the
/// internet flags; CR LF line ends, its CRC on the first line.
std::string MakeList(int entries) {
  static const char* const kLocations[] = {"Pewaukee_WI", "Ramsgate_UK", "Zoetermeer_Netherlands", "Beijing",
                                           "Zheng_Zhou",  "S/C_Tenerife_Spain", "Creswell_Derbyshire_UK",
                                           "Wellington_New_Zealand", "Sweden", "Dallas_TX"};
  std::string body;
  body.reserve(static_cast<std::size_t>(entries) * 112);
  char line[512];
  int zone = 0, region = 0, net = 0, node = 0;
  for (int k = 0; k < entries; ++k) {
    const char* location = kLocations[k % 10];
    int n;
    if (k % 5000 == 0) {
      ++zone;
      n = std::snprintf(line, sizeof line, "Zone,%d,Zone_%d_Coordinator,%s,Zed_Coordinator,-Unpublished-,300,CM,INA:z%d.example.org,IBN,ITN\r\n",
                        zone, zone, location, zone);
      region = zone * 10;
      net = zone * 100;
    } else if (k % 1000 == 0) {
      ++region;
      n = std::snprintf(line, sizeof line, "Region,%d,Region_%d_Coordinator,%s,Rae_Coordinator,-Unpublished-,300,CM,INA:r%d.example.org,IBN\r\n",
                        region, region, location, region);
    } else if (k % 25 == 0) {
      ++net;
      n = std::snprintf(line, sizeof line, "Host,%d,Net_%d_Host_System,%s,Hal_Host,1-262-555-%04d,9600,CM,XA,V34,INA:n%d.example.org,IBN,ITN\r\n",
                        net, net, location, k % 10000, net);
      node = 0;
    } else if (k % 8 == 1) {
      node += 100;
      n = std::snprintf(line, sizeof line, "Hub,%d,Hub_%d_of_Net_%d,%s,Hugh_Hubbard,-Unpublished-,300,CM,INA:h%d-%d.example.org,IBN,ITN:2323\r\n",
                        node, node, net, location, net, node);
    } else {
      n = std::snprintf(line, sizeof line, "%s,%d,The_%d_Board_BBS,%s,Anne_van_der_Berg,%s,300,CM,XA,INA:bbs%d.example.org,IBN,ITN:%d\r\n",
                        k % 17 == 0 ? "Pvt" : k % 41 == 0 ? "Down" : "", node + 1, k, location,
                        k % 3 == 0 ? "86-10-6838-2962" : "-Unpublished-", k, 2000 + k % 5000);
    }
    if (k % 5000 != 0 && k % 1000 != 0 && k % 25 != 0 && k % 8 != 1) ++node;
    body.append(line, static_cast<std::size_t>(n));
  }
  char crc[8];
  std::snprintf(crc, sizeof crc, "%05u", static_cast<unsigned>(builder::NodelistCrc(body)));
  return ";A Benchnet Nodelist for Friday, July 17, 2026 -- Day number 198 : " + std::string(crc) + "\r\n" + body + "\x1a";
}

std::string Zip(const std::string& list) {
  std::string zip(list.size() + (1 << 16), '\0');
  std::size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_memory(a, zip.data(), zip.size(), &used);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, "NODELIST.198");
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, static_cast<la_int64_t>(list.size()));
  archive_write_header(a, entry);
  archive_write_data(a, list.data(), list.size());
  archive_entry_free(entry);
  archive_write_close(a);
  archive_write_free(a);
  zip.resize(used);
  return zip;
}

const std::string& List() {
  static const std::string list = MakeList(35000);
  return list;
}

void BM_ReadList(benchmark::State& state) {
  const std::string& list = List();
  for (auto _ : state) {
    builder::NodelistReader reader;
    std::string error;
    if (reader.Read("NODELIST.198", list, &error) != builder::NodelistReader::Result::kRead) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(reader.sites().data());
    state.counters["sites"] = static_cast<double>(reader.sites().size());
    state.counters["warnings"] = static_cast<double>(reader.warnings().size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(list.size()));
  state.counters["list_bytes"] = static_cast<double>(list.size());
}
BENCHMARK(BM_ReadList)->Unit(benchmark::kMillisecond);

void BM_UnpackAndReadZippedList(benchmark::State& state) {
  const std::string zipped = Zip(List());
  for (auto _ : state) {
    builder::DistributedFile file = builder::UnpackDistributedFile(zipped, "NODELIST.Z98");
    builder::NodelistReader reader;
    std::string error;
    if (file.result != builder::DistributedFile::Result::kRead ||
        reader.Read("NODELIST.198", file.text, &error) != builder::NodelistReader::Result::kRead) {
      state.SkipWithError("the zipped list was not read");
      break;
    }
    benchmark::DoNotOptimize(reader.sites().data());
  }
  state.counters["zip_bytes"] = static_cast<double>(zipped.size());
}
BENCHMARK(BM_UnpackAndReadZippedList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
