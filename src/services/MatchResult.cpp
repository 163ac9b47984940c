/*
 * Writes a match result as compact JSON text for posting, with one object per player in the
 * `players` array.
 */
#include "services/MatchResult.h"

#include <nlohmann/json.hpp>

namespace hf::services {
std::string MatchResultJson(const PostedMatchResult& result) {
  // Made an array from the start, so a match without players gives [] and not null.
  nlohmann::json players = nlohmann::json::array();
  for (const MatchPlayerResult& p : result.players) {
    players.push_back({{"account", p.account},
                       {"nickname", p.nickname},
                       {"kills", p.kills},
                       {"deaths", p.deaths},
                       {"infections", p.infections},
                       {"humanSeconds", p.humanSeconds},
                       {"zombieSeconds", p.zombieSeconds},
                       {"roundsWon", p.roundsWon}});
  }
  // The player list is moved into the body, so `players` is spent after this.
  nlohmann::json body{{"matchId", result.matchId},
                      {"map", result.map},
                      {"mode", result.mode},
                      {"endedAt", result.endedAt},
                      {"players", std::move(players)}};
  // Nicknames come from players: text that is not UTF-8 is replaced, never a failure.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace hf::services
