// The report's pages in a real browser (headless Chromium). The replay: it plays, a
// chosen time puts every dot where the log had the player then (read from the page's own
// state), and the page's picture shows the dots in their sides' colours there. The
// match page: its tables sort by the column clicked.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KnownMatchLog.h"
#include "report/MatchReport.h"
#include "report/ReportJson.h"
#include "support/TempDir.h"

namespace hf::report {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChromium = "/usr/bin/chromium";

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ReportBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kChromium)) GTEST_SKIP() << "chromium is not installed (scripts/setup)";
    std::ofstream(dir_ / "match.jsonl") << known::KnownMatchText();
    ReportResult r = WriteMatchReport({dir_ / "match.jsonl", dir_ / "out", {}, false});
    ASSERT_TRUE(r.ok) << r.error;
  }

  // Runs the browser on `page` of the report ("replay.html#t=3"); its stdout goes to `out`.
  int Browser(const std::string& page, const std::vector<std::string>& extra, const fs::path& out) {
    const fs::path profile = dir_ / ("profile-" + std::to_string(++runs_));
    std::string command = std::string("timeout 120 ") + kChromium +
                          " --headless --disable-gpu --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --hide-scrollbars"
                          " --window-size=1000,1100 --user-data-dir='" +
                          profile.string() + "'";
    if (geteuid() == 0) command += " --no-sandbox";  // the sandbox refuses to run as root
    for (const std::string& e : extra) command += " " + e;
    command +=
        " 'file://" + (dir_ / "out" / page).string() + "' > '" + out.string() + "' 2> /dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A copy of the report's page `name` that runs `script` once the page's own scripts
  // have run, as a person's clicks and keys would; the copy's file name.
  std::string WithScript(const std::string& name, const std::string& script) {
    std::string page = ReadFile(dir_ / "out" / name);
    page.replace(page.rfind("</body>"), 7, "<script>" + script + "</script></body>");
    const std::string copy = "scripted-" + std::to_string(++copies_) + "-" + name;
    std::ofstream(dir_ / "out" / copy) << page;
    return copy;
  }

  // The replay page's own account of what it shows, from its #replay-state element.
  Json State(const std::string& page, int budgetMs) {
    const fs::path dom = dir_ / "dom.html";
    EXPECT_EQ(
        Browser(page, {"--virtual-time-budget=" + std::to_string(budgetMs), "--dump-dom"}, dom), 0);
    const std::string shown = ReadFile(dom);
    std::size_t at = shown.find("id=\"replay-state\"");
    if (at == std::string::npos) return nullptr;
    at = shown.find('>', at) + 1;
    std::string text = shown.substr(at, shown.find("</pre>", at) - at);
    for (const auto& [entity, c] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
      for (std::size_t p; (p = text.find(entity)) != std::string::npos;)
        text.replace(p, entity.size(), c);
    return Json::parse(text, nullptr, false);
  }

  std::map<std::string, Json> Dots(const Json& state) {
    std::map<std::string, Json> out;
    for (const Json& d : state["dots"]) out[d["nick"].get<std::string>()] = d;
    return out;
  }

  testing_support::TempDir dir_{"report-browser"};
  int runs_ = 0, copies_ = 0;
};

TEST_F(ReportBrowserTest, PlaysOnFromWhereItStarts) {
  const Json state = State("replay.html#round=1&t=1&play", 3000);
  ASSERT_TRUE(state.is_object()) << "no state on the page";
  EXPECT_EQ(state["round"], 1);
  EXPECT_GT(state["t"].get<double>(), 2.0) << "the clock should have run on for about 3 s";
  EXPECT_LE(state["t"].get<double>(), 10.0) << "not past the round's end";
}

TEST_F(ReportBrowserTest, AChosenTimePutsTheDotsWhereThePlayersWere) {
  // 3.125 s into the round (13.125 s of the log): Ann halfway between her poses at 13 s
  // (x 6) and 13.25 s (x 6.5); Bob still human at (0, 10); Cid a zombie at (10, 5).
  const Json state = State("replay.html#round=1&t=3.125", 500);
  ASSERT_TRUE(state.is_object()) << "no state on the page";
  EXPECT_EQ(state["playing"], false);
  EXPECT_DOUBLE_EQ(state["t"].get<double>(), 3.125);
  EXPECT_DOUBLE_EQ(state["scrubber"].get<double>(), 3.125) << "the scrubber shows the time";
  std::map<std::string, Json> dots = Dots(state);
  ASSERT_EQ(dots.size(), 3u) << state.dump();
  struct Expected {
    std::string nick;
    double x, z;
    const char* side;
  };
  for (const Expected& e :
       {Expected{known::kAnn, 6.25, 0, "human"}, Expected{known::kBob, 0, 10, "human"},
        Expected{known::kCid, 10, 5, "zombie"}}) {
    SCOPED_TRACE(e.nick);
    EXPECT_NEAR(dots[e.nick]["x"].get<double>(), e.x, 1e-6);
    EXPECT_NEAR(dots[e.nick]["z"].get<double>(), e.z, 1e-6);
    EXPECT_EQ(dots[e.nick]["side"], e.side);
  }
  // Later in the round Bob has turned, and Cid's death at 14 s shows him dead.
  dots = Dots(State("replay.html#round=1&t=4.5", 500));
  EXPECT_EQ(dots[known::kCid]["side"], "dead");
  EXPECT_EQ(Dots(State("replay.html#round=1&t=6.5", 500))[known::kBob]["side"], "zombie");
}

TEST_F(ReportBrowserTest, TheScreenshotShowsTheDotsInTheirSidesColours) {
  const Json state = State("replay.html#round=1&t=3.125", 500);
  ASSERT_TRUE(state.is_object());
  const fs::path png = dir_ / "replay.png";
  ASSERT_EQ(Browser("replay.html#round=1&t=3.125",
                    {"--virtual-time-budget=500", "--screenshot='" + png.string() + "'"},
                    dir_ / "stdout"),
            0);
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.string().c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << "no screenshot";
  const int width = cairo_image_surface_get_width(image),
            height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  auto pixel = [&](double x, double y) {
    const int px = static_cast<int>(std::lround(x)), py = static_cast<int>(std::lround(y));
    if (px < 0 || py < 0 || px >= width || py >= height) return std::vector<int>{-1, -1, -1};
    const auto v = *reinterpret_cast<const uint32_t*>(data + py * stride + px * 4);
    return std::vector<int>{static_cast<int>(v >> 16 & 255), static_cast<int>(v >> 8 & 255),
                            static_cast<int>(v & 255)};
  };
  auto near = [](const std::vector<int>& got, const std::vector<int>& want) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(got[i] - want[i]) > 24) return false;
    return true;
  };
  const Json& canvas = state["canvas"];
  const double scale = canvas["scale"].get<double>();
  for (const auto& [nick, dot] : Dots(state)) {
    SCOPED_TRACE(nick);
    const double x = canvas["left"].get<double>() + dot["px"].get<double>() * scale;
    const double y = canvas["top"].get<double>() + dot["py"].get<double>() * scale;
    const std::vector<int> want = dot["side"] == "zombie" ? std::vector<int>{0xe6, 0x33, 0x1f}
                                                          : std::vector<int>{0x40, 0x8f, 0xff};
    EXPECT_TRUE(near(pixel(x, y), want))
        << ::testing::PrintToString(pixel(x, y)) << " at " << x << ", " << y;
    EXPECT_FALSE(near(pixel(x + 40, y + 40), want)) << "the dot is small, not the whole canvas";
  }
  cairo_surface_destroy(image);
}

// Keys and the scrubber as a person uses them: the page's own handlers take the events.
TEST_F(ReportBrowserTest, KeysAndTheScrubberDriveTheReplay) {
  auto key = [](const char* name, bool shift) {
    return std::string("document.dispatchEvent(new KeyboardEvent('keydown', {key: '") + name +
           "', shiftKey: " + (shift ? "true" : "false") + ", bubbles: true}));";
  };
  // From 0 s: right (5 s on), Shift+right (1 s on), left (5 s back): 1 s. Up twice:
  // speed 1 to 2 to 4; down once: 2.
  Json state = State(WithScript("replay.html", key("ArrowRight", false) + key("ArrowRight", true) +
                                                   key("ArrowLeft", false) + key("ArrowUp", false) +
                                                   key("ArrowUp", false) + key("ArrowDown", false)),
                     300);
  ASSERT_TRUE(state.is_object());
  EXPECT_DOUBLE_EQ(state["t"].get<double>(), 1);
  EXPECT_EQ(state["speed"], 2);
  EXPECT_EQ(state["playing"], false);
  // Space plays; a second space pauses again.
  state = State(WithScript("replay.html", key(" ", false)), 1000);
  EXPECT_EQ(state["playing"], true);
  EXPECT_GT(state["t"].get<double>(), 0.5);
  state = State(WithScript("replay.html", key(" ", false) + key(" ", false)), 300);
  EXPECT_EQ(state["playing"], false);
  // The scrubber dragged to 4.5 s: Cid's death at 14 s of the log shows.
  state = State(WithScript("replay.html",
                           "var s = document.getElementById('scrubber'); s.value = 4.5; "
                           "s.dispatchEvent(new Event('input'));"),
                300);
  EXPECT_DOUBLE_EQ(state["t"].get<double>(), 4.5);
  EXPECT_EQ(Dots(state)[known::kCid]["side"], "dead");
}

TEST_F(ReportBrowserTest, TheTablesSortByTheColumnClicked) {
  // The page as written, with a click on the players' "Damage taken" heading once, and
  // on the weapons' "Pellets" heading twice (the second click turns the order round).
  const std::string clicked = WithScript(
      "index.html",
      "var p = document.querySelectorAll('#players th'), w = document.querySelectorAll('#weapons "
      "th'); p[2].click(); w[2].click(); w[2].click();");
  ASSERT_EQ(Browser(clicked, {"--dump-dom"}, dir_ / "dom.html"), 0);
  const std::string dom = ReadFile(dir_ / "dom.html");
  auto order = [&](const std::string& section) {
    std::vector<std::string> names;
    std::size_t at = dom.find("id=\"" + section + "\"");
    const std::size_t end = dom.find("</table>", at);
    while ((at = dom.find("<tr><td>", at)) < end) {
      at += 8;
      names.push_back(dom.substr(at, dom.find('<', at) - at));
    }
    return names;
  };
  EXPECT_EQ(order("players"), (std::vector<std::string>{known::kCid, known::kBob, known::kAnn}))
      << "most damage taken first: 198, 50, 0";
  EXPECT_EQ(order("weapons"),
            (std::vector<std::string>{"HEGrenade", "HunterHands", "Ak47", "Xml1014"}))
      << "fewest pellets first: 0, 1, 4, 8";
}

}  // namespace
}  // namespace hf::report
