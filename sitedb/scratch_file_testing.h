// Test fixture: one database file in a scratch directory of its own, removed afterwards.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace sitedb {

/// Derive with the file's name; `path_` is that file in a fresh directory `dir_`.
class ScratchFileTest : public ::testing::Test {
 protected:
  explicit ScratchFileTest(std::string file_name) : file_name_(std::move(file_name)) {}

  void SetUp() override {
    char name[] = "/tmp/sitedb_test_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    path_ = dir_ + "/" + file_name_;
  }
  void TearDown() override {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  /// Replaces the file's whole content.
  void Write(const std::string& bytes) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  std::string file_name_;
  std::string dir_, path_;
};

}  // namespace sitedb
