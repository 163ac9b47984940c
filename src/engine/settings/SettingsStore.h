// The device settings store: string, int and float values by key, kept in one file of the
// device's profile folder. Every write replaces the file atomically (a temporary file
// renamed over it), so a crash leaves either the old or the new content, never a mix. A
// missing or corrupt file reads as empty and is replaced whole on the next write.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace hf::engine {

class Log;

// How hard a write works to survive a power cut. Both replace a file atomically (a crash
// of the program leaves the old or the new content); only `Durable` also waits for the
// disk, which a throwaway folder (a simulator's scratch profiles) does not need.
enum class Durability { Durable, Scratch };

class SettingsStore {
 public:
  // An empty path keeps the values in memory only.
  SettingsStore(std::filesystem::path file, Log& log, Durability durability = Durability::Durable);

  bool HasKey(std::string_view key) const;
  // The stored value, or `fallback` when the key is missing or holds another type.
  std::string GetString(std::string_view key, std::string fallback = "") const;
  int GetInt(std::string_view key, int fallback = 0) const;
  float GetFloat(std::string_view key, float fallback = 0) const;

  void SetString(std::string_view key, std::string value);
  void SetInt(std::string_view key, int value);
  void SetFloat(std::string_view key, float value);
  void DeleteKey(std::string_view key);
  void DeleteAll();

  const std::filesystem::path& file() const { return file_; }
  // Writes the values now; false (and an error logged) when the file cannot be written.
  bool Save();

 private:
  using Stored = std::variant<std::string, int, float>;
  void Load();
  void Set(std::string_view key, Stored value);

  std::filesystem::path file_;
  Log& log_;
  Durability durability_;
  std::map<std::string, Stored, std::less<>> values_;
};

// Writes `content` to `path` through a temporary file in the same folder, renamed over
// the target (and, when `Durable`, flushed to disk first and the rename made durable).
// Returns false with `error` set on failure.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content,
                         std::string& error, Durability durability = Durability::Durable);

}  // namespace hf::engine
