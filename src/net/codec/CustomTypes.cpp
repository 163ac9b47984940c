/*
 * Keeps one mutex-guarded table of custom value types, indexed by code, and answers lookups with
 * copies so that callers hold nothing inside it.
 */
#include "net/codec/CustomTypes.h"

#include <array>
#include <mutex>

namespace hf::net::custom_types {
namespace {

struct Table {
  std::mutex mutex;
  std::array<std::optional<CustomTypeInfo>, 256> byCode;
};

Table& Types() {
  static Table table;
  return table;
}

}  // namespace

bool Register(CustomTypeInfo info) {
  Table& t = Types();
  std::lock_guard lock(t.mutex);
  auto& slot = t.byCode[info.code];
  // The first entry stays, its name and accepts included, even when its type registers again.
  if (slot) return slot->type == info.type;
  slot = std::move(info);
  return true;
}

std::optional<CustomTypeInfo> Find(std::uint8_t code) {
  Table& t = Types();
  std::lock_guard lock(t.mutex);
  return t.byCode[code];
}

std::optional<CustomTypeInfo> Find(std::type_index type) {
  Table& t = Types();
  std::lock_guard lock(t.mutex);
  for (auto& slot : t.byCode) {
    if (slot && slot->type == type) return slot;
  }
  return std::nullopt;
}

bool Accepts(std::uint8_t code, std::span<const std::uint8_t> payload) {
  Table& t = Types();
  std::function<bool(std::span<const std::uint8_t>)> accepts;
  {
    std::lock_guard lock(t.mutex);
    if (!t.byCode[code]) return false;
    // Copied out to run without the lock: the mutex is not recursive, so a check that called Find
    // would deadlock.
    accepts = t.byCode[code]->accepts;
  }
  return !accepts || accepts(payload);
}

}  // namespace hf::net::custom_types
