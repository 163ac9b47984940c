/*
 * Keeps one account per view of the damage passed on to a player and the health it streams
 * afterwards. HitPassed opens the account at the last streamed health and queues the hit, Streamed
 * tracks the lowest health since, and Update compares the loss with the damage that is due. The
 * account closes when every hit shows, the victim dies or its health rises.
 */
#include "game/referee/RefereeHealthWatch.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "game/match/GameManager.h"
#include "game/match/GameModeData.h"
#include "game/player/PlayerManager.h"
#include "game/referee/PlayerStreamSlots.h"
#include "game/weapons/PlayerHealth.h"
#include "game/referee/RefereeReads.h"
#include "net/client/RoomClient.h"
#include "net/view/NetworkView.h"

namespace hf {
namespace {

// Rounding of health on its way.
constexpr float kHpSlack = 0.5f;

// Whether the victim's own client takes a hit from this shooter: the same sides it holds
// hits to.
bool VictimTakes(const PlayerManager& shooter, const PlayerManager& victim) {
  // Without a mode, only a human's hit on a non-human counts; the other pairings need the mode's
  // flag for them.
  GameManager* match = GameManager::Instance->Get();
  const GameModeData* mode = match ? match->gameMode : nullptr;
  if (shooter.IsHuman()) return !victim.IsHuman() || (mode && mode->humanDamageHuman);
  if (shooter.IsZombie()) return victim.IsHuman() && mode && mode->respawnAfterInfection;
  return false;
}

}  // namespace

RefereeHealthWatch::Account* RefereeHealthWatch::AccountOf(net::NetworkView& view) {
  Account& a = accounts_[view.viewId];
  // Accounts are found by view id, but belong to one object: another object under the same id
  // starts a fresh one.
  if (a.object.Get() == &view.gameObject()) return &a;
  a = Account{};
  a.object = &view.gameObject();
  // With no known health slot, hp stays unset and HitPassed holds no hits against this view.
  if (const std::optional<PlayerStreamSlots> slots = FindPlayerStreamSlots(view)) a.slot = slots->hp;
  return &a;
}

void RefereeHealthWatch::Close(Account& a) {
  a.open = false;
  a.ignoring = false;
  a.hits.clear();
}

void RefereeHealthWatch::HitPassed(const PlayerManager& shooter, const PlayerManager& victim, float damage) {
  net::NetworkView* view = victim.photonView();
  if (!view || !std::isfinite(damage) || damage <= 0 || IsDead(victim) || !VictimTakes(shooter, victim)) return;
  Account& a = *AccountOf(*view);
  if (!a.hp) return;  // nothing streamed yet to hold it to
  if (!a.open) {
    a.open = true;
    // Later hits keep this start, so the loss is measured against the sum of all hits in the
    // account.
    a.startHp = a.lowestHp = *a.hp;
  }
  a.hits.push_back(Hit{client_.Time(), damage, const_cast<PlayerManager*>(&shooter), false});
  ++figures_.hits;
}

void RefereeHealthWatch::Streamed(net::NetworkView& view, const engine::ValueArray& values) {
  if (!view.gameObject().GetComponent<PlayerManager>()) return;
  Account& a = *AccountOf(view);
  const float* hp = a.slot && *a.slot < values.size() ? values[*a.slot].get<float>() : nullptr;
  if (!hp || !std::isfinite(*hp)) return;
  // A respawn or an infection raises the health: a new life, whatever hits came before.
  if (a.hp && *hp > *a.hp + kHpSlack) Close(a);
  a.hp = *hp;
  if (!a.open) return;
  a.lowestHp = std::min(a.lowestHp, *hp);
  const double now = client_.Time();
  float owed = 0;
  for (Hit& h : a.hits) {
    const PlayerManager* shooter = h.shooter.Get();
    if (shooter && !IsDead(*shooter)) owed += h.damage;
    // Hits are matched in order against a running sum. From 100, hits of 30 and 40 need losses of
    // 29.5 and 69.5, so a lowest health of 70 shows only the first. The sum is capped at the
    // starting health, as no more can be lost.
    if (h.followed || a.startHp - a.lowestHp < std::min(owed, a.startHp) - kHpSlack) continue;
    h.followed = true;
    ++figures_.followed;
    figures_.followS = std::max(figures_.followS, now - h.passedT);
  }
}

void RefereeHealthWatch::Update() {
  const double now = client_.Time();
  for (auto it = accounts_.begin(); it != accounts_.end();) {
    Account& a = it->second;
    engine::GameObject* object = a.object.Get();
    PlayerManager* victim = object ? object->GetComponent<PlayerManager>() : nullptr;
    if (!victim) {
      it = accounts_.erase(it);
      continue;
    }
    // Steps on before the `continue`s below; `a` stays valid, since only the erase above removes
    // entries.
    ++it;
    if (!a.open) continue;
    if (IsDead(*victim)) {
      Close(a);
      continue;
    }
    float owed = 0;
    std::size_t due = 0;
    for (const Hit& h : a.hits) {
      // Hits are queued in the order they passed, so the first one not yet due ends the scan.
      if (h.passedT + followS_ > now) break;
      const PlayerManager* shooter = h.shooter.Get();
      if (shooter && !IsDead(*shooter)) owed += h.damage;
      ++due;
    }
    if (due == 0) continue;
    const float lost = a.startHp - a.lowestHp;
    if (lost < std::min(owed, a.startHp) - kHpSlack) {
      // Already reported: waits out another followS_ before counting again, or each frame would
      // add a violation.
      if (a.ignoring && now < a.nextCountT) continue;
      net::NetworkView* view = victim->photonView();
      if (net::Player* owner = view ? view->Owner() : nullptr) {
        const std::string why = fmt::format("health {:.0f} {:g} s after {} hits for {:.0f} (it was {:.0f})",
                                            a.lowestHp, followS_, due, owed, a.startHp);
        if (!a.ignoring) {
          victim->app().log().Warning("Referee: " + owner->nickName + " ignores the damage it takes: " + why);
        }
        violation_(*owner, "health", (a.ignoring ? "still " : "") + why);
      }
      a.ignoring = true;
      // The account stays open, so health that comes down later can still settle it.
      a.nextCountT = now + followS_;
    } else if (due == a.hits.size()) {
      Close(a);  // every hit shows: the next one starts from the health then
    }
  }
}

}  // namespace hf
