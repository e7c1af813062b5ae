// The incremental chain's proposal on its own: ns per uniform proposal for
// sets of 20 to 370 of 11,802 ranks, a subset leaning to the top of the
// list, about 80% of proposals accepted on bits of the score (so that the
// accept branch is as unpredictable as in a run). FIX_SWAP=1 fixes the
// removed member and the drawn non-member (every branch on the swap's place
// then predictable), ACCEPT_ALL=1 accepts every proposal: what the
// mispredicted branches cost. Built and run by run.sh.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "multilevel_scorers.h"
#include "rng.h"
#include "score_at_members.h"

using namespace multilevel;

int main(int argc, char **argv) {
  const int n = 11802;
  const long long proposals = argc > 1 ? atoll(argv[1]) : 1000000;
  const bool fixSwap = getenv("FIX_SWAP") != nullptr, acceptAll = getenv("ACCEPT_ALL") != nullptr;
  Rng g(1, 2);
  std::vector<double> mag(n);
  for (int i = 0; i < n; ++i)
    mag[i] = std::fabs(std::log((i + 0.5) / n * 0.999 + 0.0005)) * (1 + 0.1 * g.uniform());
  std::sort(mag.begin(), mag.end(), [](double x, double y) { return x > y; });
  double checksum = 0;
  for (int k : {20, 45, 90, 180, 370}) {
    MultilevelWorkspace work;
    fillWeights(mag.data(), n, k, work);
    work.chainRanks.resize(k);
    std::vector<double> miss(n + 1);
    fillMissTable(n, k, miss.data());
    IncrementalChain chain(mag.data(), n, k, miss.data(), 1.0, nullTolerance(n), work);
    std::vector<int> r;
    std::vector<char> in(n + 1, 0);
    while ((int)r.size() < k) {
      const int x = 1 + (int)(g.uniform() * g.uniform() * n);
      if (!in[x]) {
        in[x] = 1;
        r.push_back(x);
      }
    }
    std::sort(r.begin(), r.end());
    chain.load(r.data());
    Rng rng(3, k);
    long long accepted = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (long long t = 0; t < proposals; ++t) {
      int a = (int)rng.below((uint32_t)k), j = (int)rng.below((uint32_t)(n - k));
      if (fixSwap) {
        a = k / 2;
        j = 20 + (int)(t & 1);
      }
      const double s2 = chain.propose(a, j);
      const double f = s2 * 4096.0 - std::floor(s2 * 4096.0);
      if (acceptAll || f < 0.8) {
        chain.accept();
        ++accepted;
        checksum += s2;
      } else {
        chain.reject();
      }
    }
    const auto t1 = std::chrono::steady_clock::now();
    std::printf("k %4d  %6.1f ns per proposal  accepted %.2f\n", k,
                std::chrono::duration<double, std::nano>(t1 - t0).count() / proposals,
                (double)accepted / proposals);
  }
  std::printf("checksum %.17g\n", checksum);
}
