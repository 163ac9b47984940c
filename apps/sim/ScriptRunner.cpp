/*
 * Plays a script on the simulated phones, by the simulated clock, with one queue of steps for each
 * phone. An Update first continues or releases the inputs being held, then runs the steps that are
 * due. Run answers Done, Wait or Failed; a waiting step stays at the head of its queue and is
 * tried again at the next Update until its patience runs out, so one phone's steps keep their
 * order while the other phones go on. The actions reach the game through the widgets, inputs and
 * objects of the phone's own App.
 */
#include "sim/ScriptRunner.h"
#include "engine/math/MathUtil.h"
#include "game/core/NetworkObjectManager.h"
#include "game/match/GameManager.h"
#include "game/movement/FPSController.h"
#include "game/movement/MouseLookCustom.h"
#include "game/movement/UseLadder.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerManager.h"
#include "net/client/Player.h"
#include "net/view/NetworkView.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "engine/core/App.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "game/hud/ChatMessage.h"
#include "game/hud/ContextUIMenu.h"
#include "game/hud/GameUI.h"
#include "game/weapons/HitBox.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "game/weapons/WeaponSelection.h"
#include "game/weapons/WeaponSlotElement.h"
#include "net/sim/SimHarness.h"
#include "sim/LobbyDriver.h"

namespace hf::sim {

ScriptRunner::ScriptRunner(net::SimHarness& sim, const Script& script, std::ostream& notes)
    : sim_(sim), notes_(notes), queues_(static_cast<std::size_t>(sim.size())) {
  std::vector<ScriptStep> steps = script.steps;
  // The sort is stable, so steps given the same time keep the script's order.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const ScriptStep& a, const ScriptStep& b) { return a.at < b.at; });
  for (ScriptStep& s : steps) {
    // A step for a phone that does not exist enters no queue, and so counts neither as pending nor
    // as done or failed.
    if (s.client >= 0 && s.client < sim.size())
      queues_[static_cast<std::size_t>(s.client)].push_back(std::move(s));
  }
}

std::size_t ScriptRunner::pending() const {
  // Held inputs count as pending too, so a script is not finished while a button or an axis still
  // waits for its release.
  std::size_t n = holds_.size();
  for (const auto& q : queues_) n += q.size();
  return n;
}

void ScriptRunner::UpdateHolds(double now) {
  std::vector<Hold> still;
  for (const Hold& h : holds_) {
    engine::Input& input = sim_.app(h.client).input();
    // The small margin covers rounding in the summed frame times: a hold until 2.5 ends in the
    // frame whose clock reads a hair under 2.5.
    bool over = now >= h.until - 1e-9;
    // An axis or a button was set when its step ran and needs only its release at the end. A touch
    // drag is a movement, so it is repeated in each frame until the hold is over and then simply
    // stops.
    switch (h.kind) {
      case Action::Axis:
        if (over) input.SetAxis(h.name, 0);
        break;
      case Action::Button:
        if (over) input.SetButton(h.name, false);
        break;
      case Action::Touch:
        if (!over) input.DragTouchPad(h.name, engine::Vector2(h.dx, h.dy));
        break;
      default:
        break;
    }
    if (!over) still.push_back(h);
  }
  holds_ = std::move(still);
}

void ScriptRunner::Update() {
  double now = sim_.now();
  // Holds go before new steps. If an axis is held at 1 until t = 1 and a step sets it to -1 at t =
  // 1, the release to 0 comes first and the -1 stands; the other way round the release would wipe
  // it out. It also keeps a new touch from being dragged twice in its first frame.
  UpdateHolds(now);
  for (auto& queue : queues_) {
    // Several steps of one client may fall due in one frame; each waits for the one before.
    while (!queue.empty() && queue.front().at <= now + 1e-9) {
      // A reference into the queue, so the step may be popped only after its last use below.
      const ScriptStep& step = queue.front();
      Result r = Run(step);
      if (r.outcome == Outcome::Wait) {
        // Patience counts from the time the script gave, not from the first try. A step held up
        // behind a slow one may have used it up already, but it still gets one try, because Run
        // comes before this check. The break leaves this phone's later steps waiting and goes on
        // to the next phone.
        if (now - step.at < kStepPatienceSeconds) break;
        r.outcome = Outcome::Failed;
        r.why = "gave up after " + std::to_string(static_cast<int>(kStepPatienceSeconds)) +
                " s: " + r.why;
      }
      // A failed step is noted and then popped like a done one, so the phone's later steps still
      // run.
      if (r.outcome == Outcome::Failed) {
        ++failed_;
        notes_ << "hordefall-sim: " << step.where << ": " << ActionName(step.action)
               << " not done: " << r.why << "\n";
      } else {
        ++done_;
      }
      queue.pop_front();
    }
  }
}

ScriptRunner::Result ScriptRunner::Run(const ScriptStep& step) {
  engine::App& app = sim_.app(step.client);
  net::RoomClient& client = sim_.client(step.client);
  // The phone's GameUI, or null; having one is what counts as being in a match here.
  auto inMatch = [&app] { return GameUI::Instance.Get(app).Get(); };
  switch (step.action) {
    case Action::Create: {
      Lobby* lobby = ReadyLobby(app, client);
      if (!lobby) return {Outcome::Wait, "the phone is not in the lobby"};
      std::string e = CreateRoom(app, *lobby, {step.name, step.mode, step.map, step.size});
      // An error ends the step at once, while Join below answers Wait for its errors and so tries
      // again in the next frame.
      return e.empty() ? Result{Outcome::Done, ""} : Result{Outcome::Failed, e};
    }
    case Action::Join: {
      Lobby* lobby = ReadyLobby(app, client);
      if (!lobby) return {Outcome::Wait, "the phone is not in the lobby"};
      if (!RoomListed(client, step.name))
        return {Outcome::Wait, "the room list shows no room '" + step.name + "'"};
      std::string e = JoinRoom(app, *lobby, step.name);
      return e.empty() ? Result{Outcome::Done, ""} : Result{Outcome::Wait, e};
    }
    case Action::Leave: {
      GameUI* ui = inMatch();
      if (!ui) return {Outcome::Wait, "the phone is not in a match"};
      // Makes this phone's App the current one for the game code called below, as several Apps
      // live in one process.
      engine::AppScope scope(app);
      ui->Disconnect();
      return {Outcome::Done, ""};
    }
    case Action::Axis:
      app.input().SetAxis(step.name, step.value);
      // Without a duration the axis keeps its value until a later step changes it.
      if (step.duration > 0) {
        // The hold is measured from now and not from step.at, so a step that ran late is still
        // held for its full length.
        holds_.push_back({sim_.now() + step.duration, step.client, Action::Axis, step.name, 0, 0});
      }
      return {Outcome::Done, ""};
    case Action::Touch:
      app.input().DragTouchPad(step.name, engine::Vector2(step.dx, step.dy));
      // Without a duration the pad is dragged just once.
      if (step.duration > 0) {
        holds_.push_back(
            {sim_.now() + step.duration, step.client, Action::Touch, step.name, step.dx, step.dy});
      }
      return {Outcome::Done, ""};
    case Action::Button:
      // A duration takes precedence over step.press: the button goes down now and UpdateHolds lets
      // it go. With no duration, a button put down here stays down until another step releases it.
      if (step.duration > 0) {
        app.input().SetButton(step.name, true);
        holds_.push_back({sim_.now() + step.duration, step.client, Action::Button, step.name, 0, 0});
      } else if (step.press == ButtonPress::Tap) {
        app.input().TapButton(step.name);
      } else {
        app.input().SetButton(step.name, step.press == ButtonPress::Down);
      }
      return {Outcome::Done, ""};
    case Action::Menu:
      return Menu(step);
    case Action::Pick:
      return Pick(step);
    case Action::Weapon:
      return TapSlot(step);
    case Action::Aim:
      return Aim(step);
    case Action::Chat: {
      engine::AppScope scope(app);
      ChatMessage* chat = app.FindObjectOfType<ChatMessage>();
      engine::InputField* field = chat ? chat->GetComponent<engine::InputField>() : nullptr;
      if (!field) return {Outcome::Wait, "no chat input is shown (the phone is not in a match)"};
      // A refused text is a Wait, so the same message is tried again in the next frame.
      if (!field->Submit(step.text)) return {Outcome::Wait, "the chat input cannot be used now"};
      return {Outcome::Done, ""};
    }
    case Action::Radio:
      return Radio(step);
    case Action::Pause:
      app.SetPaused(true);
      return {Outcome::Done, ""};
    case Action::Resume:
      app.SetPaused(false);
      return {Outcome::Done, ""};
    case Action::Drop:
      if (!sim_.CutLink(step.client, step.duration)) {
        // Trying again would not change the transport, so this fails at once instead of waiting.
        return {Outcome::Failed, "a link can be cut only on the loopback transport"};
      }
      return {Outcome::Done, ""};
    case Action::Disconnect: {
      engine::AppScope scope(app);
      client.Disconnect();
      return {Outcome::Done, ""};
    }
    case Action::Infect: {
      if (!inMatch()) return {Outcome::Wait, "the phone is not in a match"};
      engine::AppScope scope(app);
      NetworkObjectManager* players = NetworkObjectManager::Instance();
      PlayerManager* victim = players ? players->GetPlayer(step.victim) : nullptr;
      if (!victim || !victim->photonView()) {
        return {Outcome::Wait, "no player '" + step.victim + "' in this phone's match"};
      }
      // With no name given, the infection is put down to this phone's own player.
      std::string by = step.text.empty() ? client.NickName() : step.text;
      net::NetworkView* view = victim->photonView();
      // These two names stand for no player, so there is no hit to deliver to the victim's client
      // and the call goes straight to everyone. RoundLog leaves the one named "game" out of its
      // infections.
      if (by == "Infection" || by == "game") {
        view->Call("Infection", net::RpcTarget::All, by);
      } else if (net::Player* owner = view->Owner()) {
        // A zombie's hit goes to the victim's own client, which passes it on.
        view->RPC("Infection", *owner, engine::ValueArray{engine::Value(by)});
      } else {
        return {Outcome::Wait, "player '" + step.victim + "' has no owner in the room"};
      }
      return {Outcome::Done, ""};
    }
    case Action::Place: {
      if (!inMatch()) return {Outcome::Wait, "the phone is not in a match"};
      engine::AppScope scope(app);
      // This form names no App, unlike Instance.Get(app), and so depends on the AppScope above.
      GameManager* match = GameManager::Instance->Get();
      engine::GameObject* self = match ? match->localPlayer.Get() : nullptr;
      FPSController* fps = self ? self->GetComponent<FPSController>() : nullptr;
      if (!fps) return {Outcome::Wait, "this phone's player has not spawned"};
      // The ladder, the parent and the platform are let go of before the move, so that the player
      // is not still tied to the place it leaves.
      if (fps->onLadder && fps->useladder) fps->useladder->UnlatchLadder();
      self->transform().SetParent(nullptr);
      fps->cur_platform = nullptr;
      self->transform().SetPosition(engine::Vector3(step.pos[0], step.pos[1], step.pos[2]));
      self->transform().SetRotation(engine::math::Euler(0, step.value, 0));
      // The look keeps its own target heading; level it there, or it turns the body back.
      if (auto* look = self->GetComponent<MouseLookCustom>()) look->ResetRotation();
      // Clears the movement from before, so it does not carry on at the new place.
      fps->moveDirection = engine::Vector3(0);
      // The callback is optional, and is told only once the player stands in its new place.
      if (placed) placed(sim_.client(step.client).NickName());
      return {Outcome::Done, ""};
    }
    case Action::Kill: {
      if (!inMatch()) return {Outcome::Wait, "the phone is not in a match"};
      engine::AppScope scope(app);
      GameManager* match = GameManager::Instance->Get();
      engine::GameObject* self = match ? match->localPlayer.Get() : nullptr;
      PlayerEvents* events = self ? self->GetComponent<PlayerEvents>() : nullptr;
      if (!events) return {Outcome::Wait, "this phone's player has not spawned"};
      events->OnPlayerDeathSendNetwork(step.text);
      return {Outcome::Done, ""};
    }
  }
  // Every case above returns, so only an action without a case gets here.
  return {Outcome::Failed, "unknown action"};
}

ScriptRunner::Result ScriptRunner::Pick(const ScriptStep& step) {
  engine::App& app = sim_.app(step.client);
  engine::AppScope scope(app);
  ContextUIMenu* menu = ContextUIMenu::Instance->Get();
  if (!menu || !menu->isOpen()) return {Outcome::Wait, "no context menu is open"};
  for (auto& entry : menu->entities) {
    engine::GameObject* e = entry.Get();
    if (!e) continue;
    auto* label = e->GetComponentInChildren<engine::Text>();
    auto* button = e->GetComponentInChildren<engine::Button>();
    if (!label || !button) continue;
    // The entry reads "1. Ak47" (its number in colour): the choice is what follows.
    const std::string shown = label->shownText();
    // The leading space makes the choice start at a word: " Ak47" is the end of "1. Ak47", but "
    // 47" is not, so "47" picks nothing. The first entry that fits is taken.
    const std::string tail = " " + step.text;
    if (shown.size() >= tail.size() &&
        shown.compare(shown.size() - tail.size(), tail.size(), tail) == 0) {
      return button->Click()
                 ? Result{Outcome::Done, ""}
                 : Result{Outcome::Wait, "the entry '" + step.text + "' cannot be tapped now"};
    }
  }
  return {Outcome::Wait, "the open menu offers no entry '" + step.text + "'"};
}

ScriptRunner::Result ScriptRunner::TapSlot(const ScriptStep& step) {
  engine::App& app = sim_.app(step.client);
  engine::AppScope scope(app);
  WeaponSelection* slots = WeaponSelection::Instance->Get();
  if (!slots) return {Outcome::Wait, "the phone is not in a match"};
  for (auto& slot : slots->weaponSlotElements) {
    WeaponSlotElement* e = slot.Get();
    // The slot is found by the name of its object, not by a text shown on it.
    if (!e || e->gameObject().name() != step.name) continue;
    if (auto* button = e->gameObject().GetComponentInChildren<engine::Button>()) {
      return button->Click()
                 ? Result{Outcome::Done, ""}
                 : Result{Outcome::Wait, "the slot '" + step.name + "' cannot be tapped now"};
    }
    // A slot without a button is told of the click directly, and the step then counts as done, as
    // there is no answer to check.
    e->OnClick();
    return {Outcome::Done, ""};
  }
  return {Outcome::Wait, "the slot bar has no weapon '" + step.name + "'"};
}

ScriptRunner::Result ScriptRunner::Aim(const ScriptStep& step) {
  engine::App& app = sim_.app(step.client);
  engine::AppScope scope(app);
  GameManager* match = GameManager::Instance->Get();
  engine::GameObject* self = match ? match->localPlayer.Get() : nullptr;
  auto* weapons = self ? self->GetComponent<PlayerWeaponManager>() : nullptr;
  FPSController* fps = self ? self->GetComponent<FPSController>() : nullptr;
  if (!weapons || !weapons->muzzle || !fps || !fps->cameraGO) {
    return {Outcome::Wait, "this phone's player has not spawned"};
  }
  NetworkObjectManager* players = NetworkObjectManager::Instance();
  PlayerManager* target = players ? players->GetPlayer(step.victim) : nullptr;
  if (!target) return {Outcome::Wait, "no player '" + step.victim + "' in this phone's match"};
  engine::Transform* part = nullptr;
  // The loop does not stop at a match, so of several hit boxes with the same name the last one is
  // aimed at.
  for (HitBox* box : target->gameObject().GetComponentsInChildren<HitBox>()) {
    if (box->gameObject().name() == step.part) part = &box->transform();
  }
  if (!part) return {Outcome::Wait, "'" + step.victim + "' shows no body part '" + step.part + "'"};
  // Measured from the muzzle and not from the camera, since it is the weapon that has to point at
  // the part.
  engine::Vector3 d = part->position() - weapons->muzzle->position();
  constexpr float kDegrees = 57.2957795f;
  // Yaw is 0 along +z and 90 along +x, so d = (3, 0, 3) gives 45. Pitch is the height against the
  // distance on the ground, negated because looking up is a negative turn about x: d = (3, 3, 0)
  // gives -45.
  float yaw = std::atan2(d.x, d.z) * kDegrees;
  float pitch = -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * kDegrees;
  // The body takes only the yaw and the camera only the pitch, so the body stays upright.
  self->transform().SetRotation(engine::math::Euler(0, yaw, 0));
  auto* look = self->GetComponent<MouseLookCustom>();
  if (look) look->ResetRotation();
  // The look keeps its own targets; they must agree, or it turns the view back.
  fps->cameraGO->SetLocalRotation(engine::math::Euler(pitch, 0, 0));
  if (look) look->m_CameraTargetRot = engine::math::Euler(pitch, 0, 0);
  return {Outcome::Done, ""};
}

// The kind of widget and the kind of choice pick the branch together: text or a whole number for a
// dropdown, text for an input field, a number for a slider, true or false for a toggle, nothing
// for a button. An object that is not shown or refuses is worth waiting for; a choice that no
// widget on it takes fails at once.
ScriptRunner::Result ScriptRunner::Menu(const ScriptStep& step) {
  engine::App& app = sim_.app(step.client);
  engine::AppScope scope(app);
  engine::GameObject* go = app.Find(step.widget);
  if (!go) return {Outcome::Wait, "'" + step.widget + "' is not shown"};
  const Json& choice = step.choice;
  auto refused = [&] { return Result{Outcome::Wait, "'" + step.widget + "' cannot be used now"}; };
  if (auto* dropdown = go->GetComponent<engine::Dropdown>();
      dropdown && !choice.is_null() && (choice.is_string() || choice.is_number_integer())) {
    // Text is compared with the options, and a number is the option's index counted from 0. With
    // three options 2 picks the last, while 3 leaves -1 and the step waits, as the options may
    // still change. The size is checked in 64 bits before narrowing, so a huge number cannot wrap
    // round to a valid index.
    int index = -1;
    const auto& options = dropdown->options();
    if (choice.is_string()) {
      for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].text == choice.get<std::string>()) index = static_cast<int>(i);
      }
    } else if (choice.get<std::int64_t>() < static_cast<std::int64_t>(options.size())) {
      index = choice.get<int>();
    }
    if (index < 0)
      return {Outcome::Wait, "'" + step.widget + "' offers no option " + choice.dump()};
    // A dropdown already at the choice is done without being touched, even if it could not be used
    // now; the slider and the toggle below do the same.
    if (dropdown->value() == index) return {Outcome::Done, ""};
    return dropdown->Choose(index) ? Result{Outcome::Done, ""} : refused();
  }
  if (auto* field = go->GetComponent<engine::InputField>(); field && choice.is_string()) {
    return field->Submit(choice.get<std::string>()) ? Result{Outcome::Done, ""} : refused();
  }
  if (auto* slider = go->GetComponent<engine::Slider>(); slider && choice.is_number()) {
    float v = choice.get<float>();
    if (slider->value() == v) return {Outcome::Done, ""};
    return slider->Drag(v) ? Result{Outcome::Done, ""} : refused();
  }
  if (auto* toggle = go->GetComponent<engine::Toggle>(); toggle && choice.is_boolean()) {
    // A click flips the toggle, so clicking one that already has the wanted state would undo it.
    if (toggle->isOn() == choice.get<bool>()) return {Outcome::Done, ""};
    return toggle->Click() ? Result{Outcome::Done, ""} : refused();
  }
  if (auto* button = go->GetComponent<engine::Button>(); button && choice.is_null()) {
    return button->Click() ? Result{Outcome::Done, ""} : refused();
  }
  return {Outcome::Failed, "'" + step.widget + "' has no widget that takes " +
                               (choice.is_null() ? std::string("a click") : choice.dump())};
}

// As a player does it: tap "Radio", then tap the phrase in the list that opens.
ScriptRunner::Result ScriptRunner::Radio(const ScriptStep& step) {
  engine::App& app = sim_.app(step.client);
  if (!GameUI::Instance.Get(app).Get()) return {Outcome::Wait, "the phone is not in a match"};
  engine::AppScope scope(app);
  ContextUIMenu* menu = ContextUIMenu::Instance.Get(app).Get();
  if (!menu) return {Outcome::Wait, "the match shows no context menu"};
  // Remembered for each phone between Updates, because opening the list takes more than one try of
  // the step: the first taps and waits, and later ones only look whether the list is there, so the
  // button is not tapped again in every frame.
  bool& tapped = radioTapped_[step.client];
  // Another context menu may be open instead, so the title is checked as well.
  if (!menu->isOpen() || !menu->panelName || menu->panelName->text != "Radio") {
    if (tapped) return {Outcome::Wait, "the radio list has not opened"};
    app.input().TapButton("Radio");
    tapped = true;
    return {Outcome::Wait, "the radio list has not opened"};
  }
  // The list is open, so the flag is cleared and the next Radio step taps afresh.
  tapped = false;
  std::string offered;
  // Compared with the raw text, colour tags included. The tag that closes the number comes right
  // before the phrase, so only a whole phrase fits: "me" does not pick "Help me".
  const std::string suffix = ".</color> " + step.text;
  for (auto& entry : menu->entities) {
    auto* label = entry ? entry->GetComponentInChildren<engine::Text>(true) : nullptr;
    if (!label) continue;
    const std::string& text = label->text;
    if (text.size() >= suffix.size() &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
      auto* button = entry->GetComponentInChildren<engine::Button>(true);
      if (button && button->Click()) return {Outcome::Done, ""};
      return {Outcome::Wait, "the radio phrase '" + step.text + "' cannot be tapped now"};
    }
    // Drops the number for the message: "1. Help me" gives "Help me". Without a space, find()
    // returns npos, adding 1 wraps to 0, and the whole text is kept.
    offered +=
        (offered.empty() ? "" : ", ") + label->shownText().substr(label->shownText().find(' ') + 1);
  }
  // The list was open and lacks the phrase, so the step fails without waiting, and the list is
  // closed first so that it does not stay open for the phone's next steps.
  menu->HideList();
  return {Outcome::Failed,
          "the radio list has no phrase '" + step.text + "' (it has: " + offered + ")"};
}

}  // namespace hf::sim
