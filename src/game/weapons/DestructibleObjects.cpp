/*
 * Turns damage into one break that every client shows. TakeDamage lowers currentHp on the view's
 * owner and, at zero, sends Destroy to all, which switches off the model and collider. The stream
 * carries the same two fields and can hide the object without that call. The removed flag ties
 * these paths together: damage and the stream check it before acting, and only ResetObject clears
 * it.
 */
#include "game/weapons/DestructibleObjects.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "game/core/RemoteSender.h"
#include "game/weapons/HitLimits.h"

namespace hf {

void DestructibleObjects::Awake() {
  if (!object_collider) object_collider = GetComponent<physics::BoxCollider>();
  if (!audio_source) audio_source = GetComponent<engine::AudioSource>();
  currentHp = hp;
}

void DestructibleObjects::TakeDamage(float damage) {
  auto* view = GetComponent<net::NetworkView>();
  if (!view || !view->IsMine()) return;  // only the master client counts damage
  // Damage comes from any client; a negative amount would mend the object.
  if (!std::isfinite(damage) || damage < 0) {
    app().log().Error("DestructibleObjects: TakeDamage on '" + name() +
                      "' refused: not a number >= 0");
    return;
  }
  RemoteSender sender(*this);
  // The owner's own calls skip the limit; those from other clients must stay within it.
  if (!sender.FromHere() && damage > DamageLimit()) {
    sender.Refuse("TakeDamage on scenery refused",
                  fmt::format("damage {} on '{}' is beyond any weapon ({} at most)", damage,
                              name(), DamageLimit()));
    return;
  }
  if (removed) {
    // A shot already on its way when the object broke.
    app().log().Warning("DestructibleObjects: TakeDamage on '" + name() +
                        "' ignored: already destroyed");
    return;
  }
  // Clamped at zero: from 100, two hits of 60 leave 40 and then 0, not -20.
  currentHp = std::max(0.0f, currentHp - damage);
  if (currentHp <= 0) {
    // Set before the call goes out, so that further damage is ignored and the break is announced
    // once.
    removed = true;
    view->RPC("Destroy", net::RpcTarget::All);
  }
}

float DestructibleObjects::DamageLimit() {
  if (!damageLimit_) damageLimit_ = MatchSceneryDamageLimit();
  return *damageLimit_;
}

void DestructibleObjects::Destroy() {
  // Only the master client counts damage, so only it may announce a break.
  if (!RemoteSender(*this).FromMaster()) {
    app().log().Error("DestructibleObjects: Destroy of '" + name() +
                      "' refused: not sent by the master client");
    return;
  }
  // The flag is not tested first, because on the client that counted the damage it is already set
  // and the sound and hiding must still happen there.
  removed = true;
  if (engine::AudioSource* audio = audio_source.Get()) {
    if (engine::AudioClip* clip = sound_of_destruction) audio->PlayOneShot(clip);
  }
  InactiveModel();
  OnDestructibleReport->Invoke(DestructibleReport{name(), "destroyed"});
}

void DestructibleObjects::InactiveModel() {
  if (engine::GameObject* model = meshRenderer.Get()) model->SetActive(false);
  if (physics::BoxCollider* box = object_collider.Get()) box->SetEnabled(false);
}

// Works on this client alone and sends nothing. An object that was damaged but not broken gets its
// health back without a report.
void DestructibleObjects::ResetObject() {
  const bool wasRemoved = removed;
  removed = false;
  currentHp = hp;
  if (engine::GameObject* model = meshRenderer.Get()) model->SetActive(true);
  if (physics::BoxCollider* box = object_collider.Get()) box->SetEnabled(true);
  if (wasRemoved) OnDestructibleReport->Invoke(DestructibleReport{name(), "whole"});
}

void DestructibleObjects::OnSerializeNetworkView(net::SerializeStream& stream,
                                                 const net::MessageInfo&) {
  if (stream.IsWriting()) {
    // The reading side below must take the values in this same order.
    stream.Serialize(currentHp);
    stream.Serialize(removed);
    return;
  }
  float streamedHp = currentHp;
  bool streamedRemoved = false;
  // If either value fails to arrive, neither is applied.
  if (!stream.Receive(streamedHp) || !stream.Receive(streamedRemoved)) return;
  // A non-finite health is skipped and the current one kept, while the removed flag is still
  // honoured.
  if (std::isfinite(streamedHp)) currentHp = std::max(0.0f, streamedHp);
  // Only a reset brings an object back; the stream can only take it away, silently.
  if (streamedRemoved && !removed) {
    removed = true;
    InactiveModel();
    OnDestructibleReport->Invoke(DestructibleReport{name(), "hidden"});
  }
}

}  // namespace hf
