// The context menu and the weapon slot bar of the match HUD, as a player taps them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HudFixture.h"
#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/GameTypes.h"
#include "game/hud/ContextUIMenu.h"
#include "game/hud/GameUI.h"
#include "game/weapons/WeaponDatabase.h"
#include "game/weapons/WeaponSelection.h"
#include "game/weapons/WeaponSlotElement.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

using Lines = std::vector<std::string>;

// Drives the context menu and the weapon slot bar through their buttons, the way a tap would, and
// checks what their callbacks receive. The fixture builds the HUD canvas in its own App; Entries
// reads the menu's labels and Tap clicks one of them. Both widgets keep a list of their elements
// beside the child objects in the scene. The list changes at once while removed children are gone
// after the next tick, so the tests tick before they count children.
class HudWidgets : public ::testing::Test {
 protected:
  HudWidgets() : app(testing_support::QuietConfig("widgets", GameRegistry(), HF_ASSETS_DIR)) {
    engine::AppScope scope(app);
    canvas = app.Instantiate("GameCanvas");
  }
  ContextUIMenu* Menu() { return ContextUIMenu::Instance.Get(app).Get(); }
  // Reads the menu's own list rather than the children of its root, so entries already dropped but
  // still in the scene are not counted. Unset references are skipped.
  Lines Entries() {
    Lines out;
    for (auto& e : Menu()->entities) {
      if (!e) continue;
      out.push_back(e->GetComponentInChildren<engine::Text>(true)->text);
    }
    return out;
  }
  // A player's tap on entry `index` of the open menu.
  void Tap(std::size_t index) {
    // The index counts from zero while the labels count from one, so Tap(2) presses the entry
    // marked 3. A failed assertion here returns from Tap only, not from the calling test.
    ASSERT_LT(index, Menu()->entities.size());
    auto* button = Menu()->entities[index]->GetComponentInChildren<engine::Button>(true);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->Click());
  }

  engine::App app;
  engine::GameObject* canvas = nullptr;
};

TEST_F(HudWidgets, AListIsNumberedInRedAndATapClosesItAndReportsTheEntry) {
  engine::AppScope scope(app);
  ASSERT_NE(canvas, nullptr);
  ASSERT_NE(Menu(), nullptr);
  EXPECT_EQ(ErrorLines(app), "");
  EXPECT_FALSE(Menu()->isOpen());

  std::vector<std::string> chosen;
  Menu()->ShowList("First Weapon", {"Ak47", "M4A1", "M249", "Tmp", "Xml1014"},
                   [&](std::string s) { chosen.push_back(s); });
  EXPECT_TRUE(Menu()->isOpen());
  EXPECT_EQ(Menu()->panelName->text, "First Weapon");
  EXPECT_EQ(Entries(), (Lines{"<color=red>1.</color> Ak47", "<color=red>2.</color> M4A1",
                              "<color=red>3.</color> M249", "<color=red>4.</color> Tmp",
                              "<color=red>5.</color> Xml1014"}));
  // The entries stand under the menu's root, in list order.
  ASSERT_EQ(Menu()->root->childCount(), 5u);
  EXPECT_EQ(&Menu()->root->GetChild(0)->gameObject(), Menu()->entities[0].Get());

  Tap(2);
  // The callback gets the plain name, without the number and colour tags that the label carries.
  EXPECT_EQ(chosen, Lines{"M249"});
  EXPECT_FALSE(Menu()->isOpen());
  EXPECT_TRUE(Menu()->entities.empty());
  // The entry list was empty right after the tap; the child objects need this frame to leave the
  // root.
  app.Tick(0.02f);
  EXPECT_EQ(Menu()->root->childCount(), 0u);
}

TEST_F(HudWidgets, ASecondListReplacesTitleEntriesAndCallbackAndACallbackMayOpenTheNext) {
  engine::AppScope scope(app);
  Lines first, second;
  // This list is replaced before anything is tapped, so its callback must never run; `first` stays
  // empty to prove it.
  Menu()->ShowList("First Weapon", {"Ak47", "M4A1"}, [&](std::string s) { first.push_back(s); });
  Menu()->ShowList("Second Weapon", {"Deagle", "Usp", "DualPistols"}, [&](std::string s) {
    second.push_back(s);
    // As the loadout does: the choice opens the next menu.
    Menu()->ShowList("Grenade", {"FireGrenade"}, [&](std::string g) { second.push_back(g); });
  });
  EXPECT_EQ(Menu()->panelName->text, "Second Weapon");
  EXPECT_EQ(Entries().size(), 3u);
  // Runs a callback that itself calls ShowList. The menu has to close and let go of its old
  // entries before it makes the call; closing afterwards would hide the Grenade list that was just
  // opened.
  Tap(1);
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(second, Lines{"Usp"});
  EXPECT_TRUE(Menu()->isOpen());
  EXPECT_EQ(Menu()->panelName->text, "Grenade");
  Tap(0);
  EXPECT_EQ(second, (Lines{"Usp", "FireGrenade"}));

  // Hiding keeps the entries and the callback until the next list.
  Menu()->ShowList("Radio", {"Go go go"}, [](std::string) {});
  // Unlike a tap, HideList only closes the menu: the entry can still be read and the callback is
  // still set.
  Menu()->HideList();
  EXPECT_FALSE(Menu()->isOpen());
  EXPECT_EQ(Entries(), Lines{"<color=red>1.</color> Go go go"});
  EXPECT_TRUE(static_cast<bool>(Menu()->executeWhenReady));
}

TEST_F(HudWidgets, ASlotShowsItsWeaponAndItsButtonReportsTheName) {
  engine::AppScope scope(app);
  engine::GameObject* slot = app.Instantiate("WeaponSlotElement");
  ASSERT_NE(slot, nullptr);
  auto* element = slot->GetComponent<WeaponSlotElement>();
  ASSERT_TRUE(element && element->icon && element->iconName);
  engine::Sprite sprite;
  Lines reported;
  element->Setup("Usp", &sprite, [&](std::string n) { reported.push_back(n); });
  // The object takes the weapon's name, which is how the slot bar test below tells slots apart.
  EXPECT_EQ(slot->name(), "Usp");
  EXPECT_EQ(element->iconName->text, "Usp");
  EXPECT_EQ(element->icon->sprite, &sprite);
  EXPECT_TRUE(slot->GetComponent<engine::Button>()->Click());
  EXPECT_EQ(reported, Lines{"Usp"});
}

// Follows the bar from adding through tapping and refusing to removal. The error log is checked
// empty halfway, so the later comparison sees just the two refusals.
TEST_F(HudWidgets, TheSlotBarShowsHumanWeaponsInOrderAndReportsATap) {
  engine::AppScope scope(app);
  WeaponSelection* bar = WeaponSelection::Instance.Get(app).Get();
  ASSERT_NE(bar, nullptr);
  // No match controller here: the bar takes the arsenal the controller would load.
  bar->weaponDatabase = app.resources().Load<WeaponDatabase>("WeaponDatabase");
  ASSERT_NE(bar->weaponDatabase, nullptr);
  std::vector<std::string> selected;
  bar->OnSelectWeapon += [&](std::string n) { selected.push_back(n); };
  engine::Transform* root = HudOf(app)->weaponSlotsRoot.Get();
  // A slot that kept its world size when put under this root would get a local scale of 0.5. The
  // check for 1 below shows that the bar sets the local scale itself.
  root->SetLocalScale(engine::Vector3(2.0f));

  bar->AddWeapon("Ak47");
  bar->AddWeapon("Usp");
  ASSERT_EQ(bar->weaponSlotElements.size(), 2u);
  ASSERT_EQ(root->childCount(), 2u);
  EXPECT_EQ(root->GetChild(0)->gameObject().name(), "Ak47");
  EXPECT_EQ(root->GetChild(1)->gameObject().name(), "Usp");
  EXPECT_EQ(root->GetChild(1)->localScale(), engine::Vector3(1.0f));
  EXPECT_EQ(bar->weaponSlotElements[1]->iconName->text, "Usp");
  // The icon comes from the database's human weapons, the same lookup that has to succeed before a
  // slot is added.
  EXPECT_EQ(bar->weaponSlotElements[1]->icon->sprite, bar->weaponDatabase->FindHuman("Usp")->icon);
  EXPECT_TRUE(bar->weaponSlotElements[1]->GetComponent<engine::Button>()->Click());
  EXPECT_EQ(selected, Lines{"Usp"});
  EXPECT_EQ(ErrorLines(app), "");

  // The zombie's hands and names without a slot are refused, one line each.
  bar->AddWeapon("HunterHands");
  // Removing a weapon that was never added is an error as well, and it leaves the two existing
  // slots alone.
  bar->RemoveWeapon("M249");
  EXPECT_EQ(ErrorLines(app), "Оружие не найдено HunterHands\nОружие не найдено M249\n");
  EXPECT_EQ(bar->weaponSlotElements.size(), 2u);

  bar->RemoveWeapon("Ak47");
  ASSERT_EQ(bar->weaponSlotElements.size(), 1u);
  // Removing the first slot moves the second one to index 0, so indices into this list do not
  // survive a removal.
  EXPECT_EQ(bar->weaponSlotElements[0]->name(), "Usp");
  bar->AddWeapon("FireGrenade");
  // Clears Usp and FireGrenade together. As with the menu, the list empties at once and the
  // objects follow in the next frame.
  bar->ResetWeapons();
  EXPECT_TRUE(bar->weaponSlotElements.empty());
  app.Tick(0.02f);
  EXPECT_EQ(root->childCount(), 0u);
}

}  // namespace
}  // namespace hf::testing
