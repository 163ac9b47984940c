/*
 * Runs a named buff as a coroutine: start the particle, the burn and the freeze, wait out the
 * time, then undo them. SetBuff finds the entry and starts ActiveBuff, which for a fire buff runs
 * Damage beside it as a second coroutine. A respawn cuts both short, so OnPlayerRespawn has to do
 * the undoing that ActiveBuff would have done after its wait. buffProcess tells it whether there
 * is anything to undo.
 */
#include "game/weapons/PlayerBuff.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "game/hud/ScreenEffect.h"
#include "game/movement/FPSController.h"
#include "game/player/PlayerEvents.h"
#include "game/weapons/PlayerHealth.h"
#include "game/weapons/PlayerKnockback.h"
#include "net/view/NetworkView.h"

namespace hf {

bool PlayerBuff::IsMine() const {
  auto* view = GetComponent<net::NetworkView>();
  return view && view->IsMine();
}

void PlayerBuff::Awake() {
  if (!fPSController) fPSController = GetComponent<FPSController>();
  if (!playerHealth) playerHealth = GetComponent<PlayerHealth>();
  if (!playerEvents) playerEvents = GetComponent<PlayerEvents>();
  if (!playerKnockback) playerKnockback = GetComponent<PlayerKnockback>();
  if (PlayerEvents* events = playerEvents.Get()) {
    engine::Ref<PlayerBuff> self(this);
    // The handler holds a Ref and tests it at each event rather than relying on a raw pointer to
    // this component.
    events->OnPlayerRespawn += [self](PlayerType type, std::string skin) {
      if (PlayerBuff* b = self.Get()) b->OnPlayerRespawn(type, std::move(skin));
    };
  }
}

const PlayerBuff::Buff* PlayerBuff::GetBuffByName(const std::string& name) const {
  for (const Buff& b : buffs) {
    if (b.name == name) return &b;
  }
  return nullptr;
}

void PlayerBuff::SetBuff(std::string name, std::string playerId) {
  // Damage reads this field at every tick, so burns are credited to the latest caller.
  fromPlayerId = std::move(playerId);
  const Buff* buff = GetBuffByName(name);
  if (!buff) {
    app().log().Error("PlayerBuff: no buff '" + name + "' on '" + this->name() + "'");
    return;
  }
  StartCoroutine("ActiveBuff", ActiveBuff(*buff));
}

// Both directions go through here, so whatever is switched off when freezing must be switched back
// on by the same call with false.
void PlayerBuff::Freeze(bool on) {
  if (ScreenEffect* screen = ScreenEffect::Instance->Get()) {
    if (on) {
      screen->ActiveEffect("Freeze");
    } else {
      screen->DisableEffect("Freeze");
    }
  }
  if (FPSController* fps = fPSController.Get()) fps->SetEnabled(!on);
  if (PlayerKnockback* knockback = playerKnockback.Get()) knockback->SetFreeze(on);
}

// The buff is taken by value: the coroutine keeps its own copy across the wait, whatever happens
// to the buffs list meanwhile.
engine::Routine PlayerBuff::ActiveBuff(Buff buff) {
  buffProcess = true;
  OnBuffReport->Invoke(BuffReport{this->name(), buff.name, true});
  if (engine::ParticleSystem* p = buff.particle.Get()) p->Play();
  if (buff.fire) StartCoroutine("Damage", Damage(buff));
  if (buff.freeze && IsMine()) Freeze(true);
  co_await engine::Wait(buff.time);
  if (engine::ParticleSystem* p = buff.particle.Get()) p->Stop();
  // Damage loops without an end of its own, so the burn lasts until it is stopped here or by a
  // respawn.
  if (buff.fire) StopCoroutine("Damage");
  if (buff.freeze && IsMine()) Freeze(false);
  buffProcess = false;
  OnBuffReport->Invoke(BuffReport{this->name(), buff.name, false});
}

engine::Routine PlayerBuff::Damage(Buff buff) {
  while (true) {
    if (PlayerHealth* health = playerHealth.Get()) {
      // The first burn comes before the first wait: with a damageDelay of 0.5 the ticks fall at
      // about 0, 0.5 and 1 second. Zero direction and impact mean a burn does not push.
      health->TakeDamage(buff.damage, transform().position(), engine::Vector3(0), 0, fromPlayerId);
    }
    co_await engine::Wait(buff.damageDelay);
  }
}

void PlayerBuff::OnPlayerRespawn(PlayerType, std::string) {
  if (!buffProcess) return;
  buffProcess = false;
  // This also ends ActiveBuff in the middle of its wait, so its closing steps never run and are
  // made up for below.
  StopAllCoroutines();
  // The screen tint is cleared by the player's own respawn handling. Only the owner was
  // frozen: a remote copy's movement controller stays off as it always is.
  if (IsMine()) {
    if (FPSController* fps = fPSController.Get()) fps->SetEnabled(true);
    if (PlayerKnockback* knockback = playerKnockback.Get()) knockback->SetFreeze(false);
  }
  // Which buff was running is not recorded, so every particle is stopped.
  for (Buff& b : buffs) {
    if (engine::ParticleSystem* p = b.particle.Get()) p->Stop();
  }
  OnBuffReport->Invoke(BuffReport{this->name(), "", false});
}

}  // namespace hf
