// The simulator's tests play on the test course (see support/TestCourse.h): scripts and
// scripted fights stand players on its exact spots, and the runs of the simulator program
// they start read the same assets from the environment.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/TestCourse.h"

namespace {

class TestCourseEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::setenv("HF_ASSETS_DIR", hf::testing_support::TestCourse::Assets().c_str(), 1);
  }
};

const ::testing::Environment* const kTestCourse =
    ::testing::AddGlobalTestEnvironment(new TestCourseEnvironment);

}  // namespace
