// The backend's store: accounts by device, their session tokens and the title's
// key-value data, in one SQLite file. The file carries its schema version and is
// brought up to date when it is opened; it runs in WAL mode so that readers never wait
// for a writer. Safe to use from many threads at once: every call borrows a connection
// of its own from a small pool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/settings/SettingsStore.h"

struct sqlite3;

namespace hf::services {

struct DeviceLogin {
  std::int64_t accountId = 0;
  bool newlyCreated = false;
  std::string sessionToken;  // only in memory: the store keeps its hash
};

enum class LoginOutcome { Ok, NoAccount, Failed };

class BackendStore {
 public:
  // The newest schema this build writes; a file with a newer one is refused.
  static constexpr int kSchemaVersion = 1;

  // Null with `error` set when the file cannot be opened or migrated. A `Scratch` store
  // (a simulator's throwaway file) never waits for the disk.
  static std::unique_ptr<BackendStore> Open(const std::filesystem::path& file, std::string& error,
                                            engine::Durability durability = engine::Durability::Durable);
  ~BackendStore();
  BackendStore(const BackendStore&) = delete;
  BackendStore& operator=(const BackendStore&) = delete;

  // Finds the device's account, or creates one when `createAccount` is set, and opens a
  // new session for it (replacing the account's previous one). The same device logging
  // in from many threads at once still ends with one account.
  LoginOutcome LoginWithDevice(const std::string& deviceId, const std::string& deviceName,
                               bool createAccount, DeviceLogin& out, std::string& error);
  // The account a session token belongs to, if it is a live session.
  std::optional<std::int64_t> AccountForSession(const std::string& token, std::string& error);

  bool GetTitleData(std::map<std::string, std::string>& out, std::string& error);
  bool SetTitleData(const std::string& key, const std::string& value, std::string& error);

  std::int64_t AccountCount();
  int SchemaVersion();

 private:
  class Lease;
  BackendStore(std::filesystem::path file, engine::Durability durability);
  sqlite3* Acquire(std::string& error);
  void Release(sqlite3* db);

  std::filesystem::path file_;
  engine::Durability durability_;
  std::mutex mutex_;
  std::vector<sqlite3*> idle_;
  // SQLite lets one writer in at a time and makes the others sleep and retry; queuing
  // this process's writers here instead hands the lock on without those sleeps. Other
  // processes on the same file still meet the busy timeout.
  std::mutex writeMutex_;
};

}  // namespace hf::services
