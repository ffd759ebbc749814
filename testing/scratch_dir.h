// A scratch directory for tests: made fresh under the system's temporary directory and
// removed, with everything in it, when the object goes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Files by path, for tests that work in several directories or on paths a program chose.

/// The bytes of the file at `path`; empty when it is missing or no file.
std::string ReadFileAt(const std::string& path);
/// Writes `bytes` to the file at `path`, replacing it. Throws std::runtime_error when the
/// file cannot be written.
void WriteFileAt(const std::string& path, std::string_view bytes);
/// The names in the directory `dir`, sorted: files, directories and links, dangling ones
/// too; empty when `dir` cannot be read.
std::vector<std::string> NamesIn(const std::string& dir);
/// Every name in `dir` with the bytes of its file (empty for what is no readable file).
std::map<std::string, std::string> FilesIn(const std::string& dir);

class ScratchDir {
 public:
  /// Throws std::runtime_error when no directory can be made.
  ScratchDir();
  /// Removes the directory and all in it, also what a test made unreadable or unwritable.
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  /// `name` (a file name, or a path relative to the directory) inside the directory.
  std::string PathOf(std::string_view name) const;

  /// Writes `bytes` to the file `name`, replacing it, and returns its path. Throws
  /// std::runtime_error when the file cannot be written.
  std::string WriteFile(std::string_view name, std::string_view bytes) const;
  /// The bytes of the file `name`; empty when it is missing.
  std::string ReadFile(std::string_view name) const;
  /// Removes the file `name`; nothing when it is missing.
  void Remove(std::string_view name) const;
  /// What NamesIn and FilesIn give for the directory.
  std::vector<std::string> Names() const { return NamesIn(path_); }
  std::map<std::string, std::string> Files() const { return FilesIn(path_); }

 private:
  std::string path_;
};

}  // namespace test_support
