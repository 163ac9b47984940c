/*
 * Gives the word for a link kind; a value outside the enumeration falls through to "walk".
 */
#include "bots/nav/PathPlanner.h"

namespace hf::bots {

const char* NavLinkKindName(NavLinkKind kind) {
  switch (kind) {
    case NavLinkKind::Walk: return "walk";
    case NavLinkKind::Swim: return "swim";
    case NavLinkKind::Ladder: return "ladder";
    case NavLinkKind::Drop: return "drop";
  }
  return "walk";
}

}  // namespace hf::bots
