// The test course: the game's assets with the modes' map lists naming the two small test
// maps, Warehouse and Outpost, in place of the designed maps. Scripted runs stand players
// on exact spots of these maps (by the tower, across the pool), so the tests that rely on
// their layout play there. Made once per test program in the temporary folder: the
// game's assets copied, the mode data with only the map lists changed (every other
// setting stays the game's own).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace hf::testing_support {

class TestCourse {
 public:
  // The folder; made on the first call.
  static const std::filesystem::path& Assets() {
    static const TestCourse course;
    return course.dir_;
  }

 private:
  TestCourse() {
    namespace fs = std::filesystem;
    const fs::path game = HF_ASSETS_DIR;
    dir_ = fs::temp_directory_path() / ("hf-test-course-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    // Copies, not links: the resource index does not follow linked folders.
    for (const fs::directory_entry& e : fs::directory_iterator(game)) {
      if (e.path().filename() != "data")
        fs::copy(e.path(), dir_ / e.path().filename(), fs::copy_options::recursive);
    }
    for (const fs::directory_entry& e : fs::directory_iterator(game / "data")) {
      if (e.path().filename() != "GameModes.json")
        fs::copy(e.path(), dir_ / "data" / e.path().filename());
    }
    std::ifstream in(game / "data" / "GameModes.json");
    std::stringstream text;
    text << in.rdbuf();
    // The modes in their order: the first two alternate the course's maps, the third
    // starts on the other.
    const char* lists[] = {R"("maps": ["Warehouse", "Outpost"])", R"("maps": ["Outpost", "Warehouse"])",
                           R"("maps": ["Warehouse", "Outpost"])"};
    std::string s = text.str(), out;
    const std::regex maps(R"re("maps": \[[^\]]*\])re");
    std::size_t at = 0, n = 0;
    for (std::sregex_iterator it(s.begin(), s.end(), maps), end; it != end; ++it, ++n) {
      out += s.substr(at, static_cast<std::size_t>(it->position()) - at);
      out += lists[n < 3 ? n : 2];
      at = static_cast<std::size_t>(it->position() + it->length());
    }
    if (n == 0) throw std::runtime_error("the mode data has no map lists");
    out += s.substr(at);
    std::ofstream(dir_ / "data" / "GameModes.json") << out;
  }
  ~TestCourse() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path dir_;
};

}  // namespace hf::testing_support
