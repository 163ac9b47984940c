// hordefall-report: the match report of a simulator event log. Exit codes: 0 written
// (warnings, if any, on stderr), 1 the log cannot be read or the folder not written,
// 2 a usage error.
#include <CLI/CLI.hpp>

#include <iostream>

#include "report/MatchReport.h"
#include "report/RoundPictures.h"

int main(int argc, char** argv) {
  CLI::App cli{
      "Hordefall match report: reads an event log of hordefall-sim and writes, for each "
      "round, a picture of the map from above with every player's path, infections and "
      "kills, and a timeline of humans against zombies (PNG and SVG), plus an index.html "
      "with each round's scoreboard",
      "hordefall-report"};
  hf::report::ReportOptions options;
  cli.add_option("LOG", options.log, "The event log (JSON Lines) of a hordefall-sim run")
      ->required();
  cli.add_option("--out", options.outDir, "Folder to write the report into (made if missing)")
      ->required();
  cli.add_option("--assets", options.assetsDir,
                 "The game's assets folder, where the maps are read (default: the build's)");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // The parser's exit() prints the help or the error and returns its own code: 0 for --help,
    // which is passed on, while its many error codes all become 2.
    return cli.exit(e) == 0 ? 0 : 2;
  }
  hf::report::ReportResult result = hf::report::WriteMatchReport(options);
  // Runs before the result is looked at, so the caches are freed on the failing path too.
  hf::report::ReleaseFontCaches();
  // Warnings come before the check of `ok`, so a failed run still shows what was gathered up to
  // then.
  for (const std::string& w : result.warnings)
    std::cerr << "hordefall-report: warning: " << w << "\n";
  if (!result.ok) {
    std::cerr << "hordefall-report: " << result.error << "\n";
    return 1;
  }
  // One round reads "1 round written to", while 0 or 3 take the plural.
  std::cout << "hordefall-report: " << result.match.rounds.size() << " round"
            << (result.match.rounds.size() == 1 ? "" : "s") << " written to "
            << result.index.string() << "\n";
  return 0;
}
