/*
 * Runs a whole match session in one process: it starts or connects to a backend, builds the
 * harness with its phones, attaches referees and recorders, and hands control to either a script
 * or the default flow. The constructor does all of this setup, so Run only repeats Step until the
 * time is up, a stop is asked for or the watched map is over. Phone frames may run on several
 * threads, while the shared event log is filled in phone order. Nearly everything built here
 * refers to the harness, which is why construction and teardown follow a strict order.
 */
#include "sim/Simulator.h"

#include "bots/Bot.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "engine/core/App.h"
#include "engine/settings/SettingsStore.h"
#include "game/GameTypes.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/PlayerHealth.h"
#include "game/referee/Referee.h"
#include "game/referee/RefereeResults.h"
#include "net/sim/SimHarness.h"
#include "physics/PhysicsSetup.h"
#include "services/AdvertService.h"
#include "services/BackendClient.h"
#include "services/BackendHost.h"
#include "services/DeviceInfo.h"
#include "services/RoomTicketGate.h"
#include "services/SecureRandom.h"
#include "services/SharedKey.h"
#include "sim/AppRecorder.h"
#include "sim/MatchLogs.h"
#include "sim/CopyErrors.h"
#include "sim/DefaultFlow.h"
#include "sim/LiveView.h"
#include "sim/ScratchDir.h"
#include "sim/ScriptRunner.h"

namespace hf::sim {
namespace {

// The device-settings key under which the lobby keeps the nickname.
constexpr const char* kNicknameKey = "PlayerName";
constexpr const char* kFirstScene = "LoadScreen";

// Phones are counted from 0 but labelled from 1, so index 0 is "Player1". The same function names
// the harness's phones and the labels a script is checked against, so the two must not drift
// apart.
std::string Label(int index) {
  return "Player" + std::to_string(index + 1);
}

bool HasMap(const ModeInfo& mode, const std::string& map) {
  return std::find(mode.maps.begin(), mode.maps.end(), map) != mode.maps.end();
}

// Joins names for error messages: two names "a" and "b" give "a, b", and an empty list gives an
// empty string.
std::string List(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// A fresh key for the run's backend and server, written where an operator's key file
// would be and read back the same way.
std::string MakeRoomKey(const std::filesystem::path& file) {
  std::optional<std::string> key = services::RandomHex(32);
  if (!key) throw std::runtime_error("cannot make a room key: the system's random source cannot be read");
  {
    // The inner block closes the stream, so the buffered line is in the file before ReadSharedKey
    // opens it.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << *key << "\n";
    if (!out) throw std::runtime_error("cannot write the room key to " + file.string());
  }
  std::string error;
  std::optional<std::string> read = services::ReadSharedKey(file, error);
  if (!read) throw std::runtime_error(error);
  return *read;
}

}  // namespace

// The high-water mark of the whole process, not of one simulator: a second run in the same process
// reports at least the first one's peak. A failed query gives 0.
long PeakMemoryKb() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return usage.ru_maxrss;  // kilobytes on Linux
}

// Options, game data and script are checked first, before the scratch directory, log file or
// backend exist, so a usage mistake leaves nothing behind. After that the order follows the
// dependencies: backend address, harness, referees, recorders, first scene, driver, bots.
Simulator::Simulator(SimConfig config, std::ostream& notes, std::ostream* eventsOut)
    : config_(std::move(config)), notes_(notes) {
  // One registry is shared by the catalog, the phones and the referees.
  std::shared_ptr<const engine::TypeRegistry> registry = GameRegistry();
  std::vector<std::string> errors;
  catalog_ = GameCatalog::Load(config_.assetsDir, registry, errors);
  if (!errors.empty()) throw UsageError("the game's data cannot be read: " + List(errors));
  for (int i = 0; i < config_.clients; ++i) labels_.push_back(Label(i));
  // A negative count passes this check on purpose of CreateBots, which takes it to mean that no
  // number was given.
  if (config_.bots > config_.clients) {
    throw UsageError("--bots " + std::to_string(config_.bots) + ": the run has only " +
                     std::to_string(config_.clients) + " phones");
  }
  // "mixed" is not a profile of its own but a rotation that CreateBots resolves, so it is let
  // through here by name. Any other name must exist, because CreateBots dereferences the lookup
  // without checking it again.
  if (config_.botProfile != "mixed" && !bots::BotProfile::Named(config_.botProfile)) {
    throw UsageError("--bot-profile: no profile '" + config_.botProfile + "' (" +
                     bots::BotProfileNames() + ", mixed)");
  }

  scripted_ = !config_.scriptFile.empty();
  if (scripted_) {
    if (!config_.mode.empty() || !config_.map.empty()) {
      throw UsageError(
          "--mode and --map choose the room of the default flow; a script creates its own rooms");
    }
    // Needs labels_ and catalog_ filled already, since the script's client, mode and map names are
    // checked against them.
    script_ = LoadScript(config_.scriptFile, ScriptContext{labels_, &catalog_});
  } else {
    // Sets mode_ and map_, which the default flow's room request uses further down. A scripted run
    // leaves both unset.
    ChooseRoom();
  }

  // Comes before the room key, the embedded backend's database and the phones' profiles, which are
  // all placed under this directory.
  scratch_ = std::make_unique<ScratchDir>("hordefall-sim");
  if (!config_.eventsFile.empty()) {
    std::string error;
    if (!events_.OpenFile(config_.eventsFile, error)) throw std::runtime_error(error);
  }
  // The stream is in addition to the events file; a run may have both, either or neither.
  if (eventsOut) events_.WriteTo(*eventsOut);
  // Attached to the log before the harness exists, so no phone or server event precedes it.
  rounds_ = std::make_unique<RoundLog>(events_);

  net::SimOptions o;
  o.clients = config_.clients;
  o.transport = config_.transport == TransportKind::Enet ? net::SimTransport::Enet
                                                         : net::SimTransport::Loopback;
  o.conditions.latencyMs = config_.latencyMs;
  o.conditions.jitterMs = config_.jitterMs;
  o.conditions.loss = config_.loss;
  o.frameRate = config_.frameRate;
  o.seed = config_.seed;
  o.registry = registry;
  o.assetsDir = config_.assetsDir;
  o.profileRoot = scratch_->path();
  o.scratchProfiles = true;
  // The server named by the configuration. Further down, server() is tested for null before each
  // use, as a harness need not have a server of its own.
  o.externalHost = config_.serverHost;
  o.externalPort = config_.serverPort;
  o.echoLog = false;
  o.label = Label;
  // More threads than phones would only wait.
  o.threads = std::clamp(config_.threads, 1, std::max(config_.clients, 1));
  std::string roomKey = config_.tickets ? MakeRoomKey(scratch_->path() / "room.key") : "";
  // A key read from this file replaces the one just made for the run. Whichever is left is the
  // single key used by the embedded backend, the server's ticket check and the result poster,
  // which have to agree.
  if (!config_.backendKeyFile.empty()) {
    std::string error;
    std::optional<std::string> key = services::ReadSharedKey(config_.backendKeyFile, error);
    if (!key) throw std::runtime_error("--backend-key: " + error);
    roomKey = std::move(*key);
  }
  // The backend: the one named on the command line, or one of the run's own.
  std::string backendUrl = config_.backendUrl;
  if (backendUrl.empty()) {
    std::string error;
    // Port 0 lets the system choose a free port, so simultaneous runs don't collide. The address
    // is therefore known only after the start, from url().
    backend_ = services::BackendHost::Start(scratch_->path() / "backend.db", "127.0.0.1", 0, {}, error,
                                            services::BackendServer::DefaultLimits(),
                                            engine::Durability::Scratch,
                                            services::BackendServerOptions{.roomKey = roomKey});
    if (!backend_) throw std::runtime_error("cannot start the embedded backend: " + error);
    backendUrl = backend_->url();
  }
  services::BackendClientSettings backendSettings;
  backendSettings.baseUrl = backendUrl;
  // On the virtual clock a reply comes in the frame after its request, so a seed gives
  // the same run however fast the machine answers.
  backendSettings.waitForReplies = config_.transport == TransportKind::Loopback;

  // Copied into a local so that the setup callback holds its own values and no pointer to this
  // simulator.
  bool fresh = config_.freshDevices;
  o.setupApp = [fresh, backendSettings](engine::App& app, int) {
    physics::InstallPhysics(app);
    // A device that remembers its player; a fresh one lets the lobby draw a name.
    if (!fresh) app.settings().SetString(kNicknameKey, app.label());
    services::InstallDeviceInfo(app, app.label());
    services::InstallBackendClient(app, backendSettings);
    // The phone's Hello presents what its backend login brought.
    if (net::RoomClient* client = net::RoomClient::Of(app)) client->helloTicket = services::RoomTicketOf(app);
    services::InstallAdvertService(app);
  };
  harness_ = std::make_unique<net::SimHarness>(std::move(o));
  // Set before the first frame is stepped, so the check is in place when the phones' Hellos
  // arrive.
  if (!roomKey.empty() && harness_->server()) harness_->server()->SetHelloCheck(services::RoomTicketGate(roomKey));
  net::SimHarness* h = harness_.get();
  // Captures the raw harness pointer, so whatever keeps this clock must not call it once the
  // harness is gone.
  Clock now = [h] { return h->now(); };
  // Referees run inside the harness's own server; without one the option has no effect.
  if (config_.referee && harness_->server()) {
    RefereeSettings referee;
    referee.registry = registry;
    referee.assetsDir = config_.assetsDir;
    referee.seed = config_.seed;
    referee.frameRate = config_.frameRate;
    referee.echoLog = false;
    referee.limits = config_.refereeLimits;
    // A referee runs in the server's passes, on this thread, between the phones' frames:
    // its lines go straight into the log, at the same place in it for every thread count.
    referee.created = [this, now](engine::App& app, net::RoomClient& client) {
      refereeRecorders_[&app] = std::make_unique<AppRecorder>(app, client, events_, now);
    };
    // Drops the recorder while its referee still exists, as the recorder was built on references
    // to that app and its client.
    referee.ending = [this](engine::App& app) { refereeRecorders_.erase(&app); };
    if (!config_.matchLogsDir.empty()) {
      matchLogs_ = std::make_unique<MatchLogs>(
          config_.matchLogsDir, harness_->time(),
          [this](bool error, const std::string& line) {
            // Only errors reach the run's notes; the other lines are dropped.
            if (error) notes_ << "match logs: " << line << "\n";
          },
          [] { return static_cast<std::int64_t>(std::time(nullptr)); });
      // This and the result poster's Install work on the settings object, so both have to come
      // before it is moved into InstallReferees.
      matchLogs_->Install(referee);
    }
    if (!roomKey.empty()) {
      // Posted from the poster's own thread: its outcomes are read after the run. Runs
      // against one backend name their matches apart.
      results_ = std::make_unique<RefereeResults>(
          services::ResultPosterSettings{.baseUrl = backendUrl, .key = roomKey},
          "sim-" + services::RandomHex(4).value_or("run"),
          [] { return static_cast<std::int64_t>(std::time(nullptr)); }, nullptr);
      results_->Install(referee);
    }
    InstallReferees(*harness_->server(), std::move(referee));
  }
  if (net::RoomServer* server = harness_->server()) RecordServerLog(*server, events_, now);
  // One recorder per phone, in phone order: the frame callback below finds a phone's recorder by
  // the phone's index.
  for (int i = 0; i < harness_->size(); ++i) {
    recorders_.push_back(
        std::make_unique<AppRecorder>(harness_->app(i), harness_->client(i), events_, now));
  }
  // Each phone's bot plays and its HUD is read on the phone's own thread right after its
  // frame; the lines reach the log in phone order, whatever the number of threads. A bot
  // touches only its own phone (and the shared, read-only navigation meshes).
  harness_->SetAfterFrame([this](int i) {
    auto at = static_cast<std::size_t>(i);
    // botOf_ stays empty until CreateBots has run and is emptied again on teardown, hence the size
    // test. The bot acts before the recorder polls, so a poll sees the phone as the bot left it in
    // that same frame.
    if (at < botOf_.size() && botOf_[at]) botOf_[at]->Update();
    if (afterPhoneFrame_) afterPhoneFrame_(i);
    recorders_[at]->Poll();
  });
  harness_->SetAfterFrames([this] {
    for (auto& r : recorders_) r->CommitFrame();
  });
  // Every phone starts where a real one does.
  for (int i = 0; i < harness_->size(); ++i) {
    engine::App& app = harness_->app(i);
    engine::AppScope scope(app);
    if (!app.LoadSceneNow(kFirstScene)) {
      throw std::runtime_error(app.label() + " cannot load the scene \"" + kFirstScene + "\"");
    }
  }
  // Exactly one of runner_ and flow_ is created, and Step updates whichever exists.
  if (scripted_) {
    runner_ = std::make_unique<ScriptRunner>(*harness_, script_, notes_);
    // A placing is the script's, not a phone's teleport: the referees let it pass.
    runner_->placed = [this](const std::string& nickname) {
      // The list is fetched at each placing because referees come and go during a run.
      for (engine::App* referee : Referees()) RefereeAllowPlacing(*referee, nickname);
    };
  } else {
    flow_ = std::make_unique<DefaultFlow>(*harness_, RoomRequest{"", mode_, map_, config_.clients},
                                          notes_);
  }
  if (config_.wholeMap) watch_ = std::make_unique<MapWatch>(*harness_);
  CreateBots();
}

// Marks phones first and builds bots afterwards, so a phone named twice gets one bot. A count of 0
// or more marks that many phones from the front; a negative one means none in a scripted run and
// all in the default flow. The script's list is then added: with 4 phones, a count of 2 and the
// list [1, 3], phones 0, 1 and 3 get bots.
void Simulator::CreateBots() {
  std::vector<bool> bot(static_cast<std::size_t>(harness_->size()), false);
  int first = config_.bots >= 0 ? config_.bots : (scripted_ ? 0 : harness_->size());
  for (int i = 0; i < std::min(first, harness_->size()); ++i)
    bot[static_cast<std::size_t>(i)] = true;
  for (int i : script_.bots) {
    if (i >= 0 && i < harness_->size()) bot[static_cast<std::size_t>(i)] = true;
  }
  static const char* const kProfiles[] = {"easy", "normal", "hard"};
  botOf_.assign(static_cast<std::size_t>(harness_->size()), nullptr);
  for (int i = 0; i < harness_->size(); ++i) {
    if (!bot[static_cast<std::size_t>(i)]) continue;
    // The rotation goes by phone index, not by bot number: phones 0 to 3 are easy, normal, hard,
    // easy, so bots on phones 1 and 3 alone are normal and easy.
    std::string name = config_.botProfile == "mixed" ? kProfiles[i % 3] : config_.botProfile;
    std::optional<bots::BotProfile> profile = bots::BotProfile::Named(name);  // checked above
    // Each bot its own stream of the run's seed.
    std::uint64_t seed = config_.seed * 0x9e3779b97f4a7c15ull + static_cast<std::uint64_t>(i + 1);
    bots_.push_back(
        std::make_unique<bots::Bot>(harness_->app(i), harness_->client(i), *profile, seed));
    // Grows in step with bots_, so one index serves both in Step. botOf_ is different: it is
    // indexed by phone, holds null for phones without a bot and does not own what it points to.
    botProblems_.emplace_back();
    botOf_[static_cast<std::size_t>(i)] = bots_.back().get();
  }
}

// Takes things down against the direction of their references. The frame callbacks go first
// because they capture this object and reach into botOf_ and recorders_; bots, drivers and phone
// recorders follow while the phones they refer to still exist.
Simulator::~Simulator() {
  if (harness_) {
    harness_->SetAfterFrame({});
    harness_->SetAfterFrames({});
  }
  botOf_.clear();
  bots_.clear();
  runner_.reset();
  flow_.reset();
  recorders_.clear();
  rounds_.reset();
  // Detached while the server is still alive, so that its shutdown writes no more lines through
  // the sink.
  if (harness_ && harness_->server()) harness_->server()->SetLogSink({});
  harness_.reset();  // its referees end, and their recorders with them
  refereeRecorders_.clear();
  // Outlives the harness because the referees' settings were tied to it, and they end only with
  // the harness. The backend goes after them, so it is still there while the phones shut down.
  matchLogs_.reset();
  backend_.reset();
}

// Settles the default flow's room: the named mode, else the first mode that has the named map,
// else the first mode of all. Every mismatch is a UsageError that lists the valid names where
// there are some to offer.
void Simulator::ChooseRoom() {
  const std::vector<ModeInfo>& modes = catalog_.modes();
  if (modes.empty()) throw UsageError("the game's data has no game modes");
  const ModeInfo* mode = nullptr;
  if (!config_.mode.empty()) {
    mode = catalog_.FindMode(config_.mode);
    if (!mode)
      throw UsageError("--mode: no game mode '" + config_.mode +
                       "' (modes: " + catalog_.ModeNames() + ")");
  } else if (!config_.map.empty()) {
    // A map alone: the first mode that plays it.
    for (const ModeInfo& m : modes) {
      if (HasMap(m, config_.map)) {
        mode = &m;
        break;
      }
    }
    if (!mode) throw UsageError("--map: no game mode has a map '" + config_.map + "'");
  } else {
    mode = &modes.front();
  }
  if (mode->maps.empty()) throw UsageError("the game mode '" + mode->name + "' has no maps");
  mode_ = mode->name;
  if (!config_.map.empty()) {
    // Matters when both options are given; a mode found through its map passes by construction.
    if (!HasMap(*mode, config_.map)) {
      throw UsageError("--map: the mode '" + mode_ + "' has no map '" + config_.map +
                       "' (its maps: " + List(mode->maps) + ")");
    }
    map_ = config_.map;
  } else {
    // The run's own generator: the same seed picks the same map everywhere.
    std::mt19937_64 rng(config_.seed ^ 0x6d61702d63686f69ull);
    // The check for an empty map list above keeps the divisor from being zero. With 3 maps, a draw
    // of 10 gives index 1. The generator's sequence is fixed by the C++ standard, whereas the
    // results of the standard distributions may differ between libraries.
    map_ = mode->maps[static_cast<std::size_t>(rng() % mode->maps.size())];
  }
}

RunResult Simulator::Run(const std::atomic<bool>* stop, std::ostream* progress) {
  using WallClock = std::chrono::steady_clock;
  auto wallStart = WallClock::now();
  std::unique_ptr<LiveView> view;
  if (LiveView::Wanted(config_.quiet))
    view = std::make_unique<LiveView>(*harness_, events_, std::cout, rounds_.get());
  // Pacing the loopback clock; real sockets already run on the wall clock.
  bool pace = config_.realtime && config_.transport == TransportKind::Loopback;

  RunResult result;
  CopyErrors copies;
  // The tolerance absorbs rounding in the summed frame times: a clock at 59.9999999999 counts as
  // 60 instead of costing one more frame.
  while (harness_->now() + 1e-9 < config_.durationSeconds) {
    // Relaxed order is enough, as the flag guards no other data. It is read between frames, so a
    // stop never cuts a frame in half.
    if (stop && stop->load(std::memory_order_relaxed)) {
      result.interrupted = true;
      break;
    }
    Step();
    // Lines are taken every frame even if nothing prints them; with a live view they are not sent
    // to progress as well.
    for (const std::string& line : rounds_->TakeNewLines()) {
      if (progress && !view) *progress << line << std::endl;
    }
    copies.Sample(*harness_);
    if (watch_ && watch_->mapOver()) break;
    if (view) view->MaybeDraw();
    if (pace) {
      // Sleeps until an absolute moment, the start plus the simulated time, so delays don't add
      // up: at 2.5 simulated seconds it wakes 2.5 s after the start. A run that has fallen behind
      // doesn't sleep until it has caught up.
      std::this_thread::sleep_until(wallStart +
                                    std::chrono::duration_cast<WallClock::duration>(
                                        std::chrono::duration<double>(harness_->now())));
    }
  }
  // Shows the final state, which the loop may not have drawn: the break at the end of a map comes
  // before MaybeDraw.
  if (view) view->Draw();
  if (watch_) {
    result.mapOver = watch_->mapOver();
    // Cut short, the run still shows where the scores stood when it stopped.
    if (!result.mapOver) watch_->ReadNow();
  }
  events_.Flush();
  if (!events_.good()) notes_ << "hordefall-sim: writing the event log failed\n";
  if (results_) {
    // The poster works on its own thread, so its reports are read only after the flush.
    results_->Flush();
    for (const services::PostReport& r : results_->reports()) {
      if (r.outcome == services::PostOutcome::Refused || r.outcome == services::PostOutcome::GaveUp) {
        notes_ << "hordefall-sim: the result " << r.matchId << " was not stored: " << r.detail << "\n";
      }
    }
  }
  result.simulatedSeconds = harness_->now();
  // Includes the flushes above, so time spent on them lowers the reported speed.
  result.wallSeconds = std::chrono::duration<double>(WallClock::now() - wallStart).count();
  result.peakMemoryKb = PeakMemoryKb();
  result.events = events_.count();
  result.copiesSampled = !copies.empty();
  result.copyErrorMedianCm = copies.Quantile(0.5);
  result.copyErrorP99Cm = copies.Quantile(0.99);
  // Averages over phones and simulated time, and skips the division when either is zero. With 4
  // phones over 60 s the divisor is 240, so 2,400,000 bytes sent in total come out as 10,000 B/s
  // per phone.
  if (result.simulatedSeconds > 0 && harness_->size() > 0) {
    double sent = 0, received = 0;
    for (int i = 0; i < harness_->size(); ++i) {
      net::TransportStats t = harness_->client(i).transportStats();
      sent += static_cast<double>(t.bytesSent);
      received += static_cast<double>(t.bytesReceived);
    }
    double per = static_cast<double>(harness_->size()) * result.simulatedSeconds;
    result.bytesSentPerClientPerSecond = sent / per;
    result.bytesReceivedPerClientPerSecond = received / per;
  }
  return result;
}

// Advances everything by one frame. The recorders are put on hold before the phones run and
// committed afterwards in phone order. Script, flow and map watch act only once the harness has
// returned, so they never touch a phone in the middle of its frame.
void Simulator::Step() {
  for (auto& r : recorders_) r->Hold();
  harness_->Step();
  for (auto& r : recorders_) r->CommitPoll();
  for (std::size_t i = 0; i < bots_.size(); ++i) {
    // Told once per problem, on the run's notes as well as in the phone's log.
    std::string& told = botProblems_[i];
    // Remembers the latest text, including an empty one: a problem that clears and then comes back
    // is reported again, while one that lasts is reported once.
    if (bots_[i]->problem() != told) {
      told = bots_[i]->problem();
      if (!told.empty())
        notes_ << "hordefall-sim: " << bots_[i]->app().label() << "'s bot: " << told << "\n";
    }
  }
  if (runner_) runner_->Update();
  if (flow_) flow_->Update();
  if (watch_) watch_->Update();
}

std::vector<engine::App*> Simulator::Referees() const {
  std::vector<engine::App*> out;
  // The cast is sound because the keys come from the non-const App references given to the created
  // callback. An entry exists only from that callback until the ending one, so the list holds live
  // referees.
  for (const auto& [app, recorder] : refereeRecorders_) out.push_back(const_cast<engine::App*>(app));
  return out;
}

std::string Simulator::Describe() {
  std::string out = "\nWhere each phone ended:\n";
  out += fmt::format("  {:<10} {:<12} {:<12} {:<24} {:<9} {}\n", "phone", "nickname", "scene",
                     "room", "side", "position");
  for (int i = 0; i < harness_->size(); ++i) {
    engine::App& app = harness_->app(i);
    net::RoomClient& c = harness_->client(i);
    const net::Room* room = c.CurrentRoom();
    // Its own player, where it has one in a match (a phone that has just loaded the next
    // map may have none yet).
    std::string side = "no player", position = "-";
    {
      // Match, own player and health component may each be missing, so each is tested before use;
      // without a player the row keeps its defaults.
      engine::AppScope scope(app);
      GameManager* match = GameManager::Instance.Get(app).Get();
      PlayerManager* self = match ? match->localPlayerManager.Get() : nullptr;
      if (self) {
        const bool dead = self->playerHealth && self->playerHealth->death;
        // Death is tested first, so a dead zombie shows as "dead" and not by its side.
        side = dead ? "dead" : self->IsZombie() ? "zombie" : self->IsHuman() ? "human" : "neither";
        const engine::Vector3 p = self->transform().position();
        position = fmt::format("({:.1f}, {:.1f}, {:.1f})", p.x, p.y, p.z);
      }
    }
    out += fmt::format(
        "  {:<10} {:<12} {:<12} {:<24} {:<9} {}\n", app.label(), c.NickName(), app.scene().name(),
        room ? "in room \"" + room->name + "\"" : std::string(net::ClientStateName(c.state())),
        side, position);
  }
  return out;
}

// The speed is simulated time over wall time: 60 s simulated in 4 s gives 15.0, and a wall time of
// zero gives 0 instead of a division by zero. The remote-copy figures appear only if copies were
// sampled, since the quantiles mean nothing without samples.
std::string Summary(const RunResult& r, int clients) {
  double rate = r.wallSeconds > 0 ? r.simulatedSeconds / r.wallSeconds : 0;
  return fmt::format(
      "hordefall-sim: {:.1f} s simulated in {:.2f} s wall ({:.1f} simulated s per wall s), "
      "peak memory {:.1f} MB, {} phones, {} events, {:.0f} B/s sent and {:.0f} B/s received "
      "per phone{}{}",
      r.simulatedSeconds, r.wallSeconds, rate, static_cast<double>(r.peakMemoryKb) / 1024.0,
      clients, r.events, r.bytesSentPerClientPerSecond, r.bytesReceivedPerClientPerSecond,
      r.copiesSampled ? fmt::format(", remote copies {:.0f} cm (median) and {:.0f} cm (99th "
                                    "percentile) from their owners",
                                    r.copyErrorMedianCm, r.copyErrorP99Cm)
                      : std::string(),
      r.interrupted ? " (interrupted)" : "");
}

}  // namespace hf::sim
