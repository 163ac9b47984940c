// A folder of its own under the system's temporary folder for one run (the phones'
// settings stores live in it), removed with the object.
#pragma once

#include <filesystem>
#include <string>

namespace hf::sim {

class ScratchDir {
 public:
  // Throws std::runtime_error when no folder can be made.
  explicit ScratchDir(const std::string& tag);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace hf::sim
