// Test names for table-driven cases: the case's `what`, with anything that is not a
// letter or digit made an underscore, as GoogleTest needs.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace hf::sim {

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.what;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

}  // namespace hf::sim
