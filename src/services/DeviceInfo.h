// The device's identity as the system reports it: its name and its unique identifier.
// A simulated phone has no system to ask, so its identifier is drawn once from the
// system's random source and kept in the device's own store, as a phone keeps its own.
#pragma once

#include <string>

namespace hf::engine {
class App;
class SettingsStore;
}  // namespace hf::engine

namespace hf::services {

struct DeviceInfo {
  std::string deviceName;
  std::string deviceUniqueIdentifier;

  static DeviceInfo* Of(engine::App& app);
};

// The identifier kept in `store`, made and stored first when there is none yet.
std::string DeviceIdentifierOf(engine::SettingsStore& store);

// Gives the App a device identity named `deviceName`, with the identifier of its store.
DeviceInfo& InstallDeviceInfo(engine::App& app, std::string deviceName);

}  // namespace hf::services
