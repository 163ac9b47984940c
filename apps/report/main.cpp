// hordefall-report: the match report of a simulator event log. Exit codes: 0 written
// (warnings, if any, on stderr), 1 the log cannot be read or the folder not written,
// 2 a usage error.
#include <CLI/CLI.hpp>

#include <iostream>

#include "report/MatchReport.h"
#include "report/RoundPictures.h"

// Runs the report as one pass: parse the options, have WriteMatchReport do all the work, then
// print its outcome. Warnings and errors go to stderr and the lines naming the written files to
// stdout, so a script can read them apart.
int main(int argc, char** argv) {
  CLI::App cli{
      "Hordefall match report: reads an event log of hordefall-sim and writes an index.html "
      "with the match's summary, per-player and per-weapon tables, heatmaps of each map and, "
      "for each round, a picture of the map from above with every player's path, a timeline "
      "of humans against zombies and the infection tree (PNG and SVG) with its scoreboard; "
      "and replay.html, which plays the rounds in a browser (with replay-data.js beside it)",
      "hordefall-report"};
  hf::report::ReportOptions options;
  cli.add_option("LOG", options.log, "The event log (JSON Lines) of a hordefall-sim run")
      ->required();
  cli.add_option("--out", options.outDir, "Folder to write the report into (made if missing)")
      ->required();
  cli.add_option("--assets", options.assetsDir,
                 "The game's assets folder, where the maps are read (default: the build's)");
  cli.add_flag("--json", options.json,
               "Also write report.json: everything the report shows as one JSON document "
               "(its shape: docs/report-json.md)");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports a request for help through the same exception as a bad option. Its exit()
    // prints the fitting text and gives 0 for help; its various other codes all become 2.
    return cli.exit(e) == 0 ? 0 : 2;
  }
  hf::report::ReportResult result = hf::report::WriteMatchReport(options);
  // Done before the check of result.ok, so that a failed run frees the caches as well; by now all
  // pictures are drawn.
  hf::report::ReleaseFontCaches();
  // Warnings come before the outcome, so they are also shown when the report fails and may help
  // explain why.
  for (const std::string& w : result.warnings)
    std::cerr << "hordefall-report: warning: " << w << "\n";
  if (!result.ok) {
    std::cerr << "hordefall-report: " << result.error << "\n";
    return 1;
  }
  std::cout << "hordefall-report: " << result.match.rounds.size() << " round"
            << (result.match.rounds.size() == 1 ? "" : "s") << " written to "
            << result.index.string() << "\n";
  // The path is empty when no JSON was written, and then the line is left out.
  if (!result.json.empty())
    std::cout << "hordefall-report: JSON written to " << result.json.string() << "\n";
  return 0;
}
