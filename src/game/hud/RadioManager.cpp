/*
 * Sends a radio phrase picked from the context menu and presents the phrases that arrive. The
 * button opens the menu, the menu calls back into SendRadioMessage, and the remote call brings
 * every client, the sender too, to PlayRadioMessage, which does all the showing. Only the phrase's
 * name travels; text and sound come from each client's own database. Sending is held back by a
 * local flag, receiving by a limit per sender.
 */
#include "game/hud/RadioManager.h"

#include <vector>

#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "engine/input/Input.h"
#include "game/core/GameExtensions.h"
#include "game/core/NetworkObjectManager.h"
#include "game/core/Nickname.h"
#include "game/core/RemoteSender.h"
#include "game/hud/ChatManager.h"
#include "game/hud/ContextUIMenu.h"
#include "game/hud/GameUI.h"
#include "game/hud/RadioDatabase.h"
#include "game/hud/StatsBar.h"
#include "game/player/PlayerManager.h"
#include "net/client/Player.h"
#include "net/client/RoomClient.h"

namespace hf {

// Names the whole cooldown, not the time left: a delay of 2.5 reads "Wait 2.5 seconds" at any
// moment of it.
std::string RadioCooldownLine(float delay) {
  return "<color=red>Wait " + FormatGeneral(delay) + " seconds</color> ";
}

void RadioManager::Awake() {
  Instance.Get(app()) = this;
  radioDatabase = app().resources().Load<RadioDatabase>("RadioDatabase");
  if (!radioDatabase) app().log().Error("RadioManager: no \"RadioDatabase\"");
  if (!audioSource) audioSource = GetComponent<engine::AudioSource>();
  view_ = GetComponent<net::NetworkView>();
  if (!view_) app().log().Error("RadioManager on '" + name() + "' has no network view");
  // Built once from the delay, which must have its final value by now; a later change would reach
  // the sending cooldown but not this limit.
  rate_ = SenderRateLimit(kRadioBurst, delay);
}

void RadioManager::Update() {
  if (app().input().GetButtonDown("Radio")) ShowRadioMessageList();
}

void RadioManager::ShowRadioMessageList() {
  ContextUIMenu* menu = ContextUIMenu::Instance.Get(app()).Get();
  if (!menu) {
    app().log().Error("RadioManager: no context menu to show the phrases in");
    return;
  }
  std::vector<std::string> names;
  if (radioDatabase) {
    for (const RadioData& data : radioDatabase->radioMessages) names.push_back(data.name);
  }
  // The menu may call back after this component has gone, so the callback holds a Ref and checks
  // it.
  engine::Ref<RadioManager> self(this);
  menu->ShowList("Radio", std::move(names), [self](std::string chosen) {
    if (RadioManager* radio = self.Get()) radio->SendRadioMessage(std::move(chosen));
  });
}

void RadioManager::SendRadioMessage(std::string name) {
  if (timer) {
    if (ChatManager* chat = ChatManager::Instance.Get(app()).Get()) {
      chat->PostChatMassage(RadioCooldownLine(delay));
    }
    return;
  }
  // Checked before the flag is set, so a send that cannot happen costs no cooldown.
  if (!view_) {
    app().log().Error("RadioManager: no network view to send '" + name + "' on");
    return;
  }
  timer = true;
  engine::Ref<RadioManager> self(this);
  StartCoroutine(GameExtensions::Timer(delay, [self] {
    if (RadioManager* radio = self.Get()) radio->timer = false;
  }));
  // Nothing is shown here: the target includes this client, whose own line and sound come from
  // PlayRadioMessage.
  view_->Call("PlayRadioMessage", net::RpcTarget::All, name);
}

void RadioManager::PlayRadioMessage(std::string name) {
  RemoteSender from(*this);
  // This client's own phrases skip the limit, as SendRadioMessage has already held them to the
  // cooldown.
  if (!from.FromHere() && !rate_.Allow(from.actor(), from.time())) {
    from.Refuse("PlayRadioMessage flood refused", "more phrases than the cooldown lets through");
    return;
  }
  const RadioData* data = radioDatabase ? radioDatabase->Find(name) : nullptr;
  if (!data) {
    app().log().Warning("RadioManager: unknown radio phrase '" + name + "' ignored");
    return;
  }
  net::RoomClient* client = net::RoomClient::Of(app());
  const net::MessageInfo* message = client ? client->CurrentMessage() : nullptr;
  // The name is taken from the network message being handled, not from an argument; without a
  // message it stays empty.
  std::string sender = message && message->sender ? message->sender->nickName : std::string();
  if (ChatManager* chat = ChatManager::Instance.Get(app()).Get()) {
    chat->PostChatMassage("<color=red>" + RichTextName(sender) +
                          ":</color> <color=green> (Radio) </color> " + data->chatMessage);
  }
  if (engine::AudioSource* source = audioSource.Get(); source && data->sound) {
    source->PlayOneShot(data->sound);
  }
  OnRadioReceivedMessage(sender);
}

void RadioManager::OnRadioReceivedMessage(std::string nickName) {
  NetworkObjectManager* registry = NetworkObjectManager::Instance();
  PlayerManager* player = registry ? registry->GetPlayer(nickName) : nullptr;
  StatsBar* bar = player ? player->statsBar.Get() : nullptr;
  engine::Image* mark = bar ? bar->radioImage.Get() : nullptr;
  // A sender with no registered player or no name bar simply gets no mark.
  if (!mark) return;
  mark->gameObject().SetActive(true);
  engine::Ref<engine::Image> shown(mark);
  StartCoroutine(GameExtensions::Timer(1.5f, [shown] {
    if (engine::Image* image = shown.Get()) image->gameObject().SetActive(false);
  }));
}

}  // namespace hf
