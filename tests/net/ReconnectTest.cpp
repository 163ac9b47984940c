// A client whose connection cannot be made: a handler of the failure that connects again
// at once must not keep the frame that reports the failure from ending.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/App.h"
#include "net/client/NetworkCallbacks.h"
#include "net/client/RoomClient.h"
#include "support/QuietApp.h"

namespace hf::net {
namespace {

// Connects again from inside every disconnected notification, as a lobby without a
// wait between attempts would.
class Redialer : public NetworkCallbacks {
 public:
  explicit Redialer(RoomClient& client) : client_(client) {}
  void OnDisconnected(const std::string& reason) override {
    reasons.push_back(reason);
    client_.ConnectUsingSettings("1.0");
  }
  std::vector<std::string> reasons;

 private:
  RoomClient& client_;
};

TEST(ReconnectTest, AFailureFromAConnectInsideTheFailureHandlerIsToldInTheNextFrame) {
  engine::App app(testing_support::QuietConfig("phone"));
  ClientSettings settings;
  int attempts = 0;
  settings.connect = [&](std::string& error) -> std::unique_ptr<Transport> {
    ++attempts;
    error = "cannot resolve host 'nowhere.invalid'";
    return nullptr;
  };
  RoomClient& client = InstallRoomClient(app, settings);
  Redialer redialer(client);
  client.AddCallbacks(&redialer);
  EXPECT_FALSE(client.ConnectUsingSettings("1.0"));
  for (int frame = 1; frame <= 5; ++frame) {
    app.Tick(0.02f);
    // One notification a frame, for the attempt of the frame before.
    EXPECT_EQ(redialer.reasons.size(), static_cast<std::size_t>(frame));
    EXPECT_EQ(attempts, frame + 1);
  }
  EXPECT_EQ(redialer.reasons.back(), "cannot resolve host 'nowhere.invalid'");
  EXPECT_EQ(client.state(), ClientState::Disconnected);
  client.RemoveCallbacks(&redialer);
}

}  // namespace
}  // namespace hf::net
