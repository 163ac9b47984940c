/*
 * Plays one-shot match sounds through the AudioSource on its own object. The win sound is a random
 * clip of the winning side, and the countdown is a routine that plays one clip a second while
 * writing the remaining time to the HUD.
 */
#include "game/match/SoundManager.h"

#include <string>

#include "engine/core/App.h"
#include "engine/ui/Text.h"
#include "game/hud/GameUI.h"

namespace hf {
namespace {

engine::AudioClip* RandomClip(const std::vector<engine::AudioClip*>& clips) {
  if (clips.empty()) return nullptr;
  return clips[static_cast<std::size_t>(
      engine::App::Current()->random().Range(0, static_cast<int>(clips.size())))];
}

void SetDamageText(const std::string& text) {
  GameUI* ui = GameUI::Instance->Get();
  if (ui && ui->damageText) ui->damageText->text = text;
}

}  // namespace

void SoundManager::Awake() {
  Instance = this;
  audioSource = GetComponent<engine::AudioSource>();
}

void SoundManager::PlayWinSound(PlayerType type) {
  if (!soundData || !audioSource) return;
  auto* clip = RandomClip(type == PlayerType::Human ? soundData->humanWin : soundData->zombieWin);
  if (clip) audioSource->PlayOneShot(clip);
}

engine::Routine SoundManager::PlayTimeToInfection() {
  std::size_t count = soundData ? soundData->timerSeconds.size() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    // A null clip is silent but still takes its second, which keeps the text in step.
    if (audioSource && soundData->timerSeconds[i]) audioSource->PlayOneShot(soundData->timerSeconds[i]);
    // The first clip shows 10 and the tenth shows 1.
    SetDamageText("<color=yellow>Time to infection </color> <color=red>" + std::to_string(10 - static_cast<int>(i)) +
                  "</color> ");
    co_await engine::Wait(1.0f);
  }
  SetDamageText("");
}

}  // namespace hf
