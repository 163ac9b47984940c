// The owner's weapon manager in a match: the loadout menus and slots, switching, the
// fire rate, the reload cycle and the spread, driven through the real input and frames.
#include <gtest/gtest.h>

#include "WeaponFixture.h"
#include "engine/audio/AudioSink.h"
#include "engine/input/Input.h"
#include "engine/ui/Text.h"
#include "game/hud/GameUI.h"
#include "game/player/PlayerEvents.h"
#include "game/weapons/WeaponSlotElement.h"

namespace hf::testing {
namespace {

// Lists the filled entries of App i's slot bar in bar order and skips empty ones, so comparing the
// result with a list checks both which weapons are there and their order. The scope makes App i
// current before the static Instance is read.
std::vector<std::string> Slots(Fight& f, int i) {
  engine::AppScope scope(f.app(i));
  std::vector<std::string> out;
  for (auto& s : WeaponSelection::Instance->Get()->weaponSlotElements) {
    if (s) out.push_back(s->gameObject().name());
  }
  return out;
}

// An empty result covers a missing menu, a closed one and one without a title label, so the tests
// read "" as no loadout menu on screen.
std::string MenuTitle(Fight& f, int i) {
  engine::AppScope scope(f.app(i));
  ContextUIMenu* menu = ContextUIMenu::Instance->Get();
  return menu && menu->isOpen() && menu->panelName ? menu->panelName->text : "";
}

// One client in the Fight's default mode, Infection, with a room of its own for each test.
// Entering the room happens in the constructor, where a fatal assertion cannot stop a test; SetUp
// therefore checks f.ok, and a failed entry ends the test before its body touches a player that
// may not exist.
struct OneHuman : ::testing::Test {
  OneHuman() : f(1) {}
  void SetUp() override { ASSERT_TRUE(f.ok); }
  engine::Input& input() { return f.app(0).input(); }
  void Frame() { f.m.sim.Step(); }
  int Shots(const std::string& clip) {
    int n = 0;
    for (const auto& p : f.app(0).audio().plays()) n += p.clip == clip ? 1 : 0;
    return n;
  }
  // Holds `weapon` with `clip` rounds, drawn and ready.
  LocalWeapon* Ready(const std::string& weapon, int clip) {
    // The switch comes first because Held returns whatever weapon is current at that moment. The
    // clip is set before the wait, and the second of frames is there for the draw to finish.
    f.Hold(0, weapon);
    LocalWeapon* w = f.Held(0);
    w->ammo_in_clip = clip;
    f.m.sim.RunFor(1.0);
    return w;
  }
  Fight f;
};

TEST_F(OneHuman, TheLoadoutOffersAPrimaryThenASecondaryAndFillsTheSlots) {
  EXPECT_EQ(f.Weapons(0).currentLocalWeapon, "Knife");
  EXPECT_EQ(Slots(f, 0), std::vector<std::string>{"Knife"});
  EXPECT_EQ(MenuTitle(f, 0), "First Weapon");
  ASSERT_TRUE(f.Pick(0, 2));  // M249
  EXPECT_EQ(f.Weapons(0).currentLocalWeapon, "M249");
  EXPECT_EQ(MenuTitle(f, 0), "Second Weapon");
  ASSERT_TRUE(f.Pick(0, 1));  // Usp
  // The primary stays in the hands; this mode has no grenades.
  EXPECT_EQ(f.Weapons(0).currentLocalWeapon, "M249");
  EXPECT_EQ(Slots(f, 0), (std::vector<std::string>{"Knife", "M249", "Usp"}));
  EXPECT_EQ(MenuTitle(f, 0), "");
  // A tap on a slot switches to its weapon, with its movement factor.
  {
    engine::AppScope scope(f.app(0));
    WeaponSlotElement* usp = WeaponSelection::Instance->Get()->weaponSlotElements[2].Get();
    usp->OnClick();
  }
  EXPECT_EQ(f.Weapons(0).currentLocalWeapon, "Usp");
  EXPECT_TRUE(f.Held(0)->gameObject().activeSelf());
  EXPECT_FLOAT_EQ(f.Weapons(0).playerManager->fpsController->speedModifyFactor,
                  f.Held(0)->speedModifyFactor);
  // Counting the active weapons, and not just checking the Usp, shows that the switch also hid the
  // M249.
  int shown = 0;
  for (auto& w : f.Weapons(0).localWeapons) shown += w->gameObject().activeSelf() ? 1 : 0;
  EXPECT_EQ(shown, 1);
}

TEST_F(OneHuman, AChoiceTheMenuNeverOfferedIsRefusedAndTheMenuOpensAgain) {
  {
    engine::AppScope scope(f.app(0));
    ContextUIMenu* menu = ContextUIMenu::Instance->Get();
    std::size_t lines = f.app(0).log().lines().size();
    // Called directly because Pick can only press entries that exist, and no entry carries this
    // name.
    menu->OnSelect("Bazooka");
    ASSERT_EQ(f.app(0).log().lines().size(), lines + 1);
    EXPECT_EQ(f.app(0).log().lines().back().text, "Loadout: no weapon Bazooka to choose");
  }
  EXPECT_EQ(f.Weapons(0).currentLocalWeapon, "Knife");
  EXPECT_EQ(Slots(f, 0), std::vector<std::string>{"Knife"});
  EXPECT_EQ(MenuTitle(f, 0), "First Weapon");
}

TEST(WeaponLoadout, AModeWithGrenadesAddsBothGrenadesAfterTheSecondary) {
  Fight f(1, "Outbreak");
  ASSERT_TRUE(f.ok);
  f.Loadout(0, "Xml1014", "Deagle");
  EXPECT_EQ(Slots(f, 0), (std::vector<std::string>{"Knife", "Xml1014", "Deagle", "FireGrenade",
                                                   "FreezeGrenade"}));
}

TEST_F(OneHuman, ARespawnRefillsTheClipsAndStartsTheLoadoutAgain) {
  f.Loadout(0, "Ak47", "Usp");
  // The primary stays in the hands after both picks, so Held gives the Ak47. The pointer is read
  // again once the respawn has put the knife in the hands, which shows that a weapon no longer
  // held is refilled too, from 3 to 30.
  LocalWeapon* ak = f.Held(0);
  ak->ammo_in_clip = 3;
  {
    engine::AppScope scope(f.app(0));
    f.Weapons(0).playerEvents->OnPlayerRespawn.Invoke(PlayerType::Human, "");
  }
  EXPECT_EQ(ak->ammo_in_clip, 30);
  EXPECT_EQ(f.Weapons(0).currentLocalWeapon, "Knife");
  EXPECT_EQ(Slots(f, 0), std::vector<std::string>{"Knife"});
  EXPECT_EQ(MenuTitle(f, 0), "First Weapon");
}

TEST_F(OneHuman, AnInfectionArmsTheZombieWithItsHandsAndClearsTheSlotsAndMenu) {
  {
    engine::AppScope scope(f.app(0));
    f.Weapons(0).playerEvents->OnPlayerInfection.Invoke("WalkerSkin", true);
  }
  EXPECT_EQ(f.Weapons(0).currentLocalWeapon, "HunterHands");
  EXPECT_TRUE(Slots(f, 0).empty());
  EXPECT_EQ(MenuTitle(f, 0), "");
}

TEST_F(OneHuman, AnUnknownWeaponLeavesNothingHeldAndTheFramesIdle) {
  f.Hold(0, "Bazooka");
  EXPECT_EQ(f.Held(0), nullptr);
  EXPECT_EQ(f.app(0).log().lines().back().text, "Оружие не найденно: Bazooka");
  for (auto& w : f.Weapons(0).localWeapons) EXPECT_FALSE(w->gameObject().activeSelf());
  // Ten frames with Fire down while the current weapon is null: the frame update has to cope with
  // that and leave attack false. The switch to the Usp afterwards shows that the unknown name has
  // no lasting effect.
  input().SetButton("Fire", true);
  f.m.sim.RunFor(0.2);
  EXPECT_FALSE(f.Weapons(0).attack);
  f.Hold(0, "Usp");
  EXPECT_NE(f.Held(0), nullptr);
}

TEST_F(OneHuman, AGunFlashesItsMuzzleForOneShotAndABladeHasNoFlash) {
  EXPECT_FALSE(f.Weapons(0).isMuzzleFlash);  // the knife
  LocalWeapon* ak = Ready("Ak47", 30);
  PlayerWeaponManager& w = f.Weapons(0);
  ASSERT_TRUE(w.isMuzzleFlash);
  EXPECT_EQ(w.muzzleFlash->transform().parent(), ak->muzzleFlashPoint.Get());
  EXPECT_FALSE(w.muzzleFlash->activeSelf());
  input().SetButton("Fire", true);
  Frame();
  // Let go after a single frame so that no second shot lights the flash again while its end is
  // awaited.
  input().SetButton("Fire", false);
  EXPECT_TRUE(w.muzzleFlash->activeSelf());
  Frame();
  Frame();
  Frame();  // 0.06 s: the flash lasts 0.04 s
  EXPECT_FALSE(w.muzzleFlash->activeSelf());
}

TEST_F(OneHuman, HeldFireKeepsToTheFireRateAndAttackClearsAfterIt) {
  LocalWeapon* ak = Ready("Ak47", 30);
  input().SetButton("Fire", true);
  Frame();
  ASSERT_EQ(ak->ammo_in_clip, 29);
  double first = ak->lastFired;
  // 10 shots a second: the frame exactly 0.1 s after the shot does not fire, the next does.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_NEAR(f.app(0).clock().timeAsDouble() - first, 0.1, 1e-9);
  EXPECT_EQ(ak->ammo_in_clip, 29);
  Frame();
  EXPECT_EQ(ak->ammo_in_clip, 28);
  input().SetButton("Fire", false);
  double last = ak->lastFired;
  // Attack outlives the shot. The loop's frames end 0.02, 0.04 and so on up to 0.14 s after it,
  // the last one starting at 0.12, still under 0.13, and attack holds in each; the next frame
  // finds it cleared.
  while (f.app(0).clock().timeAsDouble() - last < 0.13) {
    Frame();
    EXPECT_TRUE(f.Weapons(0).attack);
  }
  Frame();  // 0.16 s after the shot
  EXPECT_FALSE(f.Weapons(0).attack);
}

TEST_F(OneHuman, ADeadPlayerNeitherFiresNorReloads) {
  LocalWeapon* ak = Ready("Ak47", 12);
  f.Weapons(0).playerManager->playerHealth->death = true;
  input().SetButton("Fire", true);
  input().TapButton("Reload");
  f.m.sim.RunFor(0.3);
  EXPECT_EQ(ak->ammo_in_clip, 12);
  EXPECT_FALSE(f.Weapons(0).reload);
  f.Weapons(0).playerManager->playerHealth->death = false;
  // Fire is still held down, so the first frame alive shoots at once and takes the clip from 12 to
  // 11. That shows it was the death flag that held the shots back before.
  f.m.sim.Step();
  EXPECT_EQ(ak->ammo_in_clip, 11);
}

TEST_F(OneHuman, AReloadFrom12Of30FillsTheClipAndTopsTheReserveUpTo1000) {
  LocalWeapon* ak = Ready("Ak47", 30);
  input().TapButton("Reload");
  Frame();
  EXPECT_FALSE(f.Weapons(0).needReload);  // a full clip ignores the button
  EXPECT_FALSE(f.Weapons(0).reload);
  Frame();  // the tap is let go
  ak->ammo_in_clip = 12;
  input().TapButton("Reload");
  Frame();  // the request and the animation's start
  EXPECT_FALSE(f.Weapons(0).needReload);
  EXPECT_TRUE(f.Weapons(0).reload);
  Frame();  // from the next frame on the weapon is in its reload state
  EXPECT_TRUE(ak->Is_Reloading());
  EXPECT_EQ(ak->ammo_in_clip, 12);
  const double started = f.m.sim.now();
  ASSERT_TRUE(f.m.sim.RunUntil([&] { return !f.Weapons(0).reload; }, 3));
  EXPECT_NEAR(f.m.sim.now() - started, 2.0, 0.05) << "the clip fills when the animation ends";
  EXPECT_EQ(ak->ammo_in_clip, 30);
  // The 18 rounds that went into the clip are not taken off the reserve, and the HUD shows an
  // infinity sign in place of its number.
  EXPECT_EQ(ak->hasAmmo, 1000);
  engine::AppScope scope(f.app(0));
  EXPECT_EQ(GameUI::Instance->Get()->bullets->text, "30/\u221e");
}

// A tap lasts a frame and the next lets it go, so taps on every other frame, one run
// after the reload's start and one a frame later, meet the frame in which the reload
// animation ends.
TEST(WeaponReload, APlayerWhoKeepsTappingReloadStillGetsAFullClip) {
  for (int phase : {0, 1}) {
    Fight f(1);
    ASSERT_TRUE(f.ok);
    f.Hold(0, "Ak47");
    LocalWeapon* ak = f.Held(0);
    ak->ammo_in_clip = 12;
    f.m.sim.RunFor(1.0);
    f.app(0).input().TapButton("Reload");
    f.m.sim.Step();
    ASSERT_TRUE(f.Weapons(0).reload);
    const double started = f.m.sim.now();
    for (int frame = 0; frame <= phase; ++frame) f.m.sim.Step();
    // Each turn runs two steps, one with the button down and one with it up. The 3 s limit ends
    // the loop if the clip stays at 12, and the checks after it then fail instead of the test
    // hanging.
    while (f.m.sim.now() - started < 3 && ak->ammo_in_clip != ak->clipSize) {
      f.app(0).input().TapButton("Reload");
      f.m.sim.Step();
      f.m.sim.Step();
    }
    EXPECT_EQ(ak->ammo_in_clip, 30) << "phase " << phase;
    EXPECT_NEAR(f.m.sim.now() - started, 2.0, 0.1) << "phase " << phase;
  }
}

TEST_F(OneHuman, AnEmptyClipStartsAReloadAndFiresNothingButAnEmptyGrenadeDoesNeither) {
  LocalWeapon* ak = Ready("Ak47", 0);
  int fired = Shots("Ak47Fire");
  input().SetButton("Fire", true);
  Frame();
  EXPECT_TRUE(f.Weapons(0).reload);
  EXPECT_EQ(Shots("Ak47Fire"), fired);
  Frame();
  EXPECT_TRUE(ak->Is_Reloading());
  input().SetButton("Fire", false);

  // Switching away drops the rifle's reload, so the reload flag below speaks for the grenade
  // alone.
  LocalWeapon* grenade = Ready("FireGrenade", 0);
  input().SetButton("Fire", true);
  f.m.sim.RunFor(0.5);
  EXPECT_FALSE(f.Weapons(0).reload);
  EXPECT_FALSE(f.Weapons(0).attack);
  EXPECT_FALSE(grenade->Is_Reloading());
  EXPECT_TRUE(f.Sent(0, "ThrowGrenadeRpc").empty());
}

TEST_F(OneHuman, AShotgunFiresDuringItsReloadButARifleDoesNot) {
  LocalWeapon* gun = Ready("Xml1014", 3);
  gun->Reload();
  f.m.sim.RunFor(0.1);
  ASSERT_TRUE(gun->Is_Reloading());
  {
    engine::AppScope scope(f.app(0));
    EXPECT_TRUE(f.Weapons(0).CheckAmmo(TypeWeapon::Shotgun));
  }
  LocalWeapon* ak = Ready("Ak47", 12);
  ak->Reload();
  f.m.sim.RunFor(0.1);
  ASSERT_TRUE(ak->Is_Reloading());
  engine::AppScope scope(f.app(0));
  // The clip holds 12 rounds, so the refusal comes from the reload and not from a lack of
  // ammunition; the shotgun passed with only 3.
  EXPECT_FALSE(f.Weapons(0).CheckAmmo(TypeWeapon::Rifle));
}

TEST_F(OneHuman, SwitchingDropsAReloadAndTheClipKeepsItsRounds) {
  LocalWeapon* ak = Ready("Ak47", 12);
  input().TapButton("Reload");
  f.m.sim.RunFor(0.5);
  ASSERT_TRUE(f.Weapons(0).reload);
  f.Hold(0, "Usp");
  EXPECT_FALSE(f.Weapons(0).reload);
  // Longer than the 2 s a reload takes, so one still pending would have filled the clip by now.
  f.m.sim.RunFor(3);
  EXPECT_EQ(ak->ammo_in_clip, 12);
  EXPECT_EQ(ak->hasAmmo, 30);
  Ready("Ak47", 12);
  input().TapButton("Reload");
  f.m.sim.RunFor(0.1);
  EXPECT_TRUE(f.Weapons(0).reload);
}

TEST_F(OneHuman, SpreadGrowsPerFrameWhileFiringAThirdAsFastCrouchingAndFallsWhenNot) {
  struct Case {
    int posture;
    float perFrame;
  };
  for (Case c : {Case{0, 0.01f}, Case{1, 0.01f / 3}}) {
    LocalWeapon* ak = Ready("Ak47", 30);
    f.Weapons(0).playerManager->fpsController->state = c.posture;
    ak->hasAmmo = 1000;
    EXPECT_FLOAT_EQ(ak->spread, 0.5f);
    input().SetButton("Fire", true);
    Frame();
    Frame();
    EXPECT_NEAR(ak->spread, 0.5f + 2 * c.perFrame, 1e-5) << c.posture;
    input().SetButton("Fire", false);
    f.m.sim.RunFor(0.3);
    EXPECT_FLOAT_EQ(ak->spread, 0.5f) << c.posture;  // falls 0.5 a frame, clamped
    f.Hold(0, "Knife");
  }
  // Clamped at the top.
  LocalWeapon* ak = Ready("Ak47", 30);
  ak->spread = 1.499f;
  // With attack set and lastFired at the present time, the next frame counts as firing without the
  // button. Either growth step, 0.01 or 0.0033, takes 1.499 past the top of 1.5.
  f.Weapons(0).attack = true;
  ak->lastFired = f.app(0).clock().timeAsDouble();
  Frame();
  EXPECT_FLOAT_EQ(ak->spread, 1.5f);
}

}  // namespace
}  // namespace hf::testing
