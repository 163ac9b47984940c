/*
 * Compiles an AnimatorController into the index-based graph that animators share. Compile takes
 * the parameters first, because conditions look them up by hash, then goes layer by layer through
 * the states and after them the transitions, which store state indices. The helpers at the top
 * check that a condition's mode and a parameter's default fit the parameter's type. Whatever fails
 * is described in the graph's problems list and left out, so Compile returns a graph even for a
 * faulty controller.
 */
#include "engine/animation/AnimatorGraph.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Clock.h"

namespace hf::engine {

namespace {

// Whether `mode` can read a parameter of type `type`; else why not.
const char* ModeMismatch(AnimatorConditionMode mode, AnimatorParameterType type, float threshold) {
  bool boolish = type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
  switch (mode) {
    case AnimatorConditionMode::If:
      return boolish ? nullptr : "If and IfNot read Bool and Trigger parameters";
    case AnimatorConditionMode::IfNot:
      // Checked before the general rule so that a trigger gets its own message; by the Bool rule
      // alone it would pass.
      if (type == AnimatorParameterType::Trigger) return "a trigger is only ever tested with If";
      return boolish ? nullptr : "If and IfNot read Bool and Trigger parameters";
    case AnimatorConditionMode::Greater:
    case AnimatorConditionMode::Less:
      return boolish ? "Greater and Less read Int and Float parameters" : nullptr;
    case AnimatorConditionMode::Equals:
    case AnimatorConditionMode::NotEqual:
      if (type != AnimatorParameterType::Int) return "Equals and NotEqual read Int parameters";
      // A threshold of 2.0 passes and 2.5 is refused. NaN is refused as well, since it never
      // equals itself.
      return threshold == std::floor(threshold) ? nullptr
                                                : "an Int is compared with a whole threshold";
  }
  return "unknown mode";
}

// The default written in data, as the parameter's type; false when it does not fit.
bool ApplyDefault(const Value& v, AnimatorGraph::Parameter& p) {
  // No default in the data counts as a fit and leaves the zero or false that Parameter starts
  // with.
  if (v.isNull()) return true;
  switch (p.type) {
    case AnimatorParameterType::Float:
      if (auto* f = v.get<float>()) {
        p.defaultFloat = *f;
      } else if (auto* i = v.get<std::int32_t>()) {
        // A whole number is accepted for a Float, so a default of 1 becomes 1.0f. The reverse does
        // not hold: an Int refuses a float.
        p.defaultFloat = static_cast<float>(*i);
      } else {
        return false;
      }
      return true;
    case AnimatorParameterType::Int:
      if (auto* i = v.get<std::int32_t>()) {
        p.defaultInt = *i;
        return true;
      }
      return false;
    case AnimatorParameterType::Bool:
    case AnimatorParameterType::Trigger:
      if (auto* b = v.get<bool>()) {
        p.defaultBool = *b;
        return true;
      }
      return false;
  }
  return false;
}

}  // namespace

// Compares whole names in data order, so the first of two equal names wins. The result indexes
// layer.states and stays right only while no state is inserted or removed before it.
int AnimatorGraph::FindState(const Layer& layer, std::string_view name) {
  for (std::size_t i = 0; i < layer.states.size(); ++i) {
    if (layer.states[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

std::shared_ptr<const AnimatorGraph> AnimatorGraph::Compile(const AnimatorController& c) {
  auto g = std::make_shared<AnimatorGraph>();
  const std::string prefix = "AnimatorController '" + c.name() + "': ";
  auto problem = [&](const std::string& path, const std::string& what) {
    g->problems.push_back(prefix + path + ": " + what);
  };

  for (std::size_t i = 0; i < c.parameters.size(); ++i) {
    const AnimatorParameter& src = c.parameters[i];
    std::string path = "parameters/" + std::to_string(i);
    if (src.name.empty()) {
      problem(path + "/name", "a parameter needs a name");
      continue;
    }
    Parameter p;
    p.name = src.name;
    p.hash = AnimatorHash(src.name);
    p.type = src.type;
    // Later look-ups go by hash alone, so two parameters with one hash could not be told apart.
    // The first is kept, and comparing the names decides whether the message reports a repeated
    // name or a hash collision.
    if (int other = g->FindParameter(p.hash); other >= 0) {
      problem(path + "/name", g->parameters[other].name == p.name
                                  ? "the parameter name '" + p.name + "' is used twice"
                                  : "the parameter names '" + p.name + "' and '" +
                                        g->parameters[other].name + "' have the same id");
      continue;
    }
    // A bad default is reported but the parameter stays, with its zero or false value, so
    // conditions that name it still resolve.
    if (!ApplyDefault(src.defaultValue.value, p)) {
      problem(path + "/default",
              std::string("the default does not fit ") + ParameterTypeName(p.type) + " parameter");
    }
    // Skipped parameters take no slot, so an index here can be lower than in the data: if the
    // second of three has no name, the third gets index 1. Problem paths keep the data's
    // numbering.
    g->parameters.push_back(std::move(p));
  }

  g->layers.reserve(c.layers.size());
  for (std::size_t li = 0; li < c.layers.size(); ++li) {
    const AnimatorLayer& src = c.layers[li];
    const std::string lpath = "layers/" + std::to_string(li) + "/";
    Layer& layer = g->layers.emplace_back();
    layer.name = src.name;
    // A layer that fails its checks plays nothing; its index stays, so the others keep theirs.
    if (auto found = ValidateLayer(src); !found.empty()) {
      for (auto& p : found) problem(lpath + p.path, p.what);
      continue;
    }
    for (const AnimatorState& s : src.states) {
      State& st = layer.states.emplace_back();
      st.name = s.name;
      st.tag = s.tag;
      st.fullPath = src.name + "." + s.name;
      st.nameHash = AnimatorHash(st.name);
      st.fullPathHash = AnimatorHash(st.fullPath);
      st.tagHash = AnimatorHash(st.tag);
      st.length = s.length;
      // At least one nanosecond, so even a state of length 0 has a positive lengthNs.
      st.lengthNs = std::max<std::int64_t>(1, Clock::SecondsToNs(s.length));
      st.loop = s.loop;
      st.speed = s.speed;
      for (const AnimatorEvent& e : s.events) {
        // An event set past the end is moved to the end: at 1.5 s in a 1 s state it is timed at 1
        // s.
        st.events.push_back(
            {std::min(Clock::SecondsToNs(e.time), st.lengthNs), e.function, e.argument.value});
      }
      // Stable, so events at the same time keep their data order, including those just moved to
      // the end.
      std::stable_sort(st.events.begin(), st.events.end(),
                       [](const Event& a, const Event& b) { return a.timeNs < b.timeNs; });
    }
    layer.defaultState = src.defaultState.empty() ? 0 : FindState(layer, src.defaultState);

    for (std::size_t ti = 0; ti < src.transitions.size(); ++ti) {
      const AnimatorTransition& t = src.transitions[ti];
      const std::string tpath = lpath + "transitions/" + std::to_string(ti);
      Transition out;
      out.to = FindState(layer, t.to);
      out.hasExitTime = t.hasExitTime;
      out.exitTime = t.exitTime;
      out.durationNs = Clock::SecondsToNs(t.duration);
      out.canTransitionToSelf = t.canTransitionToSelf;
      bool usable = true;
      for (std::size_t ci = 0; ci < t.conditions.size(); ++ci) {
        const AnimatorCondition& cond = t.conditions[ci];
        const std::string cpath = tpath + "/conditions/" + std::to_string(ci);
        int p = g->FindParameter(AnimatorHash(cond.parameter));
        // The name is compared too, because an unknown name could share its hash with an existing
        // parameter and would silently test the wrong one.
        if (p < 0 || g->parameters[p].name != cond.parameter) {
          problem(cpath + "/parameter", "no parameter named '" + cond.parameter + "'");
          // The loop goes on after a bad condition, so one compile reports all of the transition's
          // bad conditions.
          usable = false;
          continue;
        }
        if (const char* why = ModeMismatch(cond.mode, g->parameters[p].type, cond.threshold)) {
          problem(cpath + "/mode", std::string(why) + "; '" + cond.parameter + "' is " +
                                       ParameterTypeName(g->parameters[p].type));
          usable = false;
          continue;
        }
        out.conditions.push_back({p, cond.mode, cond.threshold});
        // A trigger tested by two conditions is listed once, so triggers holds no duplicates.
        if (g->parameters[p].type == AnimatorParameterType::Trigger &&
            std::find(out.triggers.begin(), out.triggers.end(), p) == out.triggers.end()) {
          out.triggers.push_back(p);
        }
      }
      if (!usable) continue;  // never taken, rather than taken on fewer conditions
      const bool fromAny = t.from == "Any";
      int from = fromAny ? -1 : FindState(layer, t.from);
      if (out.hasExitTime) {
        // exitTime is a fraction of the source's length: 0.75 of a 2 s state gives 1.5 s. The
        // product is taken in double before it is rounded to nanoseconds.
        out.exitNs =
            Clock::SecondsToNs(static_cast<double>(t.exitTime) * layer.states[from].length);
      }
      // Taken just before the push, so it is the slot the transition is about to fill. Dropped
      // transitions use up no index, and the lists below refer to these slots rather than to
      // positions in the data.
      int index = static_cast<int>(layer.transitions.size());
      layer.transitions.push_back(std::move(out));
      if (fromAny) {
        layer.anyTransitions.push_back(index);
      } else {
        layer.states[from].transitions.push_back(index);
      }
    }
  }
  return g;
}

}  // namespace hf::engine
