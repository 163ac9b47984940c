// A real backend on loopback for tests: a store in a fresh temporary folder and the
// HTTP server on a free port, with the log lines it writes kept for inspection.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/TempDir.h"
#include "services/BackendHost.h"
#include "services/BackendProtocol.h"

namespace hf::testing {

using testing_support::TempDir;

class BackendFixture : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }

  void Start(const services::HttpLimits& limits = services::BackendServer::DefaultLimits(),
             services::BackendServerOptions options = {}) {
    std::string error;
    host_ = services::BackendHost::Start(
        db(), "127.0.0.1", 0,
        [this](services::BackendLogLevel, const std::string& line) {
          std::lock_guard lock(logMutex_);
          log_.push_back(line);
        },
        error, limits, engine::Durability::Durable, std::move(options));
    ASSERT_TRUE(host_) << error;
  }
  void Restart(const services::HttpLimits& limits = services::BackendServer::DefaultLimits(),
               services::BackendServerOptions options = {}) {
    host_.reset();
    Start(limits, std::move(options));
  }

  std::filesystem::path db() const { return dir_.path() / "backend.db"; }
  services::BackendHost& backend() { return *host_; }
  std::vector<std::string> LogLines() {
    std::lock_guard lock(logMutex_);
    return log_;
  }

  // A new connection per call, as separate phones would make.
  httplib::Result Post(const std::string& path, const std::string& body) {
    httplib::Client c(host_->url());
    return c.Post(path, body, "application/json");
  }
  httplib::Result Login(const std::string& deviceId, bool create = true) {
    nlohmann::json body{{"titleId", "hordefall"},
                        {"deviceName", "Pixel"},
                        {"deviceId", deviceId},
                        {"createAccount", create}};
    return Post(services::protocol::kLoginWithDevicePath, body.dump());
  }
  // A new device's account, made through the store.
  std::int64_t MustLoginAccount(const std::string& deviceId) {
    services::DeviceLogin login;
    std::string error;
    EXPECT_EQ(host_->store().LoginWithDevice(deviceId, "Pixel", true, login, error),
              services::LoginOutcome::Ok)
        << error;
    return login.accountId;
  }
  httplib::Result TitleData(const std::string& token) {
    httplib::Client c(host_->url());
    return c.Get(services::protocol::kTitleDataPath, {{"Authorization", "Bearer " + token}});
  }

 private:
  TempDir dir_{"backend"};
  std::unique_ptr<services::BackendHost> host_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

}  // namespace hf::testing
