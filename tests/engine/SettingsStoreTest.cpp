/*
 * Checks that settings written through one store are read back by another opened on the same file,
 * including after a missing, cut-off or interrupted write. Each test gets an empty directory, and
 * reopening the file is what shows that a value reached the disk and not just the first store's
 * memory. The last test does the same through whole Apps with separate profile directories.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/settings/SettingsStore.h"

namespace hf::engine {
namespace {

namespace fs = std::filesystem;

class SettingsStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs apart; the removal below clears what an
    // earlier run with the same id left behind.
    dir_ = fs::temp_directory_path() / ("hf-settings-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = dir_ / "settings.json";
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_, file_;
  // Shared by the stores a test opens in its own process, so warning counts add up across them.
  Log log_{"test"};
};

TEST_F(SettingsStoreTest, ValuesPersistWithTheirTypes) {
  log_.SetEcho(false);
  {
    SettingsStore s(file_, log_);
    EXPECT_EQ(log_.Count(LogLevel::Warning, "no settings file"), 1u);
    EXPECT_FALSE(s.HasKey("PlayerName"));
    s.SetString("PlayerName", "Noob3");
    s.SetFloat("Sensitivity", 1.5f);
    s.SetInt("Bloom", 1);
    s.SetFloat("Whole", 2.0f);  // stays a float even though it looks whole
  }
  SettingsStore again(file_, log_);
  EXPECT_EQ(again.GetString("PlayerName"), "Noob3");
  EXPECT_FLOAT_EQ(again.GetFloat("Sensitivity"), 1.5f);
  EXPECT_EQ(again.GetInt("Bloom"), 1);
  EXPECT_FLOAT_EQ(again.GetFloat("Whole"), 2.0f);
  EXPECT_EQ(again.GetInt("Whole", -1), -1);  // another type reads as the fallback
  EXPECT_EQ(again.GetString("Missing", "none"), "none");
  again.DeleteKey("Bloom");
  // Opened while `again` is still alive, so the deletion must already be in the file.
  EXPECT_FALSE(SettingsStore(file_, log_).HasKey("Bloom"));
}

TEST_F(SettingsStoreTest, ACorruptFileReadsAsEmptyAndIsReplacedWhole) {
  log_.SetEcho(false);
  // The temporary stream closes at the end of this statement, so the cut-off text is on disk
  // before the store reads it.
  std::ofstream(file_) << "{\"PlayerName\": \"Noob1\", \"Sensi";
  SettingsStore s(file_, log_);
  EXPECT_EQ(log_.Count(LogLevel::Warning, "is corrupt"), 1u);
  EXPECT_FALSE(s.HasKey("PlayerName"));
  s.SetInt("Bloom", 0);
  auto doc = nlohmann::json::parse(Read(file_));
  EXPECT_EQ(doc, nlohmann::json({{"Bloom", 0}}));
}

// A scratch store skips only the waits for the disk: a killed program must still leave
// the old or the new content behind.
TEST_F(SettingsStoreTest, AProcessKilledDuringWritesLeavesOldOrNewContentNeverAMix) {
  log_.SetEcho(false);
  const std::string big(20000, 'x');  // large enough that a write takes several syscalls
  for (Durability durability : {Durability::Durable, Durability::Scratch}) {
    SCOPED_TRACE(durability == Durability::Durable ? "durable" : "scratch");
    {
      SettingsStore s(file_, log_, durability);
      s.SetString("Blob", big);
      s.SetInt("Counter", 0);
    }
    // The wait before the kill grows from 1 ms in round 0 to 29.5 ms in round 19, so the kills
    // land at different points of the writing.
    for (int round = 0; round < 20; ++round) {
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      // The child never leaves this block: its loop ends only by SIGKILL, so it runs neither the
      // checks below nor TearDown.
      if (child == 0) {
        Log quiet("child");
        quiet.SetEcho(false);
        SettingsStore s(file_, quiet, durability);
        for (int i = 1;; ++i) s.SetInt("Counter", i);  // until killed
      }
      ::usleep(1000 + 1500 * round);
      ::kill(child, SIGKILL);
      // Waiting for the child ensures that no writer is left when the file is read.
      int status = 0;
      ::waitpid(child, &status, 0);
      SettingsStore after(file_, log_);
      ASSERT_EQ(after.GetString("Blob"), big) << "round " << round;
      // A child killed before its first write leaves the earlier counter, so 0 is valid; -1 would
      // mean the key was lost.
      ASSERT_GE(after.GetInt("Counter", -1), 0) << "round " << round;
    }
  }
  EXPECT_EQ(log_.Count(LogLevel::Warning, "is corrupt"), 0u);
  // No temporary file is mistaken for the store.
  for (auto& e : fs::directory_iterator(dir_)) {
    // A kill in mid-write may leave a temporary file behind, which is accepted if its name
    // contains ".tmp".
    if (e.path() != file_) {
      EXPECT_NE(e.path().filename().string().find(".tmp"), std::string::npos);
    }
  }
}

TEST_F(SettingsStoreTest, EachAppDeviceKeepsItsOwnStore) {
  AppConfig a, b;
  a.echoLog = b.echoLog = false;
  a.profileDir = dir_ / "phone-a";
  b.profileDir = dir_ / "phone-b";
  {
    // Both Apps are open at once, so a shared store would let Bob's later write replace Alice.
    App appA(a), appB(b);
    appA.settings().SetString("PlayerName", "Alice");
    appB.settings().SetString("PlayerName", "Bob");
  }
  App again(a);
  EXPECT_EQ(again.settings().GetString("PlayerName"), "Alice");
}

}  // namespace
}  // namespace hf::engine
