/*
 * Assembles a whole game in one process: an embedded backend if no URL was given, a harness with
 * the person's App at index 0 and the bots after it, and the bots' players on top. Each layer uses
 * the one before it, so the constructor builds them in that order and the destructor takes them
 * down in reverse. Afterwards Step advances everything by one frame.
 */
#include "client/GameSession.h"

#include <cstdlib>
#include <iostream>
#include <random>
#include <stdexcept>

#include "client/BotPlayers.h"
#include "engine/core/App.h"
#include "engine/settings/SettingsStore.h"
#include "game/GameTypes.h"
#include "game/referee/Referee.h"
#include "net/sim/SimHarness.h"
#include "physics/PhysicsSetup.h"
#include "services/AdvertService.h"
#include "services/BackendClient.h"
#include "services/BackendHost.h"
#include "services/DeviceInfo.h"

namespace hf::client {
namespace {
constexpr const char* kFirstScene = "LoadScreen";
constexpr const char* kBotScene = "LoadScreen";
constexpr const char* kDeviceLabel = "Desktop";
}  // namespace

// The chosen folder wins, then the home folder; a HOME that is set but empty counts as unset, and
// the system's temporary folder is the last resort.
std::filesystem::path ProfileDir(const std::string& chosen) {
  if (!chosen.empty()) return chosen;
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".hordefall";
  return std::filesystem::temp_directory_path() / "hordefall-profile";
}

GameSession::GameSession(const ClientOptions& options, double frameRate) {
  std::filesystem::path profile = ProfileDir(options.profileDir);
  std::error_code ec;
  // A folder that already exists is not an error here; the error code form lets the exception
  // below name the path.
  std::filesystem::create_directories(profile, ec);
  if (ec)
    throw std::runtime_error("cannot create the profile folder " + profile.string() + ": " +
                             ec.message());

  std::string backendUrl = options.backendUrl;
  if (backendUrl.empty()) {
    std::string error;
    // Listens on the loopback address only. Port 0 picks a free port, so the address for the
    // clients has to be read back from url() afterwards.
    backend_ = services::BackendHost::Start(profile / "backend.db", "127.0.0.1", 0, {}, error);
    if (!backend_) throw std::runtime_error("cannot start the embedded backend: " + error);
    backendUrl = backend_->url();
  }
  services::BackendClientSettings backendSettings;
  backendSettings.baseUrl = backendUrl;

  net::SimOptions o;
  // The person plus the bots: --bots 3 makes four Apps, labelled Desktop, Bot1, Bot2 and Bot3.
  o.clients = 1 + options.bots;
  o.transport = net::SimTransport::Enet;
  o.frameRate = frameRate;
  o.threads = options.threads;
  o.seed = static_cast<std::uint64_t>(std::random_device{}());
  o.registry = GameRegistry();
  o.profileRoot = profile;
  o.externalHost = options.serverHost;
  o.externalPort = options.serverPort;
  o.echoLog = true;
  o.label = [](int i) { return i == 0 ? std::string(kDeviceLabel) : "Bot" + std::to_string(i); };
  // The settings are captured by value because the function is moved into the harness with the
  // options and must not refer to this constructor's locals.
  o.setupApp = [backendSettings](engine::App& app, int i) {
    physics::InstallPhysics(app);
    services::InstallDeviceInfo(app, app.label());
    services::InstallAdvertService(app);
    services::InstallBackendClient(app, backendSettings);
    // A server that admits only logged-in players gets the ticket of this App's login.
    if (net::RoomClient* client = net::RoomClient::Of(app)) client->helloTicket = services::RoomTicketOf(app);
    if (i > 0) {
      // The bots keep their log to themselves, and each has a name of its own from the
      // start (drawn nicknames would often be the same for bots joining at once).
      app.log().SetEcho(false);
      // Only a missing name is filled in, so one already kept in the bot's settings stays.
      if (!app.settings().HasKey("PlayerName")) app.settings().SetString("PlayerName", app.label());
    }
  };
  harness_ = std::make_unique<net::SimHarness>(std::move(o));
  // The embedded server referees its rooms as a dedicated one does.
  if (net::RoomServer* server = harness_->server()) {
    RefereeSettings referee;
    referee.seed = static_cast<std::uint64_t>(std::random_device{}());
    referee.frameRate = frameRate;
    InstallReferees(*server, std::move(referee));
  }
  serverName_ = options.serverHost.empty()
                    ? "embedded server on 127.0.0.1:" + std::to_string(harness_->enetPort())
                    : options.serverHost + ":" + std::to_string(options.serverPort);

  {
    // The block ends the person's scope before the loop below opens one for each bot.
    engine::App& a = app();
    engine::AppScope scope(a);
    if (!a.LoadSceneNow(kFirstScene))
      throw std::runtime_error(std::string("cannot load the scene \"") + kFirstScene + "\"");
  }
  for (int i = 1; i < harness_->size(); ++i) {
    engine::App& b = harness_->app(i);
    engine::AppScope scope(b);
    if (!b.LoadSceneNow(kBotScene))
      throw std::runtime_error(std::string("cannot load the scene \"") + kBotScene + "\"");
  }
  // The options were moved away above, so the seed is read back from the harness. Index 1 is the
  // first bot.
  bots_ = std::make_unique<BotPlayers>(*harness_, 1, options.botProfiles, harness_->options().seed,
                                       std::cerr);
}

GameSession::~GameSession() {
  // The bots go first because their destructor still calls into the harness to remove its hook.
  // The backend goes last, since the Apps in the harness are its clients.
  bots_.reset();
  harness_.reset();
  backend_.reset();
}

void GameSession::Step() {
  harness_->Step();
  // Runs after the frame, so the bots' room membership is judged by the state that frame left
  // behind.
  bots_->Update();
}
engine::App& GameSession::app() {
  return harness_->app(0);
}
net::RoomClient& GameSession::client() {
  return harness_->client(0);
}

}  // namespace hf::client
