// The game's assets in a scratch folder with the first mode's rounds cut short, for
// runs that play a whole map in little time.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/TestCourse.h"

namespace hf::sim {

class ShortRoundAssets {
 public:
  // By default two 15-second rounds and no infection of the mode's own, so that a
  // script decides who is a zombie; `rounds` replaces the mode's round fields.
  explicit ShortRoundAssets(
      const std::string& rounds = R"("roundTime": 15, "timeToStartInfection": 100, "rounds": 2,)") {
    static int made = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("hf-short-rounds-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    std::filesystem::copy(testing_support::TestCourse::Assets(), dir_, std::filesystem::copy_options::recursive);
    const std::filesystem::path modes = dir_ / "data" / "GameModes.json";
    std::ifstream in(modes);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const std::string from = R"("roundTime": 150, "timeToStartInfection": 20, "rounds": 3,)";
    const std::size_t at = s.find(from);
    if (at == std::string::npos) throw std::runtime_error("the mode data changed its layout");
    s.replace(at, from.size(), rounds);
    std::ofstream(modes, std::ios::trunc) << s;
  }
  ~ShortRoundAssets() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ShortRoundAssets(const ShortRoundAssets&) = delete;
  ShortRoundAssets& operator=(const ShortRoundAssets&) = delete;
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace hf::sim
