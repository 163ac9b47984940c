// Random choice and in-place shuffle over arrays and lists.
#pragma once

#include <random>
#include <utility>
#include <vector>

#include "engine/core/App.h"

namespace hf::CustomArrayExtensions {

struct ArrayExtensions {
  // An element drawn uniformly by the App's random generator; `array` must not be empty.
  template <class T>
  static const T& Random(const std::vector<T>& array) {
    engine::App* app = engine::App::Current();
    int i = app->random().Range(0, static_cast<int>(array.size()));
    return array[static_cast<std::size_t>(i)];
  }
  // Shuffles in place with a generator of its own, seeded from the App's clock (so a
  // simulated run repeats exactly).
  template <class T>
  static void Randomize(std::vector<T>& array) {
    engine::App* app = engine::App::Current();
    std::uint64_t t = app ? static_cast<std::uint64_t>(app->clock().nowNs()) : 0;
    std::mt19937 rng(static_cast<std::uint32_t>(t ^ (t >> 32)));
    Randomize(array, rng);
  }
  // The same with a given generator.
  template <class T, class Rng>
  static void Randomize(std::vector<T>& array, Rng& rng) {
    if (array.size() < 2) return;
    for (std::size_t i = 0; i + 1 < array.size(); ++i) {
      std::uniform_int_distribution<std::size_t> pick(i, array.size() - 1);
      std::swap(array[i], array[pick(rng)]);
    }
  }
};

}  // namespace hf::CustomArrayExtensions
