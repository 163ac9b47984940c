/*
 * Checks the table of layer names, the bit masks built from it and the codec that reads a mask
 * from JSON. The tests share the same numbering: layer n is bit n, so layers 9 and 10 give 512 +
 * 1024 = 1536, whether written as a number or as names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/data/FieldCodec.h"
#include "physics/LayerMask.h"
#include "physics/Layers.h"

namespace hf::physics {
namespace {

TEST(Layers, NamesAndNumbersMapBothWays) {
  struct Case {
    const char* name;
    int layer;
  };
  for (Case c : {Case{"Default", 0}, Case{"IgnoreRaycast", 2}, Case{"LocalPlayer", 8},
                 Case{"HumanHitBox", 9}, Case{"ZombieHitBox", 10}, Case{"LocalWeapon", 11}}) {
    EXPECT_EQ(NameToLayer(c.name), c.layer) << c.name;
    EXPECT_EQ(LayerToName(c.layer), c.name);
  }
  EXPECT_EQ(NameToLayer("localplayer"), -1);  // names are exact
  EXPECT_EQ(NameToLayer(""), -1);
  // A valid number without a name and numbers outside the range all give an empty name.
  EXPECT_EQ(LayerToName(20), "");
  EXPECT_EQ(LayerToName(32), "");
  EXPECT_EQ(LayerToName(-1), "");
}

TEST(LayerMask, DefaultRayLayersAreEverythingButIgnoreRaycast) {
  for (int layer = 0; layer < kLayerCount; ++layer) {
    EXPECT_EQ(kDefaultRaycastLayers.Contains(layer), layer != layers::kIgnoreRaycast) << layer;
    EXPECT_TRUE(kAllLayers.Contains(layer));
  }
  // The unknown name adds no bit and does not spoil the others.
  EXPECT_EQ(LayerMask::GetMask({"HumanHitBox", "ZombieHitBox", "NoSuchLayer"}).value,
            (1u << 9) | (1u << 10));
  // A layer past the last bit gives an empty mask; shifting a 32-bit value by 40 would be
  // undefined.
  EXPECT_TRUE(LayerMask::Layer(40).empty());
  EXPECT_FALSE(LayerMask::Layer(31).Contains(30));
  EXPECT_TRUE(LayerMask::Layer(31).Contains(31));
}

TEST(LayerMask, DataFilesGiveANumberOrLayerNames) {
  struct Case {
    const char* json;
    bool ok;
    std::uint32_t value;
    const char* error;
  };
  const Case cases[] = {
      {"1536", true, 1536u, ""},
      {"-1", true, 0xFFFFFFFFu, ""},
      {"-5", true, 0xFFFFFFFBu, ""},  // two's complement: everything but IgnoreRaycast
      {"4294967295", true, 0xFFFFFFFFu, ""},
      {"[\"HumanHitBox\", \"ZombieHitBox\"]", true, (1u << 9) | (1u << 10), ""},
      {"[]", true, 0u, ""},
      {"4294967296", false, 7u, "more than 32 bits"},
      {"-2147483649", false, 7u, "more than 32 bits"},
      {"[\"Default\", \"Walls\"]", false, 7u, "/1: unknown layer 'Walls'"},
      {"[\"Default\", 3]", false, 7u, "expected a layer name, found a whole number"},
      {"\"Default\"", false, 7u, "expected a layer mask"},
      {"1.5", false, 7u, "expected a layer mask"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::vector<std::string> errors;
    engine::LoadContext ctx;
    ctx.file = "scene.json";
    ctx.errors = &errors;
    engine::FieldReader reader(ctx, "/mask");
    // Starts at 7, which no accepted case yields, so a refused read that wrote anything would
    // show.
    LayerMask mask(7u);
    bool ok = engine::FieldCodec<LayerMask>::Read(engine::Json::parse(c.json), mask, reader);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(mask.value, c.value);  // a refused value leaves the field as it was
    if (c.ok) {
      EXPECT_TRUE(errors.empty());
    } else {
      // Exactly one message for each refused value, naming the file and the field's path; for a
      // bad list entry its index follows, as in /mask/1.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find("scene.json: /mask"), std::string::npos) << errors[0];
      EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
  }
}

}  // namespace
}  // namespace hf::physics
