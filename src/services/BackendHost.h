// A running backend: its store opened from a `--db` value (an SQLite file or a PostgreSQL
// URI) and its HTTP server listening, owned together so that programs and tests start
// and stop the backend in one step.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "services/BackendServer.h"
#include "services/BackendStore.h"

namespace hf::services {

class BackendHost {
 public:
  // Null with `error` set when the store cannot be opened or the address bound.
  static std::unique_ptr<BackendHost> Start(const std::filesystem::path& db,
                                            const std::string& host, std::uint16_t port,
                                            BackendLogSink log, std::string& error,
                                            const HttpLimits& limits =
                                                BackendServer::DefaultLimits(),
                                            engine::Durability durability = engine::Durability::Durable,
                                            BackendServerOptions options = {});
  ~BackendHost();

  BackendStore& store() { return *store_; }
  BackendServer& server() { return *server_; }
  std::uint16_t port() const { return server_->port(); }
  std::string url() const { return server_->url(); }

 private:
  BackendHost() = default;
  std::unique_ptr<BackendStore> store_;
  std::unique_ptr<BackendServer> server_;
};

// Checks a title-data entry as published from the command line: a non-empty key of at
// most 128 bytes and a value of at most 1024, both valid UTF-8; false with `error` set
// otherwise.
bool IsValidTitleData(const std::string& key, const std::string& value, std::string& error);

}  // namespace hf::services
