// The backend's replies and the request fields its handlers share: JSON bodies, the
// error shape {"error", "errorMessage"}, checked string fields and the session header.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace hf::services {

inline void Reply(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

inline void Fail(httplib::Response& res, int status, const std::string& code, const std::string& message) {
  Reply(res, status, nlohmann::json{{"error", code}, {"errorMessage", message}});
}

// A required string field of at most `maxLength` bytes; `allowEmpty` for those that may be "".
inline bool StringField(const nlohmann::json& body, const char* name, std::size_t maxLength, bool allowEmpty,
                 std::string& out, std::string& problem) {
  auto it = body.find(name);
  if (it == body.end()) {
    problem = std::string("missing field \"") + name + "\"";
    return false;
  }
  if (!it->is_string()) {
    problem = std::string("\"") + name + "\" must be a string";
    return false;
  }
  out = it->get<std::string>();
  if (out.empty() && !allowEmpty) {
    problem = std::string("\"") + name + "\" must not be empty";
    return false;
  }
  if (out.size() > maxLength) {
    problem =
        std::string("\"") + name + "\" is longer than " + std::to_string(maxLength) + " bytes";
    return false;
  }
  return true;
}

// The token of an "Authorization: Bearer TOKEN" header, or "".
inline std::string BearerToken(const httplib::Request& req) {
  static constexpr std::string_view kPrefix = "Bearer ";
  std::string header = req.get_header_value("Authorization");
  if (header.size() <= kPrefix.size() || header.compare(0, kPrefix.size(), kPrefix) != 0) return "";
  return header.substr(kPrefix.size());
}

}  // namespace hf::services
