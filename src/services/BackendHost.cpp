/*
 * Builds a store and the HTTP server over it as one unit, and takes them down in reverse. Start
 * opens the store first because the server is constructed on a reference to it, so the destructor
 * drops the server before the store. IsValidTitleData stands apart and touches neither.
 */
#include "services/BackendHost.h"

#include <nlohmann/json.hpp>

namespace hf::services {

std::unique_ptr<BackendHost> BackendHost::Start(const std::filesystem::path& db,
                                                const std::string& host, std::uint16_t port,
                                                BackendLogSink log, std::string& error,
                                                const HttpLimits& limits,
                                                engine::Durability durability,
                                                BackendServerOptions options) {
  std::unique_ptr<BackendHost> h(new BackendHost());
  h->store_ = OpenBackendStore(db.string(), error, durability);
  if (!h->store_) return nullptr;
  h->server_ = std::make_unique<BackendServer>(*h->store_, std::move(log), limits,
                                               std::move(options));
  // A failed bind destroys h on return, which also releases the store opened above.
  if (!h->server_->Start(host, port, error)) return nullptr;
  return h;
}

BackendHost::~BackendHost() {
  // The server's workers use the store: they stop first.
  server_.reset();
  store_.reset();
}

bool IsValidTitleData(const std::string& key, const std::string& value, std::string& error) {
  // Sizes count bytes, not characters: 64 two-byte letters fill a key, and one more is refused.
  if (key.empty() || key.size() > 128) {
    error = "a title data key is 1 to 128 bytes long";
    return false;
  }
  if (value.size() > 1024) {
    error = "a title data value is at most 1024 bytes long";
    return false;
  }
  // Replies are JSON, which carries only valid UTF-8.
  try {
    (void)nlohmann::json(key).dump();
    (void)nlohmann::json(value).dump();
  } catch (const nlohmann::json::exception&) {
    // dump() in its default strict mode throws on a bad byte sequence, which lands here.
    error = "a title data key and value must be valid UTF-8 text";
    return false;
  }
  return true;
}

}  // namespace hf::services
