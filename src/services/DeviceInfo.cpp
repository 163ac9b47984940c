#include "services/DeviceInfo.h"

#include <memory>

#include "engine/core/App.h"
#include "engine/settings/SettingsStore.h"
#include "services/SecureRandom.h"

namespace hf::services {
namespace {

// Where the platform keeps the identifier; the game's own keys never start with '.'.
constexpr const char* kIdentifierKey = ".deviceUniqueIdentifier";

}  // namespace

DeviceInfo* DeviceInfo::Of(engine::App& app) {
  return app.services().Get<DeviceInfo>();
}

std::string DeviceIdentifierOf(engine::SettingsStore& store) {
  std::string id = store.GetString(kIdentifierKey);
  if (!id.empty()) return id;
  // 16 bytes, written as 32 hexadecimal characters like a phone's identifier. Without a
  // random source the device has no identifier and its login is refused.
  id = RandomHex(16).value_or("");
  if (!id.empty()) store.SetString(kIdentifierKey, id);
  return id;
}

DeviceInfo& InstallDeviceInfo(engine::App& app, std::string deviceName) {
  auto info = std::make_shared<DeviceInfo>();
  info->deviceName = std::move(deviceName);
  info->deviceUniqueIdentifier = DeviceIdentifierOf(app.settings());
  app.services().Set(info);
  return *info;
}

}  // namespace hf::services
