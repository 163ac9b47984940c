// Replays every file of the fuzz corpora through the entry functions the fuzz targets
// call, so the ordinary build keeps them as regression tests: a crash input saved under
// fuzz/corpus/<target>/ stays fixed once it is there. A broken promise aborts inside the
// entry; the "[ RUN ]" line just before it names the file.
//
// The test program gets fuzz/FuzzEntries.cpp and HF_FUZZ_CORPUS_DIR from
// tests/net/CMakeLists.txt; without them the replay reports itself skipped.
#include <gtest/gtest.h>

#ifndef HF_FUZZ_CORPUS_DIR

TEST(FuzzCorpusTest, NeedsTheFuzzEntries) {
  GTEST_SKIP() << "net_tests is built without fuzz/FuzzEntries.cpp and HF_FUZZ_CORPUS_DIR";
}

#else

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "FuzzEntries.h"

namespace hf::fuzz {
namespace {

using Entry = int (*)(const std::uint8_t*, std::size_t);

struct Target {
  const char* name;
  Entry entry;
};
constexpr Target kTargets[] = {
    {"value_decoder", &FuzzValueDecoder},
    {"server_packet", &FuzzServerPacket},
    {"client_packet", &FuzzClientPacket},
    {"server_peers", &FuzzServerPeers},
};

struct Seed {
  std::string target;
  std::filesystem::path file;
  Entry entry = nullptr;
  friend void PrintTo(const Seed& s, std::ostream* os) { *os << s.target << "/" << s.file.filename().string(); }
};

std::filesystem::path CorpusDir(const char* target) { return std::filesystem::path(HF_FUZZ_CORPUS_DIR) / target; }

std::vector<std::filesystem::path> FilesOf(const char* target) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(CorpusDir(target), ec)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<Seed> AllSeeds() {
  std::vector<Seed> out;
  for (const Target& t : kTargets) {
    for (auto& f : FilesOf(t.name)) out.push_back({t.name, f, t.entry});
  }
  return out;
}

std::string TestName(const Seed& s) {
  std::string name = s.target + "_" + s.file.filename().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class FuzzCorpusTest : public ::testing::TestWithParam<Seed> {};

TEST_P(FuzzCorpusTest, RunsCleanly) {
  std::ifstream in(GetParam().file, std::ios::binary);
  ASSERT_TRUE(in) << GetParam().file;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(GetParam().entry(bytes.data(), bytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FuzzCorpusTest, ::testing::ValuesIn(AllSeeds()),
                         [](const ::testing::TestParamInfo<Seed>& info) { return TestName(info.param); });

// A corpus folder that went missing must not pass as an empty one.
TEST(FuzzCorpusPresenceTest, EveryTargetHasItsSeeds) {
  for (const Target& t : kTargets) {
    SCOPED_TRACE(t.name);
    EXPECT_GE(FilesOf(t.name).size(), 10u) << "in " << CorpusDir(t.name);
  }
}

}  // namespace
}  // namespace hf::fuzz

#endif  // HF_FUZZ_CORPUS_DIR
