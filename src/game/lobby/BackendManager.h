// Logs in to the backend with the device's identity once per application start, reads
// the title's data and compares its "Version" with the application's. When the backend
// names a newer version the lobby's update panel is shown: at once if the lobby is
// open, and again on every later load of "Lobby". Lives from the load screen until the
// application ends.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "services/BackendClient.h"

namespace hf {

class BackendManager : public engine::Component {
 public:
  // True once the backend has named a newer version; never reset.
  bool needUpdate = false;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void OnLoginSuccess();
  void OnLoginFailure(const services::BackendError& error);
  void OnTitleData(const services::TitleData& data);
  void OnTitleDataFailure(const services::BackendError& error);
  void OnSceneLoaded(const std::string& scene);
  void ShowUpdatePanel();

  // The App keeps its scene listeners for good; this tells them the component has gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace hf
