// The arsenal as data and the first-person model on its own: the shipped database, the
// refusal of broken entries, ammunition text, fire triggers and the animator-timed
// reloads, shells and throw.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/audio/AudioSink.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/data/Resources.h"
#include "engine/ui/Text.h"
#include "game/GameTypes.h"
#include "game/hud/GameUI.h"
#include "game/weapons/LocalWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "game/weapons/WeaponData.h"
#include "game/weapons/WeaponDatabase.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

// Sets up the least a first-person weapon needs: the shipped database, a Hands object with an
// audio source, and a GameUI with just its bullets text wired. Make() finds a weapon's data,
// instantiates its model under the hands and calls Init; the tests then call the weapon directly
// and advance its animator with ticks. Results are read from the animator state, the recorded
// sounds and the bullets text. The AppScope is a member, so it stays open for the whole test.
struct WeaponModel : ::testing::Test {
  WeaponModel()
      : app(testing_support::QuietConfig("t", GameRegistry(), HF_ASSETS_DIR)), scope(app) {
    db = app.resources().Load<WeaponDatabase>("WeaponDatabase");
    hands = app.CreateGameObject("Hands");
    hands->AddComponent<engine::AudioSource>();
    auto* hud = app.CreateGameObject("Hud");
    ui = hud->AddComponent<GameUI>();
    ui->bullets = app.CreateGameObject("Bullets")->AddComponent<engine::Text>();
    // Set by hand because no canvas is loaded here; the ammunition text is expected to reach this
    // object's bullets field.
    GameUI::Instance = engine::Ref<GameUI>(ui);
  }

  // The first-person model of `name`, created and set up as the weapon manager does.
  LocalWeapon* Make(const std::string& name) {
    WeaponData* data = db ? db->Find(name) : nullptr;
    if (!data) {
      ADD_FAILURE() << "no weapon " << name;
      return nullptr;
    }
    engine::GameObject* model = app.Instantiate(*data->localWeapon, &hands->transform());
    model->SetName(name);
    auto* w = model->GetComponent<LocalWeapon>();
    w->Init(*data);
    return w;
  }
  void Run(float seconds) {
    // Whole steps of 0.02 s until the sum reaches `seconds`, so the time run can exceed it by up
    // to about one step.
    for (float t = 0; t < seconds; t += 0.02f) app.Tick(0.02f);
  }
  std::string StateOf(LocalWeapon& w) {
    return std::string(w.animator->GetCurrentAnimatorStateInfo(0).name);
  }
  int Plays(const std::string& clip) {
    int n = 0;
    // Counts since the app started or since the last Clear() of the audio sink.
    for (const auto& p : app.audio().plays()) n += p.clip == clip ? 1 : 0;
    return n;
  }

  engine::App app;
  // Declared after app: members are built in this order and destroyed in reverse, so the scope
  // opens on a finished app and closes before the app goes.
  engine::AppScope scope;
  WeaponDatabase* db = nullptr;
  engine::GameObject* hands = nullptr;
  GameUI* ui = nullptr;
};

TEST_F(WeaponModel, TheDatabaseHoldsEveryWeaponTheGameNamesWithUsableSettings) {
  ASSERT_NE(db, nullptr);
  for (const char* name : {"Knife", "Ak47", "M4A1", "M249", "Tmp", "Xml1014", "Deagle", "Usp",
                           "FireGrenade", "FreezeGrenade"}) {
    WeaponData* w = db->FindHuman(name);
    ASSERT_NE(w, nullptr) << name;
    EXPECT_EQ(w->Problem(), "") << name;
  }
  ASSERT_EQ(db->zombieWeapons.size(), 1u);
  EXPECT_EQ(db->zombieWeapons[0]->name(), "HunterHands");
  // FindHuman leaves out the zombie list, while Find, used by Make(), reaches both.
  EXPECT_EQ(db->FindHuman("HunterHands"), nullptr);
  std::size_t before = db->humanWeapons.size();
  // Would shorten the list if a shipped human weapon had a problem.
  db->RefuseBroken(app.log());
  EXPECT_EQ(db->humanWeapons.size(), before);
}

TEST_F(WeaponModel, BrokenEntriesAreRefusedWithOneLineEach) {
  struct Case {
    const char* what;
    void (*spoil)(WeaponData&);
    // Only a part of the log line, searched for in the last line written.
    const char* problem;
  };
  const Case cases[] = {
      {"no fire rate", [](WeaponData& w) { w.fireRate = std::numeric_limits<float>::quiet_NaN(); },
       "fireRate is missing"},
      {"negative rate", [](WeaponData& w) { w.fireRate = -2; }, "fireRate must be above 0"},
      {"negative range", [](WeaponData& w) { w.distance = -1; }, "distance is negative"},
      {"no clip", [](WeaponData& w) { w.clipSize = -1; }, "clipSize is missing or negative"},
      {"no model", [](WeaponData& w) { w.localWeapon = nullptr; }, "localWeapon is missing"},
      {"no animator number", [](WeaponData& w) { w.animatorWeaponNumber = -3; },
       "animatorWeaponNumber is missing or negative"},
  };
  WeaponData* good = db->FindHuman("Ak47");
  for (const Case& c : cases) {
    // A copy of a working weapon, so the spoiled field is its only problem. The lists hold raw
    // pointers, so the copy is declared before the database and outlives it.
    auto bad = std::make_unique<WeaponData>(*good);
    c.spoil(*bad);
    WeaponDatabase local;
    local.humanWeapons = {good, bad.get()};
    local.zombieWeapons = {bad.get()};
    std::size_t lines = app.log().lines().size();
    local.RefuseBroken(app.log());
    EXPECT_EQ(local.humanWeapons, std::vector<WeaponData*>{good}) << c.what;
    EXPECT_TRUE(local.zombieWeapons.empty()) << c.what;
    // The same broken entry sits in both lists and is reported once for each.
    ASSERT_EQ(app.log().lines().size(), lines + 2) << c.what;
    EXPECT_NE(app.log().lines().back().text.find(c.problem), std::string::npos) << c.what;
  }
}

TEST_F(WeaponModel, InitTakesRateRangeAndClipButLeavesTheRoundsInTheClip) {
  LocalWeapon* ak = Make("Ak47");
  ASSERT_NE(ak, nullptr);
  EXPECT_EQ(ak->clipSize, 30);
  EXPECT_EQ(ak->hasAmmo, 30);
  EXPECT_EQ(ak->ammo_in_clip, 30);  // the template's full clip
  // Neither the full 30 nor 0, so a second Init that refilled or emptied the clip would be caught.
  ak->ammo_in_clip = 7;
  ak->Init(*db->Find("Ak47"));
  EXPECT_EQ(ak->ammo_in_clip, 7);
  EXPECT_FLOAT_EQ(ak->fireRate, 10);
  // The model uses the audio source of the hands it hangs under.
  EXPECT_EQ(ak->audioSource.Get(), hands->GetComponent<engine::AudioSource>());
  EXPECT_EQ(ak->weaponManager.Get(), nullptr);  // only grenades need the manager
}

TEST_F(WeaponModel, AmmunitionTextIsEmptyForBladesAndHandsAndCountsTheClipOtherwise) {
  struct Case {
    const char* weapon;
    int rounds;
    const char* text;
  };
  // HunterHands gets 5 rounds and still shows nothing, so the kind of weapon decides, not an empty
  // clip.
  for (const Case& c : {Case{"Knife", 0, ""}, Case{"HunterHands", 5, ""},
                        Case{"Ak47", 30, "30/\u221e"}, Case{"FireGrenade", 1, "1/\u221e"}}) {
    LocalWeapon* w = Make(c.weapon);
    w->ammo_in_clip = c.rounds;
    w->UpdateBulletsText();
    EXPECT_EQ(ui->bullets->text, c.text) << c.weapon;
  }
}

TEST_F(WeaponModel, DualPistolsAlternateRightAndLeftFromAFreshModel) {
  LocalWeapon* dual = Make("DualElites");
  ASSERT_EQ(dual->type_weapon, TypeWeapon::DualPistols);
  Run(1);  // drawn
  std::vector<std::string> states;
  for (int i = 0; i < 4; ++i) {
    dual->Fire();
    // The state is read after a tick because the animator needs one to act on the shot.
    app.Tick(0.02f);
    states.push_back(StateOf(*dual));
    Run(0.3f);
  }
  EXPECT_EQ(states, (std::vector<std::string>{"FireRight", "FireLeft", "FireRight", "FireLeft"}));
  EXPECT_EQ(Plays("DualElitesFire"), 4);
}

TEST_F(WeaponModel, ARifleReloadIsTimedByItsAnimation) {
  LocalWeapon* ak = Make("Ak47");
  // Lets the draw animation finish before the reload is asked for.
  Run(1);
  EXPECT_FALSE(ak->Is_Reloading());
  ak->Reload();
  app.Tick(0.02f);
  EXPECT_TRUE(ak->Is_Reloading());
  EXPECT_EQ(Plays("Ak47Reload"), 1);
  // With the tick above, about 1.92 s have passed here and 2.12 s after the next run, so the
  // reload must end between the two.
  Run(1.9f);
  EXPECT_TRUE(ak->Is_Reloading());
  Run(0.2f);
  EXPECT_FALSE(ak->Is_Reloading());
}

TEST_F(WeaponModel, AShotgunInsertsOneShellPerEventUntilTheClipIsFull) {
  LocalWeapon* gun = Make("Xml1014");
  Run(1);
  // Five short of the full seven, hence the five shell sounds counted at the end.
  gun->ammo_in_clip = 2;
  gun->Reload();
  // Reload hands the clip count to the animator at once, before any tick.
  EXPECT_EQ(gun->animator->GetInteger("bullets"), 2);
  app.Tick(0.02f);
  EXPECT_TRUE(gun->Is_Reloading());
  EXPECT_EQ(Plays("ShotgunShell"), 0);  // no sound at the start, one per shell
  // About half a second brings one shell, 2 to 3; the 2 s run below brings the other four.
  Run(0.5f);
  EXPECT_EQ(gun->ammo_in_clip, 3);
  EXPECT_EQ(gun->animator->GetInteger("bullets"), 3);
  EXPECT_EQ(ui->bullets->text, "3/\u221e");
  Run(2.0f);
  EXPECT_EQ(gun->ammo_in_clip, 7);
  // The closing state is tagged but named otherwise: still a reload for a shotgun.
  EXPECT_EQ(StateOf(*gun), "ReloadEnd");
  EXPECT_TRUE(gun->Is_Reloading());
  Run(0.5f);
  EXPECT_FALSE(gun->Is_Reloading());
  // Closing the reload adds no round beyond the seven.
  EXPECT_EQ(gun->ammo_in_clip, 7);
  EXPECT_EQ(Plays("ShotgunShell"), 5);
}

TEST_F(WeaponModel, OnlyAShotgunCountsATaggedStateOfAnotherNameAsReloading) {
  LocalWeapon* gun = Make("Xml1014");
  Run(1);
  gun->animator->Play("ReloadEnd");
  EXPECT_TRUE(gun->Is_Reloading());
  // The animator stays in the same state; changing the type alone turns the answer round.
  gun->type_weapon = TypeWeapon::Rifle;
  EXPECT_FALSE(gun->Is_Reloading());
}

TEST_F(WeaponModel, ShowingAModelDrawsItWithItsSoundAndText) {
  LocalWeapon* usp = Make("Usp");
  usp->ammo_in_clip = 12;
  usp->gameObject().SetActive(false);
  // Drops the sounds recorded while the model was made, so the count below covers only the
  // showing.
  app.audio().Clear();
  usp->gameObject().SetActive(true);
  EXPECT_EQ(Plays("WeaponDraw"), 1);
  EXPECT_EQ(ui->bullets->text, "12/\u221e");
  app.Tick(0.02f);
  EXPECT_TRUE(usp->IsDrawing());
  Run(0.6f);
  EXPECT_FALSE(usp->IsDrawing());
}

}  // namespace
}  // namespace hf::testing
