/*
 * Turns one event log into a folder with two pictures per round and a page that links them.
 * WriteMatchReport opens the log, makes the folder, parses the log, loads one outline per distinct
 * map, draws each round and writes the page last. The drawing loop and ReportHtml both name
 * pictures through RoundFileStem with the same index and round, so a change to the naming must
 * reach both. Warnings are gathered before the page is composed, because it prints them.
 */
#include "report/MatchReport.h"

#include <fstream>
#include <map>

#include <fmt/format.h>

#include "report/MapOutline.h"
#include "report/RoundPictures.h"

namespace hf::report {
namespace {

namespace fs = std::filesystem;

// A scene name from the log becomes part of a file name: only plain characters stay.
std::string SafeName(const std::string& name) {
  std::string out;
  // Works on bytes, so "Old Town" becomes "Old_Town" and a two-byte UTF-8 letter becomes two
  // underscores.
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    out += plain ? c : '_';
  }
  return out.empty() ? "map" : out.substr(0, 40);
}

// Rows keep the order they come in. `side` goes into the markup unescaped, so it must be a fixed
// label; nicknames come from the log and are escaped.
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

}  // namespace

// One pass over the input, so the ampersand of an inserted entity is not escaped again. Other
// bytes, UTF-8 included, pass through unchanged.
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

// `index` is the round's zero-based place in the log, and its prefix keeps stems distinct even
// when map and round number repeat. Index 0, map "Old Town", number 2 gives
// "round-01-Old_Town-r2".
std::string RoundFileStem(std::size_t index, const Round& round) {
  return fmt::format("round-{:02}-{}-r{}", index + 1, SafeName(round.map), round.number);
}

// Links are bare file names, so the page must lie in the same folder as the pictures. Callers pass
// warnings and the log name as raw text; they are escaped here.
std::string ReportHtml(const MatchLog& match, const std::vector<std::string>& warnings,
                       const std::string& logName) {
  // A plain literal that never goes through fmt, so the braces of the CSS stand single; inside a
  // format string they would have to be doubled.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Match report</title>\n<style>\n"
      "body{font-family:sans-serif;margin:2em;color:#222}"
      "section{margin-bottom:3em}img{max-width:100%;border:1px solid #ccc}"
      "table.score{border-collapse:collapse;display:inline-table;margin-right:2em;"
      "vertical-align:top}table.score td,table.score th{padding:2px 10px;text-align:right}"
      "table.score td:first-child,table.score th:first-child{text-align:left}"
      ".warning{color:#a40}\n</style>\n</head>\n<body>\n";
  out +=
      fmt::format("<h1>Match report</h1>\n<p>From the event log <code>{}</code>: {} round{}.</p>\n",
                  EscapeHtml(logName), match.rounds.size(), match.rounds.size() == 1 ? "" : "s");
  for (const std::string& w : warnings) out += "<p class=\"warning\">" + EscapeHtml(w) + "</p>\n";
  if (match.rounds.empty()) out += "<p>The log holds no round of a match.</p>\n";
  for (std::size_t i = 0; i < match.rounds.size(); ++i) {
    const Round& r = match.rounds[i];
    const std::string stem = RoundFileStem(i, r);
    out += fmt::format("<section id=\"round-{}\">\n<h2>{}, round {}</h2>\n", i + 1,
                       EscapeHtml(r.map), r.number);
    // These times are on the log's own clock. The winner is inserted as it is, since the log
    // reader sets it to one of two fixed words.
    out += fmt::format(
        "<p>From {:.1f} s to {:.1f} s{}.</p>\n", r.start, r.end,
        r.over ? ": the " + r.winner + " win" : " (the log stops before the round was over)");
    // The "-map" and "-timeline" endings must match those WriteMatchReport passes to the drawing
    // functions.
    out += fmt::format(
        "<p><a href=\"{0}-map.svg\"><img src=\"{0}-map.png\" alt=\"the map from above with the "
        "players' paths\"></a></p>\n<p><a href=\"{0}-timeline.svg\"><img src=\"{0}-timeline.png\" "
        "alt=\"humans and zombies over time\"></a></p>\n",
        stem);
    out += "<h3>Scoreboard at the end of the round</h3>\n";
    out += ScoreTable("Humans", r.humans) + ScoreTable("Zombies", r.zombies);
    out += "<h3>Infections and kills</h3>\n";
    if (r.marks.empty())
      out += "<p>none</p>\n";
    else
      out += "<ul>\n";
    for (const Mark& m : r.marks) {
      const std::string what = m.kind == Mark::Kind::Kill ? "killed by" : "infected by";
      // Counted from the round's start, unlike the times above: a mark at 75.5 in a round that
      // began at 60 shows as 15.5 s.
      out += fmt::format("<li>{:.1f} s: {} {} {}</li>\n", m.t - r.start, EscapeHtml(m.victim), what,
                         EscapeHtml(m.by));
    }
    if (!r.marks.empty()) out += "</ul>\n";
    out += "</section>\n";
  }
  return out + "</body>\n</html>\n";
}

// `ok` turns true only at the very end; an early return leaves it false with `error` set, and
// files already written stay. Bad lines and missing maps only add warnings.
ReportResult WriteMatchReport(const ReportOptions& options) {
  ReportResult result;
  std::ifstream in(options.log, std::ios::binary);
  // On some platforms a directory opens as a stream without an error, so it is ruled out
  // separately.
  if (!in || fs::is_directory(options.log)) {
    result.error = "cannot read the event log '" + options.log.string() + "'";
    return result;
  }
  std::error_code ec;
  fs::create_directories(options.outDir, ec);
  if (ec || !fs::is_directory(options.outDir)) {
    result.error = "cannot make the folder '" + options.outDir.string() + "'" +
                   (ec ? ": " + ec.message() : std::string());
    return result;
  }
  result.match = ReadMatchLog(in);
  if (std::string w = BadLinesWarning(result.match); !w.empty()) result.warnings.push_back(w);

  std::map<std::string, MapOutline> maps;
  for (const Round& r : result.match.rounds) {
    // Rounds on the same map share one outline, so the map is loaded, and warned about, once.
    if (maps.count(r.map)) continue;
    std::string why;
    MapOutline outline = LoadMapOutline(options.assetsDir, r.map, why);
    if (!outline.found)
      result.warnings.push_back("the map \"" + r.map + "\" is drawn without colliders: " + why);
    // Stored even when not found, so the at() below has an entry for every round.
    maps.emplace(r.map, std::move(outline));
  }
  for (std::size_t i = 0; i < result.match.rounds.size(); ++i) {
    const Round& r = result.match.rounds[i];
    const fs::path stem = options.outDir / RoundFileStem(i, r);
    if (!DrawRoundMap(r, maps.at(r.map), stem.string() + "-map", result.error) ||
        !DrawRoundTimeline(r, stem.string() + "-timeline", result.error))
      return result;
  }
  result.index = options.outDir / "index.html";
  std::ofstream page(result.index, std::ios::binary | std::ios::trunc);
  page << ReportHtml(result.match, result.warnings, options.log.filename().string());
  // Closing flushes the buffer, so a failed last write shows in the stream's state before it is
  // tested.
  page.close();
  if (!page) {
    result.error = "cannot write '" + result.index.string() + "'";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace hf::report
