// What fighting costs: shots resolved per second on the shooter's client (one ray per
// rifle shot, eight per shotgun shot) against the hit boxes of 30 players on the
// Warehouse map, and a 10-phone firefight's simulated seconds per wall-clock second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BenchRoom.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/data/Resources.h"
#include "engine/input/Input.h"
#include "engine/math/MathUtil.h"
#include "game/GameTypes.h"
#include "game/core/NetworkObjectManager.h"
#include "game/match/GameManager.h"
#include "game/movement/FPSController.h"
#include "game/movement/MouseLookCustom.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/Grenade.h"
#include "game/weapons/HitBox.h"
#include "game/weapons/LocalWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"
#include "net/view/SerializeStream.h"
#include "physics/PhysicsSetup.h"

namespace {

using hf::engine::Vector3;

// A Survival room (everyone human, friendly damage on, so every body is a target) on
// the Warehouse map with `clients` phones, each placed on a ring facing its middle.
struct Room : hf::bench::BenchRoom {
  explicit Room(int clients) : BenchRoom(clients) {
    if (!ok) return;
    for (int i = 0; i < clients; ++i) {
      float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(clients);
      Place(i, Vector3(16 + 6 * std::sin(a), 1.08f, 6 * std::cos(a)));
    }
    sim->RunFor(0.6);
  }

  hf::PlayerWeaponManager* Weapons(int i) {
    hf::engine::GameObject* self = Self(i);
    return self ? self->GetComponent<hf::PlayerWeaponManager>() : nullptr;
  }
  void Place(int i, const Vector3& p) {
    hf::engine::AppScope scope(sim->app(i));
    hf::engine::GameObject* self = Self(i);
    if (!self) return;
    self->transform().SetPosition(p);
    if (auto* look = self->GetComponent<hf::MouseLookCustom>()) look->ResetRotation();
  }
  // Turns App i's player so that its muzzle points at the torso of `nick`'s copy.
  bool AimAt(int i, const std::string& nick) {
    hf::engine::AppScope scope(sim->app(i));
    hf::NetworkObjectManager* registry = hf::NetworkObjectManager::Instance();
    hf::PlayerManager* target = registry ? registry->GetPlayer(nick) : nullptr;
    hf::PlayerWeaponManager* w = Weapons(i);
    if (!target || !w || !w->muzzle) return false;
    hf::engine::Transform* torso = nullptr;
    for (hf::HitBox* box : target->gameObject().GetComponentsInChildren<hf::HitBox>()) {
      if (box->gameObject().name() == "Torso") torso = &box->transform();
    }
    if (!torso) return false;
    Vector3 d = torso->position() - w->muzzle->position();
    float yaw = std::atan2(d.x, d.z) * 57.29578f;
    float pitch = -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * 57.29578f;
    w->transform().SetRotation(hf::engine::math::Euler(0, yaw, 0));
    auto* look = w->GetComponent<hf::MouseLookCustom>();
    if (look) look->ResetRotation();
    auto* fps = w->GetComponent<hf::FPSController>();
    fps->cameraGO->SetLocalRotation(hf::engine::math::Euler(pitch, 0, 0));
    if (look) look->m_CameraTargetRot = hf::engine::math::Euler(pitch, 0, 0);
    return true;
  }
};

Room& ThirtyPlayers() {
  static Room room(30);
  return room;
}

// Every fourth shot a frame passes, untimed: what was sent arrives and finished effects go
// back to their pools, as time passes between real shots. It is not part of a shot.
void FrameEveryFourthShot(benchmark::State& state, Room& room, std::int64_t shot) {
  if (shot % 4 != 0) return;
  state.PauseTiming();
  room.sim->Step();
  state.ResumeTiming();
}

// One shot per iteration from Player1 at the next of the 29 others in turn.
void Shots(benchmark::State& state, const char* weapon) {
  Room& room = ThirtyPlayers();
  if (!room.ok) {
    state.SkipWithError("the room could not be entered");
    return;
  }
  hf::engine::App& app = room.sim->app(0);
  hf::engine::AppScope scope(app);
  hf::PlayerWeaponManager* w = room.Weapons(0);
  w->ChangeLocalWeapon(weapon);
  hf::LocalWeapon* gun = w->GetCurrentLocalWeapon();
  const int pellets = gun->type_weapon == hf::TypeWeapon::Shotgun ? gun->fraction : 1;
  std::vector<std::string> others;
  for (int i = 2; i <= 30; ++i) others.push_back("Player" + std::to_string(i));
  std::size_t target = 0;
  std::int64_t shots = 0;
  for (auto _ : state) {
    FrameEveryFourthShot(state, room, ++shots);
    // Turning to the next target is counted with the shot: a few transform writes.
    room.AimAt(0, others[target]);
    target = (target + 1) % others.size();
    gun->ammo_in_clip = gun->clipSize;
    w->CheckFireRayCast(gun->type_weapon);
  }
  state.SetItemsProcessed(shots);
  state.counters["rays_per_s"] =
      benchmark::Counter(static_cast<double>(shots * pellets), benchmark::Counter::kIsRate);
}

void BM_RifleShotAgainst30Players(benchmark::State& state) {
  Shots(state, "Ak47");
}
void BM_ShotgunShotAgainst30Players(benchmark::State& state) {
  Shots(state, "Xml1014");
}
// What a watcher pays for one streamed shot of another player: reading the weapon
// stream's five values and replaying the shot (sound, animation, one ray through the
// room's 30 bodies, the effect), with no damage resolved.
void BM_ReplayedShotAgainst30Players(benchmark::State& state) {
  Room& room = ThirtyPlayers();
  if (!room.ok) {
    state.SkipWithError("the room could not be entered");
    return;
  }
  hf::engine::ValueArray write;
  {
    hf::engine::AppScope scope(room.sim->app(0));
    hf::PlayerWeaponManager* w = room.Weapons(0);
    w->ChangeLocalWeapon("Ak47");
    room.AimAt(0, "Player3");
    w->syncFire = true;
    hf::net::SerializeStream out(write);
    w->OnSerializeNetworkView(out, {});
  }
  hf::engine::App& app = room.sim->app(1);
  hf::engine::AppScope scope(app);
  hf::NetworkObjectManager* registry = hf::NetworkObjectManager::Instance();
  hf::PlayerManager* shooter = registry ? registry->GetPlayer("Player1") : nullptr;
  hf::PlayerWeaponManager* copy =
      shooter ? shooter->GetComponent<hf::PlayerWeaponManager>() : nullptr;
  if (!copy) {
    state.SkipWithError("no copy of Player1 on Player2's phone");
    return;
  }
  std::int64_t replays = 0;
  for (auto _ : state) {
    FrameEveryFourthShot(state, room, ++replays);
    copy->networkLastFired = -1;  // one replay a frame; here every iteration is one
    hf::net::SerializeStream in(write, nullptr);
    copy->OnSerializeNetworkView(in, {});
  }
  state.SetItemsProcessed(replays);
}
// One grenade going off in the middle of the ring of 30 bodies: the radius search that
// finds every one of them and the effects, on one App. The bodies are humans here, so
// nothing is damaged; making the grenade object is outside the timing.
void BM_GrenadeExplosionAmong30Players(benchmark::State& state) {
  Room& room = ThirtyPlayers();
  if (!room.ok) {
    state.SkipWithError("the room could not be entered");
    return;
  }
  hf::engine::App& app = room.sim->app(0);
  hf::engine::AppScope scope(app);
  const hf::engine::Template* grenade = app.resources().LoadTemplate("FireGrenade");
  if (!grenade) {
    state.SkipWithError("no FireGrenade template");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    hf::engine::GameObject* made =
        app.Instantiate(*grenade, Vector3(16, 1.08f, 0), hf::engine::IdentityRotation());
    auto* g = made->GetComponent<hf::Grenade>();
    state.ResumeTiming();
    g->Explode();
    state.PauseTiming();
    app.DestroyImmediate(made);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RifleShotAgainst30Players);
BENCHMARK(BM_ReplayedShotAgainst30Players);
BENCHMARK(BM_ShotgunShotAgainst30Players);
BENCHMARK(BM_GrenadeExplosionAmong30Players);

// Ten phones, each holding "Fire" with a rifle and turning to the next phone's player
// every half second; each iteration is one simulated second of the whole room.
void BM_TenPhoneFirefight(benchmark::State& state) {
  Room room(10);
  if (!room.ok) {
    state.SkipWithError("the room could not be entered");
    return;
  }
  for (int i = 0; i < 10; ++i) {
    hf::engine::AppScope scope(room.sim->app(i));
    if (hf::PlayerWeaponManager* w = room.Weapons(i)) w->ChangeLocalWeapon(i % 2 ? "M249" : "Ak47");
    room.sim->app(i).input().SetButton("Fire", true);
  }
  auto shots = std::make_shared<std::int64_t>(0);
  for (int i = 0; i < 10; ++i) {
    hf::PlayerWeaponManager::OnShotReport.Get(room.sim->app(i)) +=
        [shots](const hf::ShotReport&) { ++*shots; };
  }
  int turn = 0;
  double simulated = 0;
  for (auto _ : state) {
    for (int half = 0; half < 2; ++half) {
      ++turn;
      for (int i = 0; i < 10; ++i) room.AimAt(i, "Player" + std::to_string((i + turn) % 10 + 1));
      room.sim->RunFor(0.5);
    }
    simulated += 1;
  }
  state.counters["sim_s_per_wall_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  // How much fighting there was: shots fired by all ten per simulated second.
  state.counters["shots_per_sim_s"] = static_cast<double>(*shots) / simulated;
}
BENCHMARK(BM_TenPhoneFirefight)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
