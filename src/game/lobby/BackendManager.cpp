/*
 * Carries one login and version check through a chain of callbacks: Start logs in, a successful
 * login asks for the title data, and OnTitleData compares versions. The result is kept in
 * `needUpdate`, because the reply may come while another scene is open. Two paths then lead to the
 * lobby's update panel: directly when the data arrives, or through the scene listener added in
 * Awake. A failed login or data request is logged and not retried.
 */
#include "game/lobby/BackendManager.h"

#include "engine/core/App.h"
#include "game/core/GameVersion.h"
#include "game/lobby/Lobby.h"
#include "services/DeviceInfo.h"

namespace hf {
namespace {

constexpr const char* kLobbyScene = "Lobby";

}  // namespace

void BackendManager::Awake() {
  app().DontDestroyOnLoad(&gameObject());
  // Both checks matter: after OnDestroy the flag is false while the component may still exist, and
  // once the component is freed the weak pointer no longer locks.
  std::weak_ptr<bool> alive = alive_;
  app().AddSceneLoadedListener([this, alive](engine::Scene& scene) {
    if (auto a = alive.lock(); a && *a) OnSceneLoaded(scene.name());
  });
}

void BackendManager::OnDestroy() {
  *alive_ = false;
}

void BackendManager::Start() {
  services::BackendClient* client = services::BackendClient::Of(app());
  if (!client) {
    app().log().Error("BackendManager: no backend client");
    return;
  }
  // A title id already set on the client wins; the game settings only fill a gap, and do so before
  // the login request is made.
  if (client->settings().titleId.empty()) {
    const GameSettings* settings = CurrentGameSettings();
    client->settings().titleId = settings ? settings->backendTitleId : "";
  }
  services::DeviceInfo* device = services::DeviceInfo::Of(app());
  std::string name = device ? device->deviceName : "";
  std::string id = device ? device->deviceUniqueIdentifier : "";
  // The reply can come after this component has gone, so the callbacks hold a Ref and do nothing
  // when it gives null.
  engine::Ref<BackendManager> self(this);
  client->LoginWithAndroidDeviceID(
      name, id, /*createAccount=*/true,
      [self](const services::LoginResult&) {
        if (BackendManager* m = self.Get()) m->OnLoginSuccess();
      },
      [self](const services::BackendError& e) {
        if (BackendManager* m = self.Get()) m->OnLoginFailure(e);
      });
}

void BackendManager::OnLoginSuccess() {
  app().log().Info("Logged in to the backend");
  services::BackendClient* client = services::BackendClient::Of(app());
  if (!client) return;
  engine::Ref<BackendManager> self(this);
  client->GetTitleData(
      [self](const services::TitleData& data) {
        if (BackendManager* m = self.Get()) m->OnTitleData(data);
      },
      [self](const services::BackendError& e) {
        if (BackendManager* m = self.Get()) m->OnTitleDataFailure(e);
      });
}

void BackendManager::OnLoginFailure(const services::BackendError& error) {
  app().log().Warning("Something went wrong with your first API call.  :(");
  app().log().Error("Here's some debug information:");
  app().log().Error(error.GenerateErrorReport());
}

void BackendManager::OnTitleData(const services::TitleData& data) {
  if (!data || data->find("Version") == data->end()) {
    app().log().Info("No Version Found");
    return;
  }
  auto version = data->find("Version");
  float published = 0, installed = 0;
  std::string appVersion = ApplicationVersion();
  // Both versions must parse before they are compared; if either does not, `needUpdate` keeps its
  // value.
  if (!ParseVersion(version->second, published)) {
    app().log().Warning("BackendManager: the published version '" + version->second +
                        "' is not a number");
    return;
  }
  if (!ParseVersion(appVersion, installed)) {
    app().log().Warning("BackendManager: the application version '" + appVersion +
                        "' is not a number");
    return;
  }
  // Only a strictly newer version counts: 1.3 against an installed 1.2 asks for an update, 1.2
  // against 1.2 does not.
  if (published > installed) {
    needUpdate = true;
    if (app().scene().name() == kLobbyScene) ShowUpdatePanel();
  }
}

void BackendManager::OnTitleDataFailure(const services::BackendError& error) {
  app().log().Info("Got error getting titleData:");
  app().log().Info(error.GenerateErrorReport());
}

void BackendManager::OnSceneLoaded(const std::string& scene) {
  if (scene == kLobbyScene && needUpdate) ShowUpdatePanel();
}

void BackendManager::ShowUpdatePanel() {
  // Looked up on each call, since this object outlives the lobby it found last time.
  Lobby* lobby = Lobby::Instance();
  engine::GameObject* panel = lobby ? lobby->needUpdatePanel.Get() : nullptr;
  if (!panel) {
    app().log().Error("BackendManager: the lobby has no update panel");
    return;
  }
  panel->SetActive(true);
}

}  // namespace hf
