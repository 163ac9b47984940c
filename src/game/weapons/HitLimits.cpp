/*
 * Works out the ceilings a hit is checked against by walking the object definitions of weapons and
 * skins and reading their component fields as JSON, without creating the objects. One walker feeds
 * the readers: some keep the largest value met, while the reader for a single weapon lets later
 * values replace earlier ones. The match functions at the end look up this App's arsenal and skins
 * and hand them to the functions above, which depend on their arguments alone. No result is kept
 * here, so every call walks the definitions again.
 */
#include "game/weapons/HitLimits.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <typeindex>

#include "engine/data/ObjectDef.h"
#include "engine/data/TypeRegistry.h"
#include "game/match/GameManager.h"
#include "game/player/SkinDatabase.h"
#include "game/weapons/HitBox.h"
#include "game/weapons/LocalWeapon.h"
#include "game/weapons/WeaponData.h"
#include "game/weapons/WeaponDatabase.h"

namespace hf {
namespace {

using Json = nlohmann::json;

// Calls `visit` with the field values of every component of type T in `def` and below;
// a template instance's overrides come after its template's own values.
template <class T>
void ForEachFields(const engine::ObjectDef& def, const std::function<void(const Json&)>& visit) {
  const std::type_index type(typeid(T));
  // This order matters to a reader that assigns, because the override has the last word. A reader
  // that takes the maximum sees both values: damage 50 overridden to 30 still counts as 50 there.
  if (def.instanceOf) {
    ForEachFields<T>(def.instanceOf->root, visit);
    for (const engine::FieldOverride& o : def.overrides) {
      if (o.type && o.type->type == type) visit(o.fields);
    }
  }
  for (const engine::ComponentDef& c : def.components) {
    if (c.type && c.type->type == type) visit(c.fields);
  }
  for (const engine::ObjectDef& child : def.children) ForEachFields<T>(child, visit);
}

float Number(const Json& fields, const char* key, float fallback) {
  auto it = fields.find(key);
  // The type is checked before get, which would throw on a string; a missing key and a value of
  // the wrong type both give the fallback.
  return it != fields.end() && it->is_number() ? it->get<float>() : fallback;
}

WeaponFigures Strongest(const std::vector<WeaponData*>& weapons) {
  const LocalWeapon defaults;
  WeaponFigures most;
  for (const WeaponData* w : weapons) {
    if (!w || !w->localWeapon) continue;
    // The two maxima are independent and may come from different weapons: 80 damage with 25 impact
    // and 30 damage with 40 impact give 80 and 40. Fields that name no impact count with the class
    // default of 20.
    ForEachFields<LocalWeapon>(w->localWeapon->root, [&](const Json& fields) {
      most.damage = std::max(most.damage, Number(fields, "damage", defaults.damage));
      most.impact = std::max(most.impact, Number(fields, "impact", defaults.impact));
    });
  }
  return most;
}

// The data files name a weapon's type as the enumeration's names.
int TypeNamed(const std::string& name, int fallback) {
  // The position in this list is the value returned, so it must keep the order of
  // LocalWeapon::TypeWeapon: "Shotgun" is found at 3.
  static constexpr const char* kNames[] = {"Knife", "Rifle", "Pistol", "Shotgun", "DualPistols", "Grenade",
                                           "ZombieHands"};
  for (int i = 0; i < static_cast<int>(std::size(kNames)); ++i) {
    if (name == kNames[i]) return i;
  }
  return fallback;
}

}  // namespace

std::vector<float> HitFactors(const SkinDatabase* skins) {
  const HitBox defaults;
  std::vector<float> out;
  if (skins) {
    for (const auto* list : {&skins->playerSkins, &skins->zombieSkins}) {
      for (const engine::Template* t : *list) {
        if (!t) continue;
        ForEachFields<HitBox>(t->root, [&](const Json& fields) {
          const float f = Number(fields, "multiplier", defaults.multiplier);
          // Factors of zero or less are left out, and equal ones are kept once, in the order met:
          // 1, 4, 1, 0 gives {1, 4}.
          if (f > 0 && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
        });
      }
    }
  }
  // The result is never empty; LargestHitFactor dereferences max_element and relies on this.
  if (out.empty()) out.push_back(1.0f);
  return out;
}

float LargestHitFactor(const SkinDatabase* skins) {
  const std::vector<float> factors = HitFactors(skins);
  return *std::max_element(factors.begin(), factors.end());
}

WeaponFigures FiguresOf(const WeaponData& weapon) {
  const LocalWeapon defaults;
  WeaponFigures out{defaults.damage, defaults.impact, 1, static_cast<int>(defaults.type_weapon)};
  int fraction = defaults.fraction;
  if (weapon.localWeapon) {
    ForEachFields<LocalWeapon>(weapon.localWeapon->root, [&](const Json& fields) {
      // The fallback is the value found so far, not the class default, so an override that sets
      // just impact keeps the template's damage.
      out.damage = Number(fields, "damage", out.damage);
      out.impact = Number(fields, "impact", out.impact);
      auto f = fields.find("fraction");
      if (f != fields.end() && f->is_number()) fraction = f->get<int>();
      auto t = fields.find("type_weapon");
      if (t != fields.end() && t->is_string()) out.type = TypeNamed(t->get<std::string>(), out.type);
    });
  }
  // Decided after the walk, since type and fraction may come from different field sets. A shotgun
  // with a fraction of 0 still counts as one pellet.
  if (out.type == static_cast<int>(LocalWeapon::TypeWeapon::Shotgun)) out.pellets = std::max(1, fraction);
  return out;
}

bool HitLimits::Allows(float d, float i) const {
  // The sender multiplies in floats as we do; the slack only absorbs a last-bit rounding.
  constexpr float kSlack = 1.0001f;
  // The slack is a factor, so a limit of 100 admits about 100.01, while a limit of 0 admits
  // nothing but 0.
  return std::isfinite(d) && std::isfinite(i) && d >= 0 && i >= 0 && d <= damage * kSlack &&
         i <= impact * kSlack;
}

HitLimits BodyHitLimits(const std::vector<WeaponData*>& weapons, const SkinDatabase* skins) {
  const WeaponFigures most = Strongest(weapons);
  const float factor = LargestHitFactor(skins);
  // The factor scales both figures: 40 damage and 20 impact with a factor of 4 allow 160 and 80.
  return {most.damage * factor, most.impact * factor};
}

float SceneryDamageLimit(const std::vector<WeaponData*>& weapons) {
  return Strongest(weapons).damage;
}

HitLimits MatchHitLimits(PlayerType side) {
  GameManager* match = GameManager::Instance->Get();
  const WeaponDatabase* weapons = match ? match->weaponDatabase : nullptr;
  // Both limits stay 0 here, so Allows passes nothing but a hit of zero damage and zero impact.
  if (!weapons) return {};
  return BodyHitLimits(side == PlayerType::Zombie ? weapons->zombieWeapons : weapons->humanWeapons,
                       match->skinDatabase);
}

float MatchSceneryDamageLimit() {
  GameManager* match = GameManager::Instance->Get();
  const WeaponDatabase* weapons = match ? match->weaponDatabase : nullptr;
  std::vector<WeaponData*> all;
  if (weapons) {
    // The caller names no side, so both arsenals are joined; with neither, the limit is 0.
    all = weapons->humanWeapons;
    all.insert(all.end(), weapons->zombieWeapons.begin(), weapons->zombieWeapons.end());
  }
  return SceneryDamageLimit(all);
}

float MatchSpeedFactorLimit(PlayerType side) {
  GameManager* match = GameManager::Instance->Get();
  const WeaponDatabase* weapons = match ? match->weaponDatabase : nullptr;
  const LocalWeapon defaults;
  // Starting at 1 keeps slowing weapons from lowering the result: factors 0.8 and 1.2 give 1.2,
  // and 0.8 alone gives 1.
  float most = 1;
  if (weapons) {
    for (const WeaponData* w : side == PlayerType::Zombie ? weapons->zombieWeapons : weapons->humanWeapons) {
      if (!w || !w->localWeapon) continue;
      ForEachFields<LocalWeapon>(w->localWeapon->root, [&](const Json& fields) {
        most = std::max(most, Number(fields, "speedModifyFactor", defaults.speedModifyFactor));
      });
    }
  }
  return most;
}

}  // namespace hf
