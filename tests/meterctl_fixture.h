#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_folder.h"
#include "tools/meterctl/meterctl.h"

namespace meter {

struct MeterctlResult {
  int status;
  std::string out;
  std::string err;
};

// Runs meterctl commands inside a fresh folder, so that file names in their
// output are the short names the test gives.
class MeterctlFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  MeterctlResult Run(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = meterctl::Run(args, out, err);
    return {status, out.str(), err.str()};
  }

  TestFolder folder_;
  std::filesystem::path previous_;
};

}  // namespace meter
