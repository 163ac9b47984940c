/*
 * Keeps typed settings in a map in memory and mirrors them to one JSON file. The constructor loads
 * the file; after that, reads are answered from the map, while a set or delete changes the map
 * first and then rewrites the whole file through Save. Save turns the map into a JSON object and
 * hands its text to WriteFileAtomically. With an empty path, Load and Save return early and the
 * map is the only storage.
 */
#include "engine/settings/SettingsStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace hf::engine {

namespace fs = std::filesystem;
using Json = nlohmann::json;

bool WriteFileAtomically(const fs::path& path, std::string_view content, std::string& error,
                         Durability durability) {
  std::error_code ec;
  // The result in `ec` is not examined: if the folder could not be made, the open below fails and
  // reports it.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  fs::path tmp = path;
  // Appending to the full path keeps the temporary file in the target's folder, as the rename
  // cannot cross filesystems; the process id keeps two processes from sharing a name.
  tmp += ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::string("cannot create ") + tmp.string() + ": " + std::strerror(errno);
    return false;
  }
  const char* p = content.data();
  std::size_t left = content.size();
  // A write may take only part of the data: with 10 bytes left and n = 4, `p` moves on by 4 and 6
  // remain.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The message is built before the cleanup calls, which could overwrite errno.
      error = std::string("cannot write ") + tmp.string() + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  const bool durable = durability == Durability::Durable;
  // The data must reach the disk before the rename, or a power cut could leave the target's name
  // on incomplete content.
  if ((durable && ::fsync(fd) != 0) || ::close(fd) != 0) {
    error = std::string("cannot flush ") + tmp.string() + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    error = std::string("cannot replace ") + path.string() + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  if (!durable) return true;
  // Make the rename itself durable.
  fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // Failing to open the folder is not an error, since the new content is already in place.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

SettingsStore::SettingsStore(fs::path file, Log& log, Durability durability)
    : file_(std::move(file)), log_(log), durability_(durability) {
  Load();
}

void SettingsStore::Load() {
  values_.clear();
  if (file_.empty()) return;
  std::error_code ec;
  if (!fs::exists(file_, ec)) {
    log_.Warning("Settings: no settings file at " + file_.string() + "; starting empty");
    return;
  }
  std::ifstream in(file_, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  // With exceptions turned off, bad syntax gives a discarded value instead of throwing.
  Json doc = Json::parse(buf.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    log_.Warning("Settings: " + file_.string() + " is corrupt; starting empty");
    return;
  }
  for (auto& [key, v] : doc.items()) {
    // The JSON type fixes the stored type: 2 loads as an int and 2.0 as a float, so GetFloat on a
    // key holding 2 returns its fallback.
    if (v.is_string()) {
      values_[key] = v.get<std::string>();
    } else if (v.is_number_integer()) {
      values_[key] = v.get<int>();
    } else if (v.is_number_float()) {
      values_[key] = v.get<float>();
    } else {
      // A skipped key never enters the map, so the next Save drops it from the file.
      log_.Warning("Settings: ignoring the value of '" + key + "' in " + file_.string());
    }
  }
}

bool SettingsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

std::string SettingsStore::GetString(std::string_view key, std::string fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  const auto* s = std::get_if<std::string>(&it->second);
  return s ? *s : fallback;
}

int SettingsStore::GetInt(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  const auto* i = std::get_if<int>(&it->second);
  return i ? *i : fallback;
}

float SettingsStore::GetFloat(std::string_view key, float fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  const auto* f = std::get_if<float>(&it->second);
  return f ? *f : fallback;
}

// Replaces the old value whatever its type; if the save fails, the new one still stays in memory.
void SettingsStore::Set(std::string_view key, Stored value) {
  values_[std::string(key)] = std::move(value);
  Save();
}

void SettingsStore::SetString(std::string_view key, std::string value) { Set(key, std::move(value)); }
void SettingsStore::SetInt(std::string_view key, int value) { Set(key, value); }
void SettingsStore::SetFloat(std::string_view key, float value) { Set(key, value); }

void SettingsStore::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  // Deleting a missing key writes nothing.
  if (it == values_.end()) return;
  values_.erase(it);
  Save();
}

void SettingsStore::DeleteAll() {
  values_.clear();
  Save();
}

bool SettingsStore::Save() {
  if (file_.empty()) return true;
  Json doc = Json::object();
  for (auto& [k, v] : values_) {
    std::visit([&, &key = k](auto& x) { doc[key] = x; }, v);
  }
  std::string error;
  if (!WriteFileAtomically(file_, doc.dump(2) + "\n", error, durability_)) {
    log_.Error("Settings: " + error);
    return false;
  }
  return true;
}

}  // namespace hf::engine
