// A whole VLCREATE build, without the fixed waits, of a report of 1600 site lines (the
// builder's limit) and of one of 16,000 (the first 1600 taken, the rest read and dropped).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "bench/bench_report.h"
#include "builder/build_run.h"
#include "builder/file_system.h"
#include "builder/text_screen.h"

namespace {

/// A console that draws nothing and never waits: only the build's own work is timed.
class NullConsole : public builder::TextConsole {
 public:
  void Clear() override {}
  void MoveTo(int, int) override {}
  void SetAttribute(int) override {}
  void Write(std::string_view) override {}
  void HideCursor() override {}
  void RestoreCursor() override {}
  void Wait(int) override {}
};

/// The real file calls, without forcing data to disk: the cost of the build itself
/// apart from the storage device's flush latency.
class NoSyncFileSystem : public builder::PosixFileSystem {
 public:
  int Fsync(int) override { return 0; }
  int SyncDirectory(const std::string&) override { return 0; }
};

/// Files kept in memory: the build's own work, apart from the operating system's.
class MemoryFileSystem : public builder::FileSystem {
 public:
  explicit MemoryFileSystem(std::string report_path, std::string report) {
    files_[report_path] = std::move(report);
  }
  int Open(const std::string& path, int flags, mode_t) override {
    if ((flags & O_CREAT) != 0) {
      files_[path].clear();
    } else if ((flags & O_DIRECTORY) == 0 && files_.count(path) == 0) {
      errno = ENOENT;
      return -1;
    }
    int fd = next_fd_++;
    open_[fd] = {path, 0};
    return fd;
  }
  ssize_t Read(int fd, char* data, std::size_t size) override {
    Handle& h = open_[fd];
    const std::string& text = files_[h.path];
    std::size_t n = std::min(size, text.size() - h.offset);
    std::memcpy(data, text.data() + h.offset, n);
    h.offset += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t Write(int fd, const char* data, std::size_t size) override {
    files_[open_[fd].path].append(data, size);
    return static_cast<ssize_t>(size);
  }
  int Fsync(int) override { return 0; }
  int Close(int fd) override {
    open_.erase(fd);
    return 0;
  }
  int Rename(const std::string& from, const std::string& to) override {
    files_[to] = std::move(files_[from]);
    files_.erase(from);
    return 0;
  }
  int Unlink(const std::string& path) override {
    files_.erase(path);
    return 0;
  }
  int Link(const std::string& from, const std::string& to) override {
    files_[to] = files_[from];
    return 0;
  }
  bool Exists(const std::string& path) override { return files_.count(path) != 0; }
  int Flock(int, int) override { return 0; }
  int SyncDirectory(const std::string&) override { return 0; }

 private:
  struct Handle {
    std::string path;
    std::size_t offset;
  };
  std::map<std::string, std::string> files_;
  std::map<int, Handle> open_;
  int next_fd_ = 100;
};

std::string MakeReportDir(const std::string& base, int site_lines) {
  std::string name = base + "/vlcreate_bench_XXXXXX";
  if (mkdtemp(name.data()) == nullptr) std::abort();
  std::ofstream out(name + "/LOCATE.RPT", std::ios::binary);
  out << bench::BenchReport(site_lines);
  return name;
}

void RemoveDir(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) {
    std::string file = e->d_name;
    if (file != "." && file != "..") unlink((dir + "/" + file).c_str());
  }
  closedir(d);
  rmdir(dir.c_str());
}

template <typename Fs>
void RunBuilds(benchmark::State& state, const std::string& base) {
  std::string dir = MakeReportDir(base, static_cast<int>(state.range(0)));
  NullConsole console;
  Fs fs;
  for (auto _ : state) {
    builder::ConsoleScreen screen(&console);
    int status = builder::RunBuild(dir, &screen, &fs);
    if (status != 0) state.SkipWithError("build failed");
    benchmark::DoNotOptimize(status);
  }
  RemoveDir(dir);
}

/// As vlcreate runs it on a disk (/tmp): every final file forced to disk before the renames.
void BM_BuildOnDisk(benchmark::State& state) { RunBuilds<builder::PosixFileSystem>(state, "/tmp"); }
/// The same build with fsync left out.
void BM_BuildOnDiskWithoutFsync(benchmark::State& state) { RunBuilds<NoSyncFileSystem>(state, "/tmp"); }
/// The real calls on a RAM file system (/dev/shm): no storage device at all.
void BM_BuildOnTmpfs(benchmark::State& state) { RunBuilds<builder::PosixFileSystem>(state, "/dev/shm"); }

/// The build's own work: parsing, sorting and encoding, with files in memory.
void BM_BuildInMemory(benchmark::State& state) {
  std::string report = bench::BenchReport(static_cast<int>(state.range(0)));
  NullConsole console;
  for (auto _ : state) {
    MemoryFileSystem fs("/m/LOCATE.RPT", report);
    builder::ConsoleScreen screen(&console);
    int status = builder::RunBuild("/m", &screen, &fs);
    if (status != 0) state.SkipWithError("build failed");
    benchmark::DoNotOptimize(status);
  }
}

// The argument is the report's number of site lines.
BENCHMARK(BM_BuildOnDisk)->Arg(1600)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildOnDiskWithoutFsync)->Arg(1600)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildOnTmpfs)->Arg(1600)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildInMemory)->Arg(1600)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
