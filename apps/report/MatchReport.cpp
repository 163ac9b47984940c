/*
 * Turns one event log into a folder of report files: pictures for each round and map, a replay
 * page with its data, an optional JSON document and an HTML index that links to them.
 * WriteMatchReport runs the steps in order and stops at the first one that fails, while ReportHtml
 * only builds text from results it is handed and touches no file. Both take picture names from
 * RoundFileStem and HeatmapFileStem, so the links in the page and the files on disk agree only as
 * long as those two are shared.
 */
#include "report/MatchReport.h"

#include <algorithm>
#include <fstream>
#include <map>

#include <fmt/format.h>

#include "report/InfectionTree.h"
#include "report/MapOutline.h"
#include "report/ReplayPage.h"
#include "report/ReportJson.h"
#include "report/RoundPictures.h"

namespace hf::report {
namespace {

namespace fs = std::filesystem;

// A scene name from the log becomes part of a file name: only plain characters stay.
std::string SafeName(const std::string& name) {
  // Explicit ranges keep the result independent of the locale. A character of several UTF-8 bytes
  // becomes one underscore per byte, so "a b/c" gives "a_b_c" and a two-byte letter gives "__".
  std::string out;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    out += plain ? c : '_';
  }
  // An empty name still needs something to stand in the file name. Every byte is plain ASCII by
  // now, so the cut at 40 cannot split a character.
  return out.empty() ? "map" : out.substr(0, 40);
}

// `side` goes into the markup as it is, so pass a literal; the nicks are escaped here. Rows keep
// the board order they come in, and the table lacks the sortable class, so the click script leaves
// it alone.
std::string ScoreTable(const char* side, const std::vector<ScoreLine>& rows) {
  std::string out = fmt::format(
      "<table class=\"score\"><thead><tr><th>{}</th><th>Kills</th><th>Deaths</th></tr></thead>"
      "<tbody>",
      side);
  if (rows.empty()) out += "<tr><td colspan=\"3\">none</td></tr>";
  for (const ScoreLine& r : rows) {
    out += fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td></tr>", EscapeHtml(r.nick), r.kills,
                       r.deaths);
  }
  return out + "</tbody></table>\n";
}

// From a minute up the form is minutes and padded seconds: 125.5 gives 2 minutes and 5.5 left
// over, shown as "2:05.5". Below that, 42.34 is shown as "42.3 s".
std::string Seconds(double s) {
  return s >= 60 ? fmt::format("{}:{:04.1f}", static_cast<int>(s / 60),
                               s - 60 * static_cast<int>(s / 60))
                 : fmt::format("{:.1f} s", s);
}

// A share of nothing is shown as "-", which also avoids dividing by zero; 1 of 4 gives "25 %".
std::string Percent(int part, int whole) {
  return whole > 0 ? fmt::format("{:.0f} %", 100.0 * part / whole) : "-";
}

// A cell of a sortable table: what it shows, and the number it sorts by.
std::string Cell(const std::string& shown, double sortBy) {
  // The number travels in data-v because the shown text sorts wrongly as text: "100 %" would come
  // before "25 %", and "2:05.5" before "42.3 s". `shown` is not escaped here.
  return fmt::format("<td data-v=\"{}\">{}</td>", sortBy, shown);
}
std::string Cell(int n) {
  return Cell(std::to_string(n), n);
}
// Has no data-v, so the sort script falls back to comparing the cell's text.
std::string NameCell(const std::string& name) {
  return "<td>" + EscapeHtml(name) + "</td>";
}

// The script sorts by a heading's position, so the headings must match the cells of each row in
// number and order.
std::string Head(const std::vector<const char*>& columns) {
  std::string out = "<thead><tr>";
  for (const char* c : columns) out += std::string("<th>") + c + "</th>";
  return out + "</tr></thead>";
}

// Yields three cells, head, torso and legs, each as a share of the part total rather than of the
// pellets. With no hits they show "-" and sort as 0.
std::string PartCells(const BodyParts& p) {
  const int all = p.Total();
  auto share = [&](int n) { return Cell(Percent(n, all), all ? static_cast<double>(n) / all : 0); };
  return share(p.head) + share(p.torso) + share(p.legs);
}

// Fifteen headings stand over fifteen cells, three of which come from PartCells; add or move a
// column in both places.
std::string PlayerTable(const MatchStats& stats) {
  std::string out = "<table class=\"stats sortable\">" +
                    Head({"Player", "Damage dealt", "Damage taken", "Shots", "Pellets", "Hits",
                          "Accuracy", "Head", "Torso", "Legs", "Kills", "Infections given",
                          "Deaths", "Time as human", "Time as zombie"}) +
                    "<tbody>\n";
  for (const PlayerStats& p : stats.players) {
    out += "<tr>" + NameCell(p.nick) + Cell(fmt::format("{:.0f}", p.damageDealt), p.damageDealt) +
           Cell(fmt::format("{:.0f}", p.damageTaken), p.damageTaken) + Cell(p.shots) +
           Cell(p.pellets) + Cell(p.hits) + Cell(Percent(p.hits, p.pellets), p.Accuracy()) +
           PartCells(p.parts) + Cell(p.kills) + Cell(p.infections) + Cell(p.deaths) +
           Cell(Seconds(p.humanSeconds), p.humanSeconds) +
           Cell(Seconds(p.zombieSeconds), p.zombieSeconds) + "</tr>\n";
  }
  return out + "</tbody></table>\n";
}

std::string WeaponTable(const MatchStats& stats) {
  std::string out = "<table class=\"stats sortable\">" +
                    Head({"Weapon", "Shots", "Pellets", "Hits", "Accuracy", "Head", "Torso", "Legs",
                          "Damage", "Kills"}) +
                    "<tbody>\n";
  for (const WeaponStats& w : stats.weapons) {
    // Pellets can be 0 while shots are not, as with grenade throws; such a weapon shows "-" and
    // sorts as 0.
    const double accuracy = w.pellets > 0 ? static_cast<double>(w.hits) / w.pellets : 0;
    out += "<tr>" + NameCell(w.weapon) + Cell(w.shots) + Cell(w.pellets) + Cell(w.hits) +
           Cell(Percent(w.hits, w.pellets), accuracy) + PartCells(w.parts) +
           Cell(fmt::format("{:.0f}", w.damage), w.damage) + Cell(w.kills) + "</tr>\n";
  }
  return out + "</tbody></table>\n";
}

std::string Summary(const MatchLog& match, const MatchStats& stats) {
  std::vector<std::string> maps;
  // A linear search instead of a set keeps the maps in the order they were first played.
  for (const Round& r : match.rounds)
    if (std::find(maps.begin(), maps.end(), r.map) == maps.end()) maps.push_back(r.map);
  std::string mapList;
  // The names are escaped while joining, so the finished list goes into the page without a second
  // pass, which would show the entities as text.
  for (const std::string& m : maps) mapList += (mapList.empty() ? "" : ", ") + EscapeHtml(m);
  std::string out = "<section id=\"summary\">\n<h2>Summary</h2>\n<dl class=\"summary\">\n";
  out += fmt::format("<dt>Map</dt><dd>{}</dd>\n", mapList.empty() ? "none" : mapList);
  out += fmt::format("<dt>Mode</dt><dd>{}</dd>\n",
                     match.mode.empty() ? "not in the log" : EscapeHtml(match.mode));
  out += fmt::format(
      "<dt>Totals</dt><dd>{} shots ({} pellets), {} hits ({} of the pellets), {} infections, "
      "{} kills</dd>\n",
      stats.shots, stats.pellets, stats.hits, Percent(stats.hits, stats.pellets), stats.infections,
      stats.kills);
  // Finds the player's row by nick to add the count that earned the title; `count` picks which
  // number. An empty nick means that nobody qualified, and a nick without a row is shown bare.
  auto best = [&](const std::string& nick, const char* what, auto count) {
    // The lambda's return type is deduced, so every branch must give a std::string; a bare literal
    // here would not compile.
    if (nick.empty()) return std::string("nobody");
    for (const PlayerStats& p : stats.players)
      if (p.nick == nick) return fmt::format("{} ({} {})", EscapeHtml(nick), count(p), what);
    return EscapeHtml(nick);
  };
  out += fmt::format("<dt>Best human</dt><dd>{}</dd>\n",
                     best(stats.bestHuman, "kills", [](const PlayerStats& p) { return p.kills; }));
  out += fmt::format(
      "<dt>Best zombie</dt><dd>{}</dd>\n",
      best(stats.bestZombie, "infections", [](const PlayerStats& p) { return p.infections; }));
  out +=
      "</dl>\n<table class=\"stats\">" + Head({"Round", "Map", "Winner", "Length"}) + "<tbody>\n";
  // The link uses the position in the log, not r.number, which starts again at 1 on each map and
  // would give two rounds the same anchor. The third round may thus link to round-3 while showing
  // 1.
  for (std::size_t i = 0; i < match.rounds.size(); ++i) {
    const Round& r = match.rounds[i];
    out += fmt::format(
        "<tr><td><a href=\"#round-{}\">{}</a></td><td>{}</td><td>{}</td><td>{}</td></tr>\n", i + 1,
        r.number, EscapeHtml(r.map), r.over ? EscapeHtml(r.winner) : "not over (the log stops)",
        Seconds(r.end - r.start));
  }
  // This map has no finished round, so its row has no number or link; the colspan fills the winner
  // and length columns.
  if (match.nextMap)
    out += fmt::format(
        "<tr><td></td><td>{}</td><td colspan=\"2\">next map started ({:.1f} s into the "
        "log)</td></tr>\n",
        EscapeHtml(match.nextMap->map), match.nextMap->t);
  out += "</tbody></table>\n";
  if (!match.rounds.empty())
    out += "<p><a href=\"replay.html\">Watch the rounds in the replay</a></p>\n";
  return out + "</section>\n";
}

// Shows the PNG and links to the SVG of the same stem. The paths are relative, so the pictures
// must lie beside the page. `stem` is not escaped, which holds for stems built through SafeName.
std::string Picture(const std::string& stem, const std::string& alt) {
  return fmt::format("<p><a href=\"{0}.svg\"><img src=\"{0}.png\" alt=\"{1}\"></a></p>\n", stem,
                     EscapeHtml(alt));
}

// Click a column's heading to sort by it; again to turn the order round.
const char* const kSortScript = R"(<script>
document.querySelectorAll('table.sortable').forEach(function (table) {
  table.querySelectorAll('th').forEach(function (th, column) {
    th.addEventListener('click', function () {
      var body = table.tBodies[0], rows = Array.prototype.slice.call(body.rows);
      var down = th.getAttribute('aria-sort') !== 'descending';
      table.querySelectorAll('th').forEach(function (h) { h.removeAttribute('aria-sort'); });
      th.setAttribute('aria-sort', down ? 'descending' : 'ascending');
      rows.sort(function (a, b) {
        var x = a.cells[column], y = b.cells[column];
        var vx = x.dataset.v !== undefined ? Number(x.dataset.v) : x.textContent;
        var vy = y.dataset.v !== undefined ? Number(y.dataset.v) : y.textContent;
        var order = vx < vy ? -1 : vx > vy ? 1 : 0;
        return down ? -order : order;
      });
      rows.forEach(function (r) { body.appendChild(r); });
    });
  });
});
</script>
)";

}  // namespace

// Covers both kinds of quote, so the result fits inside an attribute as well as between tags.
// Other bytes, including those of UTF-8 characters, pass unchanged. Apply it once per text: a
// second pass would escape the ampersands the first one wrote.
std::string EscapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The position makes the stem unique even when a map is played twice, and its two digits keep a
// listing in play order: index 2, map "Dust", round 1 gives "round-03-Dust-r1".
std::string RoundFileStem(std::size_t index, const Round& round) {
  return fmt::format("round-{:02}-{}-r{}", index + 1, SafeName(round.map), round.number);
}

// Holds no round number, since a heatmap gathers a whole map: there is one stem for each map and
// kind.
std::string HeatmapFileStem(const std::string& map, HeatKind kind) {
  return fmt::format("heat-{}-{}", SafeName(map), HeatKindName(kind));
}

// Expects the pictures to be drawn under the shared stems, as it links to them without checking.
// Pass the warnings and log name as plain text; they are escaped here.
std::string ReportHtml(const MatchLog& match, const MatchStats& stats,
                       const std::vector<MapHeat>& heat, const std::vector<std::string>& warnings,
                       const std::string& logName) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Match report</title>\n<style>\n"
      "body{font-family:sans-serif;margin:2em;color:#222}"
      "section{margin-bottom:3em}img{max-width:100%;border:1px solid #ccc}"
      "table.score{border-collapse:collapse;display:inline-table;margin-right:2em;"
      "vertical-align:top}table.score td,table.score th{padding:2px 10px;text-align:right}"
      "table.score td:first-child,table.score th:first-child{text-align:left}"
      "table.stats{border-collapse:collapse;margin:.5em 0}"
      "table.stats td,table.stats th{padding:3px 10px;text-align:right;border-bottom:1px solid "
      "#ddd;"
      "white-space:nowrap}"
      "table.stats td:first-child,table.stats th:first-child{text-align:left}"
      "table.sortable th{cursor:pointer;user-select:none}"
      "table.sortable th[aria-sort=descending]::after{content:' \\25BE'}"
      "table.sortable th[aria-sort=ascending]::after{content:' \\25B4'}"
      "dl.summary{display:grid;grid-template-columns:max-content auto;gap:.3em 1.5em}"
      "dl.summary dt{font-weight:bold}dl.summary dd{margin:0}"
      ".heat img{max-width:32%;margin-right:1%}"
      ".warning{color:#a40}\n</style>\n</head>\n<body>\n";
  out +=
      fmt::format("<h1>Match report</h1>\n<p>From the event log <code>{}</code>: {} round{}.</p>\n",
                  EscapeHtml(logName), match.rounds.size(), match.rounds.size() == 1 ? "" : "s");
  for (const std::string& w : warnings) out += "<p class=\"warning\">" + EscapeHtml(w) + "</p>\n";
  if (match.rounds.empty()) out += "<p>The log holds no round of a match.</p>\n";
  out += Summary(match, stats);
  // Without players both tables would be bare headings, so the two sections are left out together.
  if (!stats.players.empty()) {
    out +=
        "<section id=\"players\">\n<h2>Players</h2>\n"
        "<p>Over every round. Accuracy is hits per pellet (a shotgun's shot casts several); "
        "head, torso and legs are shares of the hits. Click a heading to sort.</p>\n" +
        PlayerTable(stats) + "</section>\n";
    out +=
        "<section id=\"weapons\">\n<h2>Weapons</h2>\n"
        "<p>Kills count for the weapon of the killer's last hit on the victim.</p>\n" +
        WeaponTable(stats) + "</section>\n";
  }
  // The section is opened and closed under the same test, around the loop; change both or the tags
  // no longer pair.
  if (!heat.empty()) out += "<section id=\"heatmaps\">\n<h2>Heatmaps</h2>\n";
  for (const MapHeat& h : heat) {
    out += "<h3>" + EscapeHtml(h.map) + "</h3>\n<p class=\"heat\">";
    for (HeatKind kind : kHeatKinds) {
      const std::string stem = HeatmapFileStem(h.map, kind);
      out += fmt::format("<a href=\"{0}.svg\"><img src=\"{0}.png\" alt=\"{1} on {2}\"></a>", stem,
                         HeatKindTitle(kind), EscapeHtml(h.map));
    }
    out += "</p>\n";
  }
  if (!heat.empty()) out += "</section>\n";
  for (std::size_t i = 0; i < match.rounds.size(); ++i) {
    const Round& r = match.rounds[i];
    const std::string stem = RoundFileStem(i, r);
    // This id is the target of the summary table's links, so both must count from the round's
    // position plus one.
    out += fmt::format("<section id=\"round-{}\">\n<h2>{}, round {}</h2>\n", i + 1,
                       EscapeHtml(r.map), r.number);
    out += fmt::format(
        "<p>From {:.1f} s to {:.1f} s{}. <a href=\"replay.html#round={}\">Replay</a></p>\n",
        r.start, r.end,
        r.over ? ": the " + r.winner + " win" : " (the log stops before the round was over)",
        i + 1);
    out += Picture(stem + "-map", "the map from above with the players' paths");
    out += Picture(stem + "-timeline", "humans and zombies over time");
    out += Picture(stem + "-infections", "who infected whom");
    out += "<h3>Scoreboard at the end of the round</h3>\n";
    out += ScoreTable("Humans", r.humans) + ScoreTable("Zombies", r.zombies);
    out += "<h3>Infections and kills</h3>\n";
    if (r.marks.empty())
      out += "<p>none</p>\n";
    else
      out += "<ul>\n";
    // Times in the list count from the round's start, unlike the log times in the paragraph above:
    // a kill at 142.5 in a round that began at 130.0 is listed at 12.5 s.
    for (const Mark& m : r.marks) {
      // byGame is tested first because `by` then holds the word "Infection", which would read as a
      // player's name. The pieces are escaped here, so `how` goes into the list as it is.
      const std::string how = m.byGame
                                  ? std::string("chosen by the game as a first zombie")
                                  : (m.kind == Mark::Kind::Kill ? "killed by " : "infected by ") +
                                        EscapeHtml(m.by) +
                                        (m.weapon.empty() ? "" : " (" + EscapeHtml(m.weapon) + ")");
      out += fmt::format("<li>{:.1f} s: {} {}</li>\n", m.t - r.start, EscapeHtml(m.victim), how);
    }
    if (!r.marks.empty()) out += "</ul>\n";
    out += "</section>\n";
  }
  if (match.nextMap)
    out += fmt::format(
        "<section id=\"next-map\">\n<h2>{}: next map started</h2>\n<p>At {:.1f} s "
        "the room moved on to the next map, and the log stops there.</p>\n</section>\n",
        EscapeHtml(match.nextMap->map), match.nextMap->t);
  // The script looks for its tables as soon as it runs, so it has to come after them in the page.
  return out + kSortScript + "</body>\n</html>\n";
}

// Errors come back in the result, not as partial success: ok turns true only after the last write,
// and `error` tells which step failed. Files written before a failure stay in the folder, and the
// json and index paths are set before their writes, so check ok before using them.
ReportResult WriteMatchReport(const ReportOptions& options) {
  ReportResult result;
  std::ifstream in(options.log, std::ios::binary);
  // On some platforms a directory opens as a stream without an error and fails only on reading,
  // hence the separate test.
  if (!in || fs::is_directory(options.log)) {
    result.error = "cannot read the event log '" + options.log.string() + "'";
    return result;
  }
  std::error_code ec;
  // The return value is false when the folder already exists, so it cannot signal failure; the
  // error code and the directory test below do that.
  fs::create_directories(options.outDir, ec);
  if (ec || !fs::is_directory(options.outDir)) {
    result.error = "cannot make the folder '" + options.outDir.string() + "'" +
                   (ec ? ": " + ec.message() : std::string());
    return result;
  }
  result.match = ReadMatchLog(in);
  // Warnings must be gathered before the JSON and the index are built, since both print the list.
  if (std::string w = BadLinesWarning(result.match); !w.empty()) result.warnings.push_back(w);

  // `played` points into this map's nodes, which stay put while more are inserted; a vector of
  // outlines would move them and leave the pointers dangling.
  std::map<std::string, MapOutline> maps;
  std::vector<const MapOutline*> played;
  for (const Round& r : result.match.rounds) {
    // Loads and warns once per map however many rounds it had, and leaves `played` in the order of
    // first play.
    if (maps.count(r.map)) continue;
    std::string why;
    MapOutline outline = LoadMapOutline(options.assetsDir, r.map, why);
    // A map without an outline is no failure: the empty outline is stored all the same, because
    // the drawing below looks up every played map with at(), which throws on a missing key.
    if (!outline.found)
      result.warnings.push_back("the map \"" + r.map + "\" is drawn without colliders: " + why);
    played.push_back(&maps.emplace(r.map, std::move(outline)).first->second);
  }
  for (std::size_t i = 0; i < result.match.rounds.size(); ++i) {
    const Round& r = result.match.rounds[i];
    const fs::path stem = options.outDir / RoundFileStem(i, r);
    // The calls short-circuit, so the first failing picture ends the run with its own message in
    // result.error. The suffixes must match those ReportHtml gives to Picture.
    if (!DrawRoundMap(r, maps.at(r.map), stem.string() + "-map", result.error) ||
        !DrawRoundTimeline(r, stem.string() + "-timeline", result.error) ||
        !DrawInfectionTree(r, BuildInfectionTree(r), stem.string() + "-infections", result.error))
      return result;
  }
  // Counted once and handed to both the JSON and the page, so their numbers agree.
  const MatchStats stats = CountMatchStats(result.match);
  const std::vector<MapHeat> heat = CollectHeat(result.match);
  // at() relies on the heat naming only maps that a round was played on, as those are the ones
  // loaded above.
  for (const MapHeat& h : heat)
    for (HeatKind kind : kHeatKinds)
      if (!DrawHeatmap(maps.at(h.map), h, kind, options.outDir / HeatmapFileStem(h.map, kind),
                       result.error))
        return result;

  // Binary mode keeps the line ends the same on every platform.
  auto write = [&](const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Text may sit in the stream's buffer until now, so a full disk may show only at the close;
    // testing before it would miss that. A file that failed to open is caught by the same test.
    out.close();
    if (!out) result.error = "cannot write '" + file.string() + "'";
    return static_cast<bool>(out);
  };
  // Just the file name goes into the report, not the folder the log was in.
  const std::string logName = options.log.filename().string();
  // The data is a script that sets a global rather than bare JSON, because browsers commonly
  // refuse to fetch JSON for a page opened straight from disk.
  if (!write(options.outDir / "replay.html", ReplayPageHtml()) ||
      !write(options.outDir / "replay-data.js",
             "window.hfReplayData = " + ReplayData(result.match, played).dump() + ";\n"))
    return result;
  if (options.json) {
    result.json = options.outDir / "report.json";
    if (!write(result.json,
               ReportDocument(result.match, stats, heat, result.warnings, logName).dump() + "\n"))
      return result;
  }
  // The index comes last, so it is written only once the files it links to are in place.
  result.index = options.outDir / "index.html";
  if (!write(result.index, ReportHtml(result.match, stats, heat, result.warnings, logName)))
    return result;
  result.ok = true;
  return result;
}

}  // namespace hf::report
