// How far the remote copies of a run are from their owners at the moment they show them:
// now and then, every phone's copy of every other phone's player against that player on
// its own phone (all phones have run the same frame), the body's distance in centimetres.
#pragma once

#include <vector>

#include "net/sim/SimHarness.h"

namespace hf::sim {

class CopyErrors {
 public:
  // Samples every `every`-th call (a frame each): enough for a percentile, little memory.
  explicit CopyErrors(int every = 25) : every_(every) {}
  void Sample(net::SimHarness& harness);
  bool empty() const { return centimetres_.empty(); }
  // The q-quantile (0.5 the median) of the distances sampled; 0 with none.
  double Quantile(double q);

 private:
  int every_;
  int frame_ = 0;
  std::vector<float> centimetres_;
};

}  // namespace hf::sim
