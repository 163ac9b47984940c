// A virtual X server (Xvfb) on a free display number for the client's checks, for as long
// as the object lives; problem() says why there is none.
#pragma once

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace hf::client_testing {

// After construction exactly one of display_ and problem_ is non-empty, so callers test problem()
// before they use display(). The server process belongs to this object, and clients of the display
// must be finished before it goes.
class VirtualDisplay {
  using Child = testing_support::ChildProcess;

 public:
  VirtualDisplay() {
    // There is no break, so when both paths exist the later one is used.
    for (const char* candidate : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"}) {
      if (std::filesystem::exists(candidate)) binary_ = candidate;
    }
    if (binary_.empty()) {
      problem_ = "Xvfb is not installed (scripts/setup installs it)";
      return;
    }
    // With -displayfd 1 the server picks a free display number itself and writes it to its
    // standard output once it is ready; a line "99" becomes ":99".
    server_ = std::make_unique<Child>(binary_,
                                      std::vector<std::string>{"-displayfd", "1", "-screen", "0",
                                                               "1280x720x24", "-nolisten", "tcp"},
                                      true);
    if (!server_->started()) {
      problem_ = "Xvfb does not start: " + server_->error();
      return;
    }
    auto line = server_->ReadLine(Child::Clock::now() + std::chrono::seconds(15));
    if (!line || line->empty()) {
      problem_ = "Xvfb started but offered no display within 15 s";
      return;
    }
    display_ = ":" + *line;
  }
  ~VirtualDisplay() {
    // server_ is null when no binary was found.
    if (server_) server_->Signal(SIGTERM);
    if (server_) server_->WaitExit(Child::Clock::now() + std::chrono::seconds(5));
  }
  const std::string& display() const { return display_; }
  const std::string& problem() const { return problem_; }

 private:
  std::string binary_, display_, problem_;
  std::unique_ptr<Child> server_;
};

}  // namespace hf::client_testing
