// A folder of its own under the system's temporary folder, removed with the object.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace hf::testing_support {

class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    std::random_device seed;
    // Two random numbers in the name keep tests that run at the same time, even with the same tag,
    // in separate folders.
    path_ = std::filesystem::temp_directory_path() /
            ("hf-" + tag + "-" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code does not report failures by throwing; an exception leaving a
    // destructor would end the test program.
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the folder while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace hf::testing_support
