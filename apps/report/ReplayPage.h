// The round replay in the browser: replay.html, a page with its script and styles in
// it, and replay-data.js beside it with every round's poses, shots and marks (a script,
// not a JSON file, so the page reads it from disk without a server). Nothing is fetched
// from the network.
//
// The page takes "#round=N&t=SECONDS&speed=X&play" in its address and keeps what it
// shows in `window.hfReplay.state` and, as JSON, in the hidden element #replay-state
// (round, time, whether it plays, speed, frames drawn and every dot's place), so tests
// and tools can read where it is.
#pragma once

#include <string>

namespace hf::report {

// The page's text; it loads "replay-data.js" from its own folder.
const std::string& ReplayPageHtml();

}  // namespace hf::report
