// The per-type registry: for each component, data asset and plain struct type of the
// game, its name, how to make one, its fields by name, and its methods that may be
// called by name (remote calls, animation events, UI events) and routines by name.
// Built once before the Apps start and only read afterwards.
//
//   registry.AddComponent<PlayerHealth>("PlayerHealth")
//       .Field("hp", &PlayerHealth::hp)
//       .RemoteCall("TakeDamage", &PlayerHealth::TakeDamage);
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/data/DataAsset.h"
#include "engine/data/FieldCodec.h"
#include "engine/data/Value.h"
#include "engine/data/ValueCodec.h"
#include "engine/routines/Routine.h"

namespace hf::engine {

enum MethodFlags : unsigned {
  kRemoteCall = 1u << 0,      // may be invoked by a peer through the room network
  kAnimationEvent = 1u << 1,  // may be named by an animation event
  kMessage = 1u << 2,         // may be named by data (button clicks, value-changed events)
};

struct FieldInfo {
  std::string name;
  // `object` points at the declaring type.
  std::function<bool(void* object, const Json& value, const FieldReader& reader)> read;
};

inline constexpr std::size_t kAnyArity = static_cast<std::size_t>(-1);

struct MethodInfo {
  std::string name;
  std::size_t arity = 0;
  unsigned flags = 0;
  // Converts the arguments and calls; on a mismatch returns false with `error` set.
  std::function<bool(Component& self, std::span<const Value> args, std::string& error)> invoke;
};

struct RoutineInfo {
  std::string name;
  std::function<Routine(Component& self)> start;
};

struct TypeInfo {
  enum class Kind { Component, Asset, Struct };

  std::string name;
  Kind kind = Kind::Struct;
  std::type_index type = std::type_index(typeid(void));
  const TypeInfo* base = nullptr;
  std::function<std::unique_ptr<Component>()> makeComponent;
  std::function<std::unique_ptr<DataAsset>()> makeAsset;
  std::function<void*(Component*)> fromComponent;  // null when the component is not one
  std::function<void*(DataAsset*)> fromAsset;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  std::vector<RoutineInfo> routines;
  // The authoring check of a component built from data, run once all of its object's
  // fields are read: it may complete the object (mark a collider as a trigger) and
  // returns what is missing, or an empty string. A non-empty answer refuses the file.
  std::function<std::string(Component&)> validate;

  // Searches this type, then its bases; `declaring` receives the type that has it.
  const FieldInfo* FindField(std::string_view name, const TypeInfo** declaring = nullptr) const;
  const MethodInfo* FindMethod(std::string_view name, unsigned flags) const;
  const RoutineInfo* FindRoutine(std::string_view name) const;
  bool IsA(const TypeInfo& other) const;
};

namespace detail {
template <class P>
bool ConvertArg(const Value& v, P& out, std::size_t index, std::string& error) {
  if (ValueCodec<P>::From(v, out)) return true;
  error = "argument " + std::to_string(index + 1) + " has the wrong type (" +
          KindName(v.kind()) + ")";
  return false;
}

template <class T, class R, class... A>
std::function<bool(Component&, std::span<const Value>, std::string&)> MakeInvoker(R (T::*m)(A...)) {
  return [m](Component& self, std::span<const Value> args, std::string& error) -> bool {
    T* target = dynamic_cast<T*>(&self);
    if (!target) {
      error = "component has the wrong type";
      return false;
    }
    if (args.size() != sizeof...(A)) {
      error = "expected " + std::to_string(sizeof...(A)) + " arguments, got " +
              std::to_string(args.size());
      return false;
    }
    std::tuple<std::decay_t<A>...> values;
    bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (ConvertArg(args[I], std::get<I>(values), I, error) && ...);
    }(std::index_sequence_for<A...>{});
    if (!ok) return false;
    std::apply([&](auto&... v) { (target->*m)(v...); }, values);
    return true;
  };
}
}  // namespace detail

class TypeRegistry;

template <class T>
class TypeBuilder {
 public:
  TypeBuilder(TypeRegistry& registry, TypeInfo& info) : registry_(registry), info_(info) {}

  // Fields and methods of the base type apply to this one too.
  template <class B>
  TypeBuilder& Base();

  template <class M>
  TypeBuilder& Field(std::string name, M T::*member) {
    info_.fields.push_back(
        {std::move(name), [member](void* object, const Json& j, const FieldReader& r) {
           return FieldCodec<M>::Read(j, static_cast<T*>(object)->*member, r);
         }});
    return *this;
  }
  // A field whose value goes through a setter (for properties with side effects).
  template <class M>
  TypeBuilder& Property(std::string name, void (T::*setter)(M)) {
    using V = std::decay_t<M>;
    info_.fields.push_back(
        {std::move(name), [setter](void* object, const Json& j, const FieldReader& r) {
           V v{};
           if (!FieldCodec<V>::Read(j, v, r)) return false;
           (static_cast<T*>(object)->*setter)(v);
           return true;
         }});
    return *this;
  }

  template <class R, class... A>
  TypeBuilder& Method(std::string name, R (T::*m)(A...), unsigned flags) {
    info_.methods.push_back({std::move(name), sizeof...(A), flags, detail::MakeInvoker(m)});
    return *this;
  }
  template <class R, class... A>
  TypeBuilder& RemoteCall(std::string name, R (T::*m)(A...)) {
    return Method(std::move(name), m, kRemoteCall);
  }
  // A remote call that takes however many arguments arrive, as one list (a sender may
  // pass a variable number of records).
  TypeBuilder& RemoteCallWithArgs(std::string name, void (T::*m)(const ValueArray&)) {
    info_.methods.push_back(
        {std::move(name), kAnyArity, kRemoteCall,
         [m](Component& self, std::span<const Value> args, std::string& error) {
           T* target = dynamic_cast<T*>(&self);
           if (!target) {
             error = "component has the wrong type";
             return false;
           }
           (target->*m)(ValueArray(args.begin(), args.end()));
           return true;
         }});
    return *this;
  }
  template <class R, class... A>
  TypeBuilder& AnimationEvent(std::string name, R (T::*m)(A...)) {
    return Method(std::move(name), m, kAnimationEvent);
  }
  template <class R, class... A>
  TypeBuilder& Message(std::string name, R (T::*m)(A...)) {
    return Method(std::move(name), m, kMessage);
  }
  TypeBuilder& RoutineMethod(std::string name, Routine (T::*m)()) {
    info_.routines.push_back({std::move(name), [m](Component& self) {
                                T* t = dynamic_cast<T*>(&self);
                                return t ? (t->*m)() : Routine();
                              }});
    return *this;
  }

  TypeBuilder& Validate(std::string (T::*check)()) {
    info_.validate = [check](Component& self) {
      T* t = dynamic_cast<T*>(&self);
      return t ? (t->*check)() : std::string();
    };
    return *this;
  }

  const TypeInfo& info() const { return info_; }

 private:
  TypeRegistry& registry_;
  TypeInfo& info_;
};

class TypeRegistry {
 public:
  TypeRegistry() = default;
  TypeRegistry(const TypeRegistry&) = delete;
  TypeRegistry& operator=(const TypeRegistry&) = delete;

  template <class T>
  TypeBuilder<T> AddComponent(std::string name) {
    static_assert(std::is_base_of_v<Component, T>);
    TypeInfo& info = Add(std::move(name), TypeInfo::Kind::Component, typeid(T));
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
      info.makeComponent = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
    }
    info.fromComponent = [](Component* c) -> void* { return dynamic_cast<T*>(c); };
    return TypeBuilder<T>(*this, info);
  }

  template <class T>
  TypeBuilder<T> AddAsset(std::string name) {
    static_assert(std::is_base_of_v<DataAsset, T>);
    TypeInfo& info = Add(std::move(name), TypeInfo::Kind::Asset, typeid(T));
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
      info.makeAsset = [] { return std::unique_ptr<DataAsset>(std::make_unique<T>()); };
    }
    info.fromAsset = [](DataAsset* a) -> void* { return dynamic_cast<T*>(a); };
    return TypeBuilder<T>(*this, info);
  }

  template <class T>
  TypeBuilder<T> AddStruct(std::string name) {
    TypeInfo& info = Add(std::move(name), TypeInfo::Kind::Struct, typeid(T));
    return TypeBuilder<T>(*this, info);
  }

  // Names for an enumeration's values in data files.
  template <class E>
  void AddEnum(std::vector<std::pair<std::string, E>> names) {
    auto& table = enums_[std::type_index(typeid(E))];
    for (auto& [n, v] : names) table.emplace_back(n, static_cast<long long>(v));
  }

  const TypeInfo* Find(std::string_view name) const;
  const TypeInfo* Find(std::type_index type) const;
  template <class T>
  const TypeInfo* Find() const {
    return Find(std::type_index(typeid(T)));
  }
  // A new component of the named type, with its type info set; null for unknown types.
  std::unique_ptr<Component> CreateComponent(std::string_view name) const;
  std::unique_ptr<DataAsset> CreateAsset(std::string_view name) const;
  // Looks a registered enumeration value up by name.
  bool EnumValue(std::type_index type, std::string_view name, long long& out) const;
  // Applies the JSON object's fields to an object of `type`; problems go to the reader.
  bool ReadFields(const TypeInfo& type, void* object, const Json& fields, const FieldReader& r,
                  Component* asComponent = nullptr, DataAsset* asAsset = nullptr) const;

  static void SetTypeInfo(Component& c, const TypeInfo* info) { c.typeInfo_ = info; }

 private:
  template <class T>
  friend class TypeBuilder;
  TypeInfo& Add(std::string name, TypeInfo::Kind kind, std::type_index type);

  std::deque<TypeInfo> types_;
  std::unordered_map<std::string, TypeInfo*> byName_;
  std::unordered_map<std::type_index, TypeInfo*> byType_;
  std::unordered_map<std::type_index, std::vector<std::pair<std::string, long long>>> enums_;
};

template <class T>
template <class B>
TypeBuilder<T>& TypeBuilder<T>::Base() {
  static_assert(std::is_base_of_v<B, T>);
  info_.base = registry_.Find(std::type_index(typeid(B)));
  return *this;
}

// Calls every method of that name (with `flags`) on the components of `object`, in
// component order. Returns how many were called; mismatches are logged.
int SendMessage(GameObject& object, std::string_view method, std::span<const Value> args,
                unsigned flags);

}  // namespace hf::engine
