#include "bots/nav/NavMeshCache.h"

#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "bots/nav/NavMeshBuilder.h"

namespace hf::bots {

namespace {

using Key = std::tuple<std::string, std::uint64_t, std::uint64_t>;

std::uint64_t AgentBits(const NavAgent& a) {
  std::uint64_t h = 1469598103934665603ull;
  const float values[] = {a.radius, a.height, a.climb, a.maxSlope, a.maxDrop};
  unsigned char bytes[sizeof values];
  std::memcpy(bytes, values, sizeof values);
  for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Process-wide on purpose: the meshes are immutable, and every App of the process
// plays the same few maps.
struct Store {
  std::mutex mutex;
  std::map<Key, std::shared_future<std::shared_ptr<const NavMeshData>>> meshes;
};

Store& TheStore() {
  static Store store;
  return store;
}

}  // namespace

std::shared_ptr<const NavMeshData> NavMeshCache::Get(const NavSource& source,
                                                     const NavAgent& agent) {
  using Shared = std::shared_ptr<const NavMeshData>;
  Key key{source.mapName, source.Hash(), AgentBits(agent)};
  Store& store = TheStore();
  std::promise<Shared> promise;
  std::shared_future<Shared> future;
  bool builder = false;
  {
    std::lock_guard lock(store.mutex);
    auto it = store.meshes.find(key);
    if (it == store.meshes.end()) {
      it = store.meshes.emplace(key, promise.get_future().share()).first;
      builder = true;
    }
    future = it->second;
  }
  // The build runs outside the lock, so other maps build at the same time.
  if (builder) {
    try {
      promise.set_value(BuildNavMesh(source, agent));
    } catch (...) {
      promise.set_exception(std::current_exception());
    }
  }
  return future.get();
}

}  // namespace hf::bots
