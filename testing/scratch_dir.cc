// A scratch directory for tests.
#include "testing/scratch_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace fs = std::filesystem;

// Reads, writes and lists files by plain path, and ties a temporary directory to an object's
// lifetime. The constructor makes the directory and sets the object's one piece of state, its
// path. The member functions turn a name into a path with PathOf and hand reading and writing to
// the free functions, so a failed read gives an empty string while a failed write throws.
std::string ReadFileAt(const std::string& path) {
  // Through the stream buffer, which gives up quietly where the file is a directory.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return text.str();
}

void WriteFileAt(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  // Opening and stepping both report through `error`, so a failure ends the loop without throwing
  // and the names gathered so far are returned.
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> FilesIn(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : NamesIn(dir)) files[name] = ReadFileAt(dir + "/" + name);
  return files;
}

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "vesk-test-XXXXXX").string();
  // mkdtemp overwrites the X's in the string's own buffer, so `pattern` is the real path only
  // after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // A test may have taken the owner's rights away to provoke an error; give them back
  // so that everything can be removed.
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links, so without the second test a link to a directory outside would
    // have that directory's rights changed. Rights are given before the iterator steps on, because
    // that step is what opens the subdirectory.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::PathOf(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

std::string ScratchDir::WriteFile(std::string_view name, std::string_view bytes) const {
  std::string path = PathOf(name);
  WriteFileAt(path, bytes);
  return path;
}

std::string ScratchDir::ReadFile(std::string_view name) const { return ReadFileAt(PathOf(name)); }

void ScratchDir::Remove(std::string_view name) const {
  std::error_code ignored;
  // A directory that still holds something stays, since remove takes only files and empty
  // directories.
  fs::remove(PathOf(name), ignored);
}

}  // namespace test_support
