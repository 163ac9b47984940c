/*
 * Reads the calls listed in a data file into PersistentCall records, and makes them when an event
 * fires. Reading resolves the target and checks the method's name and argument count against the
 * components it has then; invoking looks the method up again on the components present at that
 * moment. Both sides share ArityFits and the kMessage lookup, so they agree on which methods count
 * and how many arguments fit. A fixed argument takes the place of the event's values, and a lone
 * number that a method refuses is offered once more in the other numeric kind.
 */
#include "engine/ui/PersistentCall.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/App.h"
#include "engine/core/Component.h"
#include "engine/data/TypeRegistry.h"

namespace hf::engine {

namespace {

// Data files and events do not always agree on whole versus fractional numbers (a
// slider's float reaching an int method, "argument": 5 reaching a float one), so a
// number that converts without loss is offered in the other kind as well.
std::optional<Value> OtherNumberKind(const Value& v) {
  if (const float* f = v.get<float>()) {
    // The bound is 2^31, the first float above the int32 range, so the cast cannot overflow. 3.0
    // is offered as 3, while 2.5, NaN and infinity are not offered at all.
    if (std::isfinite(*f) && std::nearbyint(*f) == *f && std::fabs(*f) < 2147483648.0f) {
      return Value(static_cast<std::int32_t>(*f));
    }
    return std::nullopt;
  }
  if (const std::int32_t* i = v.get<std::int32_t>()) return Value(static_cast<float>(*i));
  if (const double* d = v.get<double>()) return Value(static_cast<float>(*d));
  return std::nullopt;
}

bool Call(Component& c, const MethodInfo& m, std::span<const Value> args, std::string& error) {
  // The arguments go in unchanged first, so a method that accepts them as they are never sees a
  // converted number.
  if (m.invoke(c, args, error)) return true;
  if (args.size() == 1) {
    if (std::optional<Value> other = OtherNumberKind(args[0])) {
      // The retry's message is dropped: the caller reports the first one, which is about the value
      // that was really given.
      std::string ignored;
      const Value converted[1] = {*other};
      if (m.invoke(c, converted, ignored)) return true;
    }
  }
  return false;
}

// A fixed argument needs a method taking exactly one. Without it the method takes nothing or
// exactly what the event carries: for an event with two values, arities 0 and 2 fit and 1 does
// not.
bool ArityFits(std::size_t arity, bool hasArgument, std::size_t eventArity) {
  return hasArgument ? arity == 1 : arity == 0 || arity == eventArity;
}

bool ReadArgument(const Json& j, Value& out, const FieldReader& r) {
  switch (j.type()) {
    case Json::value_t::boolean:
      out = Value(j.get<bool>());
      return true;
    case Json::value_t::string:
      out = Value(j.get<std::string>());
      return true;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      std::int32_t v = 0;
      if (!FieldCodec<std::int32_t>::Read(j, v, r)) return false;
      out = Value(v);
      return true;
    }
    case Json::value_t::number_float: {
      float v = j.get<float>();
      // A number such as 1e300 is finite as a JSON double but not as a float, so the test comes
      // after the narrowing.
      if (!std::isfinite(v)) return r.Fail("the number is not finite");
      out = Value(v);
      return true;
    }
    default:
      return r.Fail(std::string("an argument is a boolean, a number or a string, found ") +
                    JsonKindName(j));
  }
}

}  // namespace

int InvokePersistentCall(const PersistentCall& call, std::span<const Value> eventArgs) {
  GameObject* target = call.target.Get();
  if (!target) return 0;
  AppScope scope(target->app());
  int called = 0;
  bool found = false;
  // Methods may add components; walk by index over the current ones.
  std::size_t n = target->components().size();
  // Both bounds are needed: n leaves components added by a called method out of this event, and
  // the live size keeps the index valid if a method makes the list shorter.
  for (std::size_t i = 0; i < n && i < target->components().size(); ++i) {
    Component* c = target->components()[i].get();
    if (c->isDestroyed() || !c->typeInfo()) continue;
    const MethodInfo* m = c->typeInfo()->FindMethod(call.method, kMessage);
    if (!m) continue;
    // Set before the call is tried, so a method that exists but fails gets its own error and not
    // the "no component" one below.
    found = true;
    std::span<const Value> args;
    // If neither branch applies, args stays empty. That suits a method taking nothing, and the
    // arity check turns the others away.
    if (call.argument) {
      args = std::span<const Value>(&*call.argument, 1);
    } else if (m->arity == eventArgs.size()) {
      args = eventArgs;
    }
    std::string error;
    if (!ArityFits(m->arity, call.argument.has_value(), eventArgs.size())) {
      error = "it takes " + std::to_string(m->arity) + " arguments and the event gives " +
              std::to_string(call.argument ? 1 : eventArgs.size());
    } else if (Call(*c, *m, args, error)) {
      ++called;
      continue;
    }
    // A failure is logged for this component and the walk goes on, so one mismatch does not keep
    // the others from being called.
    target->app().log().Error("UI event: call of " + c->typeInfo()->name + "." + call.method +
                              " on '" + target->name() + "' failed: " + error);
  }
  if (!found) {
    target->app().log().Error("UI event: no component of '" + target->name() +
                              "' has a message method '" + call.method + "'");
  }
  return called;
}

// The list is all or nothing: `out` is replaced only when every entry is good, and otherwise keeps
// what it held. The loop still goes on after a bad entry, so one read reports the problems of all
// of them.
bool ReadPersistentCalls(const Json& j, std::vector<PersistentCall>& out, std::size_t eventArity,
                         const FieldReader& r) {
  if (!j.is_array()) {
    return r.Fail(std::string("expected a list of calls, found ") + JsonKindName(j));
  }
  std::vector<PersistentCall> calls;
  bool ok = true;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const Json& e = j[i];
    FieldReader at = r.At(i);
    if (!e.is_object() || !e.contains("target") || !e.contains("method") ||
        !e["method"].is_string()) {
      ok = at.Fail("expected a call {\"target\": {\"ref\": \"id\"}, \"method\": \"Name\"}");
      continue;
    }
    bool entryOk = true;
    for (auto& [key, value] : e.items()) {
      if (key != "target" && key != "method" && key != "argument") {
        entryOk = at.At(key).Fail("unknown key '" + key + "' of a call (target, method, argument)");
      }
    }
    PersistentCall call;
    call.method = e["method"].get<std::string>();
    if (e.contains("argument")) {
      Value v;
      if (ReadArgument(e["argument"], v, at.At("argument"))) {
        call.argument = std::move(v);
      } else {
        entryOk = false;
      }
    }
    GameObject* target = at.At("target").ResolveObject(e["target"]);
    if (!target) {
      // With no object there are no components to check the method on, so this entry ends here.
      ok = false;
      continue;
    }
    call.target = target;
    // Checked now, so a misspelt method shows up when the file is read, not at the click.
    bool named = false;
    // One fitting component is enough to accept the entry. Others with the same method name but
    // another arity do not reject it here; they are logged when the call is made.
    bool fits = false;
    std::size_t arity = 0;
    for (auto& c : target->components()) {
      const MethodInfo* m =
          c->typeInfo() ? c->typeInfo()->FindMethod(call.method, kMessage) : nullptr;
      if (!m) continue;
      named = true;
      // Holds the count of the last match, which is used only in the message when none fits.
      arity = m->arity;
      if (ArityFits(m->arity, call.argument.has_value(), eventArity)) fits = true;
    }
    if (!named) {
      entryOk =
          at.At("method").Fail("object '" + target->name() + "' has no component with a method '" +
                               call.method + "' that data may call");
    } else if (!fits) {
      std::string given = call.argument ? "one (its argument)"
                          : eventArity == 0
                              ? "none"
                              : "none or " + std::to_string(eventArity) + " (the event's)";
      entryOk =
          at.At("method").Fail("method '" + call.method + "' of '" + target->name() + "' takes " +
                               std::to_string(arity) + " argument(s); this call gives it " + given);
    }
    if (entryOk) {
      calls.push_back(std::move(call));
    } else {
      ok = false;
    }
  }
  if (ok) out = std::move(calls);
  return ok;
}

}  // namespace hf::engine
