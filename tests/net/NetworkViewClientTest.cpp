#include <gtest/gtest.h>

#include <string>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "net/client/RoomClient.h"
#include "net/view/NetworkView.h"
#include "support/QuietApp.h"
#include "NetFixture.h"

namespace hf::net {
namespace {

// A view keeps the App's client between calls, and follows a client installed anew in
// its place instead of keeping the one that is gone (ASan would catch a stale pointer).
TEST(NetworkViewClient, FollowsTheAppsCurrentClient) {
  engine::App app(hf::testing_support::QuietConfig("view", testing::NetRegistry()));
  engine::GameObject* o = app.CreateGameObject("Viewed");
  auto* view = o->AddComponent<NetworkView>();
  EXPECT_EQ(view->client(), nullptr);
  EXPECT_FALSE(view->IsMine());

  ClientSettings settings;
  settings.connect = [](std::string& error) {
    error = "no network in this test";
    return nullptr;
  };
  RoomClient& first = InstallRoomClient(app, settings);
  EXPECT_EQ(view->client(), &first);
  EXPECT_EQ(view->client(), &first);
  EXPECT_FALSE(view->IsMine());  // not in a room

  RoomClient& second = InstallRoomClient(app, settings);
  EXPECT_EQ(view->client(), &second);
  EXPECT_EQ(view->Owner(), nullptr);
}

}  // namespace
}  // namespace hf::net
