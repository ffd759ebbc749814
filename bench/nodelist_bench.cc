// The nodelist reader on a list of 35,000 entries (testing/nodelist_maker.h: about 3.8 MB,
// a large network's size in its largest years): the text read into site records, plain
// and zipped.
#include <benchmark/benchmark.h>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <string>

#include "builder/nodelist_reader.h"
#include "testing/nodelist_maker.h"

namespace {

// Packs the list as the single entry of a zip held wholly in memory, so that the zipped benchmark
// needs no file.
std::string Zip(const std::string& list) {
  // libarchive writes into this buffer and cannot grow it, so it is sized up front: the list's own
  // length plus 65,536 bytes for headers and for data that does not shrink.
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
  // Closing writes the zip's central directory, so `used` is final only after this and the trim to
  // size must come later.
  archive_write_close(a);
  archive_write_free(a);
  zip.resize(used);
  return zip;
}

// Made on the first call and kept, so both benchmarks and --write-list work on the same bytes.
const std::string& List() {
  static const std::string list = test_support::MakeNodelist(1, 35000, 198);
  return list;
}

void BM_ReadList(benchmark::State& state) {
  const std::string& list = List();
  for (auto _ : state) {
    // A new reader for each pass, so no sites carry over; making and destroying it is part of the
    // time.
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
  // Passes times list length, which the library turns into bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(list.size()));
  state.counters["list_bytes"] = static_cast<double>(list.size());
}
BENCHMARK(BM_ReadList)->Unit(benchmark::kMillisecond);

// The zip is made once before the loop; each pass times unpacking and reading together.
void BM_UnpackAndReadZippedList(benchmark::State& state) {
  const std::string zipped = Zip(List());
  for (auto _ : state) {
    builder::DistributedFile file = builder::UnpackDistributedFile(zipped, "NODELIST.Z98");
    builder::NodelistReader reader;
    std::string error;
    // The unpacked text is read only if unpacking succeeded, as || stops at the first failure.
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

// `nodelist_bench --write-list FILE` writes the list and stops, for timing other programs
// (ifcico's ifindex, the real vlcreate) on the same bytes.
int main(int argc, char** argv) {
  // Handled before benchmark::Initialize, so the library never sees this option.
  if (argc == 3 && std::string(argv[1]) == "--write-list") {
    std::FILE* out = std::fopen(argv[2], "wb");
    // fclose is checked too, since buffered bytes may fail to reach the file only then.
    if (out == nullptr || std::fwrite(List().data(), 1, List().size(), out) != List().size() || std::fclose(out) != 0) {
      std::perror(argv[2]);
      return 1;
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
