// The kit's command line from any bytes, and the settling of the visit from it over a
// fixed directory of drop files: what is accepted stays within the kit's bounds.
//
// Input: a flags byte (bit 0: every odd descriptor is a socket; bit 1: standard input is
// a terminal), then the arguments, each ended by a NUL byte. A path given with -d is
// taken inside the scratch directory, never outside it.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doorkit/drop_file.h"
#include "doorkit/kit_options.h"
#include "doorkit/visit_setup.h"
#include "fuzz/fuzz_check.h"

namespace {

/// Drop files of every format in a directory made once per run and removed at exit.
class DropDirectory {
 public:
  DropDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk-fuzz-kit-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    path_ = pattern;
    std::filesystem::create_directory(path_ + "/nodes");
    std::filesystem::create_directory(path_ + "/door32");
    std::filesystem::create_directory(path_ + "/empty");
    Put("door.sys", "COM1:\n38400\n8\n3\nN\nY\nY\nY\nAda Tester\nLondon\n\n\n\n\n\n\n\n3600\n45\nGR\n");
    Put("nodes/DORINFO1.DEF", "Test Board\nSam\nSysop\nCOM0\n0\n0\nAda\nTester\nLondon\n1\n100\n30\n-1\n");
    Put("nodes/dorinfo2.def", "Second Board\nSam\nSysop\nCOM1\n0\n0\nBo\nCaller\nParis\n0\n100\n20\n");
    Put("nodes/DORINFOA.DEF", "Node Ten\n\n\nCOM0\n0\n0\nCy\n\nRome\n1\n100\n2000\n");
    Put("door32/DOOR32.SYS", "2\n5\n38400\nHost\n7\nAda Tester\nada\n100\n50\n1\n3\n");
  }
  ~DropDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  void Put(const std::string& name, const std::string& text) {
    std::ofstream(path_ + "/" + name, std::ios::binary) << text;
  }
  std::string path_;
};

/// `path` inside `dir`: no way up and out of it.
std::string Inside(const std::string& dir, std::string path) {
  for (size_t at = path.find(".."); at != std::string::npos; at = path.find("..", at)) path.replace(at, 2, "__");
  return dir + "/" + path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DropDirectory drops;
  fuzz::InputReader input(data, size);
  unsigned flags = input.Byte();
  std::vector<std::string> args;
  while (!input.empty() && args.size() < 64) args.emplace_back(input.Until('\0'));

  doorkit::KitOptions options;
  std::string err;
  bool ok = doorkit::ParseKitOptions(std::vector<std::string_view>(args.begin(), args.end()), &options, &err);
  FUZZ_CHECK(ok == err.empty());
  if (!ok) return 0;
  FUZZ_CHECK(!options.node || (*options.node >= 1 && *options.node <= 35));
  FUZZ_CHECK(!options.socket || (*options.socket >= 0 && *options.socket <= 65535));
  FUZZ_CHECK(!options.time_left ||
             (*options.time_left >= doorkit::kMinMinutes && *options.time_left <= doorkit::kMaxMinutes));
  FUZZ_CHECK(!(options.local && (options.drop_path || options.socket)));
  if (options.help || options.version) return 0;

  if (options.drop_path) options.drop_path = Inside(drops.path(), *options.drop_path);
  doorkit::HostEnvironment env;
  env.dir = drops.path();
  env.is_socket = [flags](int fd) { return (flags & 1) && fd % 2 == 1; };
  env.is_terminal = [flags](int) { return (flags & 2) != 0; };
  doorkit::VisitSetup setup;
  ok = doorkit::SetUpVisit(options, env, &setup, &err);
  if (!ok) {
    FUZZ_CHECK(!err.empty());
    return 0;
  }
  const doorkit::Supplied& s = setup.supplied;
  FUZZ_CHECK(!s.caller_name.empty());
  FUZZ_CHECK(s.bbs_name.size() <= doorkit::kMaxDropText);
  FUZZ_CHECK(s.minutes_left >= doorkit::kMinMinutes && s.minutes_left <= doorkit::kMaxMinutes);
  FUZZ_CHECK(!options.time_left || s.minutes_left <= *options.time_left);
  if (options.bbs_name) FUZZ_CHECK(s.bbs_name == options.bbs_name->substr(0, doorkit::kMaxDropText));
  FUZZ_CHECK(setup.source == "local" || setup.source.rfind(drops.path() + "/", 0) == 0);
  if (options.local) FUZZ_CHECK(setup.source == "local");
  if (setup.line.kind == doorkit::LineSetup::Kind::kTelnetSocket) FUZZ_CHECK(env.is_socket(setup.line.socket));
  return 0;
}
