// Reading field values from data files. Every field type has a FieldCodec; the
// loader records each problem with the file, the place in it and what is wrong.
//
//   numbers, bools, strings        as JSON
//   Vector2/3/4                    [x, y(, z(, w))]
//   Quaternion                     [x, y, z] Euler degrees, or [x, y, z, w]
//   Color                          [r, g, b(, a)] or "#RRGGBB(AA)"
//   enumerations                   the number, or a registered name
//   lists                          arrays
//   objects of the same file       {"ref": "id"}   (GameObject, TransformRef, components)
//   data assets                    "Name" or {"asset": "Name"}
//   templates                      "Name" or {"template": "Name"}
//   registered plain structs       {"field": value, ...}
#pragma once

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/data/DataAsset.h"
#include "engine/data/TransformRef.h"
#include "engine/math/MathUtil.h"
#include "engine/math/Types.h"

namespace hf::engine {

class App;
class Resources;
class Template;
class TypeRegistry;
struct TypeInfo;

using Json = nlohmann::json;

// What a field reader can reach while a file is being read.
struct LoadContext {
  // The pointers in this struct are borrowed: nothing here frees them, and each is null until
  // filled in.
  App* app = nullptr;
  Resources* resources = nullptr;
  const TypeRegistry* registry = nullptr;
  std::string file;
  // Finds an object of the file being built by its id; unset where no objects exist.
  std::function<GameObject*(std::string_view id)> resolveObject;
  std::vector<std::string>* errors = nullptr;
};

// Pairs the shared context with a place in the file. At returns a new reader with a longer path,
// so a problem in a nested value names its exact spot: At(2) on "/fields/points" gives
// "/fields/points/2". The context is held by reference and must outlive every reader made from it.
class FieldReader {
 public:
  FieldReader(LoadContext& ctx, std::string path) : ctx_(ctx), path_(std::move(path)) {}
  LoadContext& ctx() const { return ctx_; }
  const std::string& path() const { return path_; }
  FieldReader At(std::string_view key) const { return FieldReader(ctx_, path_ + "/" + std::string(key)); }
  FieldReader At(std::size_t index) const { return FieldReader(ctx_, path_ + "/" + std::to_string(index)); }
  // Records "file: path: what" and returns false.
  bool Fail(const std::string& what) const;

  // The codecs below return false without a message of their own when one of these resolvers gives
  // null, so the resolver has to record the problem itself.
  GameObject* ResolveObject(const Json& j) const;
  DataAsset* ResolveAsset(const Json& j, const std::type_info& type) const;
  const Template* ResolveTemplate(const Json& j) const;
  // The value travels as long long so that one function serves every enumeration; the codec casts
  // it back.
  bool ReadEnum(const Json& j, std::type_index type, long long& out) const;
  // The object is untyped, so type must be exactly the type of what it points to; the compiler
  // cannot check this.
  bool ReadStruct(const Json& j, void* object, std::type_index type) const;

 private:
  LoadContext& ctx_;
  std::string path_;
};

const char* JsonKindName(const Json& j);

// Used when no specialization below matches. A class type is then looked up at run time through
// ReadStruct, while another type stops the build. Enable is the slot where the specializations put
// their conditions.
template <class T, class Enable = void>
struct FieldCodec {
  // Plain structs registered with the type registry.
  static bool Read(const Json& j, T& out, const FieldReader& r) {
    static_assert(std::is_class_v<T>, "no FieldCodec for this field type");
    return r.ReadStruct(j, &out, std::type_index(typeid(T)));
  }
};

template <>
struct FieldCodec<bool> {
  static bool Read(const Json& j, bool& out, const FieldReader& r) {
    // Strict on purpose of type: 0, 1 and "true" are refused.
    if (!j.is_boolean()) return r.Fail(std::string("expected true or false, found ") + JsonKindName(j));
    out = j.get<bool>();
    return true;
  }
};

// Leaves bool out, which counts as an integral type in C++ but is read from JSON true and false
// only.
template <class I>
struct FieldCodec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
  static bool Read(const Json& j, I& out, const FieldReader& r) {
    if (!j.is_number_integer()) return r.Fail(std::string("expected a whole number, found ") + JsonKindName(j));
    // The JSON library stores parsed non-negative integers as unsigned, so values beyond long long
    // are still compared correctly. For an 8-bit unsigned field, 300 exceeds 255 and is refused.
    if (j.is_number_unsigned()) {
      auto v = j.get<unsigned long long>();
      if (v > static_cast<unsigned long long>(std::numeric_limits<I>::max())) {
        return r.Fail("number " + std::to_string(v) + " is out of range");
      }
      out = static_cast<I>(v);
      return true;
    }
    auto v = j.get<long long>();
    // The upper bound is compared as unsigned so that the largest 64-bit value does not turn
    // negative, and only for v > 0, because a negative v would become huge. For an unsigned field
    // the lower bound is 0, which refuses -1.
    if (v < static_cast<long long>(std::numeric_limits<I>::min()) ||
        (v > 0 && static_cast<unsigned long long>(v) > static_cast<unsigned long long>(std::numeric_limits<I>::max()))) {
      return r.Fail("number " + std::to_string(v) + " is out of range");
    }
    out = static_cast<I>(v);
    return true;
  }
};

template <class F>
struct FieldCodec<F, std::enable_if_t<std::is_floating_point_v<F>>> {
  static bool Read(const Json& j, F& out, const FieldReader& r) {
    // Whole numbers pass as well, so 2 is read as 2.0.
    if (!j.is_number()) return r.Fail(std::string("expected a number, found ") + JsonKindName(j));
    out = j.get<F>();
    return true;
  }
};

template <>
struct FieldCodec<std::string> {
  static bool Read(const Json& j, std::string& out, const FieldReader& r) {
    if (!j.is_string()) return r.Fail(std::string("expected a string, found ") + JsonKindName(j));
    out = j.get<std::string>();
    return true;
  }
};

namespace detail {
// Takes between minCount and maxCount numbers. The vector codecs pass equal bounds and no count,
// and hand over the address of x, relying on the components lying next to each other.
bool ReadFloats(const Json& j, float* out, std::size_t minCount, std::size_t maxCount,
                std::size_t* count, const FieldReader& r);
}

template <>
struct FieldCodec<Vector2> {
  static bool Read(const Json& j, Vector2& out, const FieldReader& r) {
    return detail::ReadFloats(j, &out.x, 2, 2, nullptr, r);
  }
};
template <>
struct FieldCodec<Vector3> {
  static bool Read(const Json& j, Vector3& out, const FieldReader& r) {
    return detail::ReadFloats(j, &out.x, 3, 3, nullptr, r);
  }
};
template <>
struct FieldCodec<Vector4> {
  static bool Read(const Json& j, Vector4& out, const FieldReader& r) {
    return detail::ReadFloats(j, &out.x, 4, 4, nullptr, r);
  }
};
template <>
struct FieldCodec<Quaternion> {
  static bool Read(const Json& j, Quaternion& out, const FieldReader& r);
};
template <>
struct FieldCodec<Color> {
  static bool Read(const Json& j, Color& out, const FieldReader& r);
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static bool Read(const Json& j, E& out, const FieldReader& r) {
    long long v = 0;
    // On failure out keeps its previous value, since only the local v was passed.
    if (!r.ReadEnum(j, std::type_index(typeid(E)), v)) return false;
    out = static_cast<E>(v);
    return true;
  }
};

// Replaces the list rather than adding to it. Elements are read into a separate list, so out keeps
// its old content unless all of them succeed, and reading goes on after a bad element so that the
// others are checked too.
template <class T>
struct FieldCodec<std::vector<T>> {
  static bool Read(const Json& j, std::vector<T>& out, const FieldReader& r) {
    if (!j.is_array()) return r.Fail(std::string("expected a list, found ") + JsonKindName(j));
    std::vector<T> result;
    result.reserve(j.size());
    bool ok = true;
    for (std::size_t i = 0; i < j.size(); ++i) {
      T item{};
      if (FieldCodec<T>::Read(j[i], item, r.At(i))) {
        result.push_back(std::move(item));
      } else {
        ok = false;
      }
    }
    if (ok) out = std::move(result);
    return ok;
  }
};

template <>
struct FieldCodec<Ref<GameObject>> {
  static bool Read(const Json& j, Ref<GameObject>& out, const FieldReader& r) {
    // An explicit null clears the reference and succeeds, unlike a reference that cannot be
    // resolved.
    if (j.is_null()) {
      out = nullptr;
      return true;
    }
    GameObject* go = r.ResolveObject(j);
    if (!go) return false;
    out = go;
    return true;
  }
};

template <class C>
struct FieldCodec<Ref<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> {
  static bool Read(const Json& j, Ref<C>& out, const FieldReader& r) {
    if (j.is_null()) {
      out = nullptr;
      return true;
    }
    GameObject* go = r.ResolveObject(j);
    if (!go) return false;
    C* c = nullptr;
    // The index chooses among several matching components, counted from 0: {"ref": "door",
    // "index": 1} takes the second. An index past the end is an error and does not fall back to
    // the first.
    if (j.is_object() && j.contains("index") && j["index"].is_number_unsigned()) {
      auto all = go->GetComponents<C>();
      std::size_t idx = j["index"].get<std::size_t>();
      c = idx < all.size() ? all[idx] : nullptr;
    } else {
      c = go->GetComponent<C>();
    }
    // Reported here because the object itself was found, so ResolveObject had nothing to complain
    // about.
    if (!c) return r.Fail("object '" + go->name() + "' has no component of the type this field needs");
    out = c;
    return true;
  }
};

template <>
struct FieldCodec<TransformRef> {
  static bool Read(const Json& j, TransformRef& out, const FieldReader& r) {
    if (j.is_null()) {
      out = TransformRef();
      return true;
    }
    GameObject* go = r.ResolveObject(j);
    if (!go) return false;
    // Transform is not an Object and has no id or table, so a Ref cannot hold it; the field uses
    // TransformRef instead.
    out = TransformRef(&go->transform());
    return true;
  }
};

// Also matches pointers to const assets, since is_base_of and typeid both ignore the const.
template <class A>
struct FieldCodec<A*, std::enable_if_t<std::is_base_of_v<DataAsset, A>>> {
  static bool Read(const Json& j, A*& out, const FieldReader& r) {
    if (j.is_null()) {
      out = nullptr;
      return true;
    }
    DataAsset* a = r.ResolveAsset(j, typeid(A));
    if (!a) return false;
    // A failed cast leaves out null, whereas an unresolved asset returns earlier and leaves it
    // untouched.
    out = dynamic_cast<A*>(a);
    return out != nullptr || r.Fail("asset '" + a->name() + "' has the wrong type for this field");
  }
};

template <>
struct FieldCodec<const Template*> {
  static bool Read(const Json& j, const Template*& out, const FieldReader& r) {
    if (j.is_null()) {
      out = nullptr;
      return true;
    }
    // Assigned before the test, so a template that cannot be resolved leaves out null.
    out = r.ResolveTemplate(j);
    return out != nullptr;
  }
};

}  // namespace hf::engine
