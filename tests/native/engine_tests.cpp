// The engine's compute code, compiled from its sources: the scores at the
// members against the running score at every rank, built from the exported
// kernels of a built quillmore.so (path in QUILLMORE_LIB), the multilevel
// chain's swap-and-score pass, and the random streams.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "quillmorestats/engine.h"
#include "quillmorestats/multilevel.h"
#include "quillmorestats/multilevel_scorers.h"
#include "quillmorestats/null.h"
#include "quillmorestats/null_batch.h"
#include "quillmorestats/score_at_members.h"
#include "quillmorestats/rng.h"
#include "quillmorestats/simd.h"
#include "quillmorestats/subset_draw.h"

namespace {

using CumsumFn = void (*)(double *, int);
using GetNrFn = double (*)(const double *, const int *, int);
using GetPhitFn = void (*)(const double *, const int *, int, double, double *);
using GetPmissFn = void (*)(const int *, int, int, double *);

struct Exported {
  CumsumFn cumsum = nullptr;
  GetNrFn getNr = nullptr;
  GetPhitFn getPhit = nullptr;
  GetPmissFn getPmiss = nullptr;
};

const Exported &exported() {
  static Exported e = [] {
    Exported found;
    const char *path = std::getenv("QUILLMORE_LIB");
    void *lib = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (lib == nullptr) return found;
    found.cumsum = reinterpret_cast<CumsumFn>(dlsym(lib, "cumsum"));
    found.getNr = reinterpret_cast<GetNrFn>(dlsym(lib, "getNr"));
    found.getPhit = reinterpret_cast<GetPhitFn>(dlsym(lib, "getPhit"));
    found.getPmiss = reinterpret_cast<GetPmissFn>(dlsym(lib, "getPmiss"));
    return found;
  }();
  return e;
}

// The running score at every rank, as getEs computes it, and its first
// maximum and minimum under the same rule as the engine.
SetScore fullCurveScore(const std::vector<double> &stats, const std::vector<int> &ranks) {
  const Exported &k = exported();
  const int n = (int)stats.size(), nh = (int)ranks.size();
  std::vector<double> hit(n, 0.0), miss(n);
  const double nr = k.getNr(stats.data(), ranks.data(), nh);
  k.getPhit(stats.data(), ranks.data(), nh, nr, hit.data());
  k.cumsum(hit.data(), n);
  k.getPmiss(ranks.data(), n, nh, miss.data());
  k.cumsum(miss.data(), n);
  SetScore out{NAN, 0, 1, 0};
  if (std::isnan(hit[n - 1] - miss[n - 1])) return out;
  int iMax = 0, iMin = 0;
  for (int j = 1; j < n; ++j) {
    const double s = hit[j] - miss[j];
    if (s > hit[iMax] - miss[iMax]) iMax = j;
    if (s < hit[iMin] - miss[iMin]) iMin = j;
  }
  out.peak = pickPeak(hit[iMax] - miss[iMax], iMax + 1, hit[iMin] - miss[iMin], iMin + 1);
  out.es = hit[out.peak - 1] - miss[out.peak - 1];
  return out;
}

uint64_t bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

TEST(EngineScores, AgreeWithTheFullRunningScore) {
  ASSERT_TRUE(exported().cumsum && exported().getNr && exported().getPhit && exported().getPmiss)
      << "set QUILLMORE_LIB to a built quillmore.so";
  std::mt19937 gen(42);
  std::normal_distribution<double> normal;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 1 + (int)(gen() % 300);
    std::vector<double> stats(n);
    for (double &s : stats) s = trial % 3 == 0 ? std::round(normal(gen) * 2) : normal(gen);
    std::sort(stats.begin(), stats.end(), [](double a, double b) { return a > b; });
    const int k = 1 + (int)(gen() % n);
    std::set<int> chosen;
    while ((int)chosen.size() < k) chosen.insert(1 + (int)(gen() % n));
    const std::vector<int> ranks(chosen.begin(), chosen.end());
    std::vector<double> table(n - k + 1);
    fillMissTable(n, k, table.data());
    const SetScore got = scoreAtMembers(stats.data(), n, ranks.data(), k, table.data());
    const SetScore want = fullCurveScore(stats, ranks);
    ASSERT_EQ(got.peak, want.peak) << "trial " << trial;
    if (!std::isnan(want.es)) ASSERT_EQ(bits(got.es), bits(want.es)) << "trial " << trial;
  }
}

TEST(EngineRng, StreamsAreReproducibleAndDistinct) {
  Rng a(123, 7), b(123, 7), c(123, 8);
  bool differ = false;
  for (int i = 0; i < 100; ++i) {
    const uint64_t x = a.next();
    ASSERT_EQ(x, b.next());
    differ = differ || x != c.next();
  }
  EXPECT_TRUE(differ);
}

TEST(EngineRng, BelowIsInRangeAndUniform) {
  Rng r(1, 0);
  const uint32_t bound = 7;
  std::vector<int> count(bound, 0);
  const int draws = 70000;
  for (int i = 0; i < draws; ++i) {
    const uint32_t x = r.below(bound);
    ASSERT_LT(x, bound);
    ++count[x];
  }
  // Each count is Binomial(70000, 1/7): sd about 92; 6 sd is never reached.
  for (int c : count) EXPECT_NEAR(c, draws / 7, 550);
  for (int i = 0; i < 1000; ++i) {
    const double u = r.uniform();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
  EXPECT_EQ(r.below(1), 0u);
}

// uniform() is the top 53 bits of the next draw times 2^-53, to the bit.
TEST(EngineRng, UniformIsTopBitsTimesTwoToMinus53) {
  Rng a(3, 1), b(3, 1);
  for (int i = 0; i < 1000; ++i) {
    const double expected = std::ldexp(static_cast<double>(b.next() >> 11), -53);
    ASSERT_EQ(a.uniform(), expected);
  }
}

// drawSubset: the first k of the partial Fisher-Yates shuffle of 1..n with
// the same random numbers, sorted, and perm back to 1..n, for sizes on both
// sides of n / 2 and lists on both sides of a 64-rank word (the draw's
// ranks and the stream after it fix the multilevel stage's results).
TEST(SubsetDraw, FisherYatesDrawIsTheSortedShuffle) {
  for (int n : {63, 64, 65, 200}) {
    for (int k : {1, n / 2, n / 2 + 1, n - 2, n - 1, n}) {
      Rng rng(5, (uint64_t)(n * 1000 + k)), ref(5, (uint64_t)(n * 1000 + k));
      std::vector<int> perm(n), want(n), out(k);
      for (int i = 0; i < n; ++i) perm[i] = i + 1;
      std::vector<uint64_t> seen(((size_t)n >> 6) + 1, 0);
      for (int d = 0; d < 50; ++d) {
        drawSubset(n, k, rng, perm, seen.data(), out.data());
        for (int i = 0; i < n; ++i) want[i] = i + 1;
        for (int i = 0; i < k; ++i) std::swap(want[i], want[i + (int)ref.below((uint32_t)(n - i))]);
        std::sort(want.begin(), want.begin() + k);
        ASSERT_EQ(out, std::vector<int>(want.begin(), want.begin() + k)) << "n " << n << ", k " << k;
        for (int i = 0; i < n; ++i) ASSERT_EQ(perm[i], i + 1);
        for (uint64_t w : seen) ASSERT_EQ(w, 0u);
      }
      EXPECT_EQ(rng.next(), ref.next());
    }
  }
}

// The bit-set draws: k distinct ascending ranks in 1..n, the bit set clear
// again after each draw, and every rank in a share k / n of the draws, for
// lists on both sides of a 64-rank word and both the sparse draw (2k <= n)
// and the draw of the complement.
// A sparse draw is the set of ranks its stream's rejection draws mark, in
// order, whatever the density of the words it is read from, and leaves the
// bit set clear.
TEST(SubsetDraw, SparseDrawIsTheSortedRejectionDraw) {
  for (int n : {64, 65, 200, 1000, 11802}) {
    for (int k : {1, 2, 4, 5, 9, 63, 64, 65, 100, 300, 500}) {
      if (2 * k > n) continue;
      std::vector<uint64_t> seen(((size_t)n >> 6) + 1, 0);
      std::vector<int> out(k);
      Rng rng(5, (uint64_t)(n * 1000 + k)), same(5, (uint64_t)(n * 1000 + k));
      for (int d = 0; d < 200; ++d) {
        drawSparse(n, k, rng, seen.data(), out.data());
        std::set<int> want;
        while ((int)want.size() < k) want.insert(1 + (int)same.below((uint32_t)n));
        ASSERT_TRUE(std::equal(want.begin(), want.end(), out.begin()))
            << "n " << n << ", k " << k << ", draw " << d;
        for (uint64_t w : seen) ASSERT_EQ(w, 0u);
      }
    }
  }
}

TEST(SubsetDraw, BitSetDrawsAreUniformSubsets) {
  for (int n : {63, 64, 65, 127, 128, 200}) {
    for (int k : {1, n / 2, n / 2 + 1, n - 1, n}) {
      Rng rng(11, (uint64_t)(n * 1000 + k));
      std::vector<uint64_t> seen(((size_t)n >> 6) + 1, 0);
      std::vector<int> out(k), count(n + 1, 0);
      const int draws = 4000;
      for (int d = 0; d < draws; ++d) {
        drawByBits(n, k, rng, seen.data(), out.data());
        for (int i = 0; i < k; ++i) {
          ASSERT_GE(out[i], 1);
          ASSERT_LE(out[i], n);
          if (i > 0) ASSERT_LT(out[i - 1], out[i]);
          ++count[out[i]];
        }
        for (uint64_t w : seen) ASSERT_EQ(w, 0u);
      }
      // Each count is Binomial(4000, k / n): 6 sd are never reached.
      const double q = (double)k / n, sd = std::sqrt(draws * q * (1 - q));
      for (int r = 1; r <= n; ++r)
        EXPECT_NEAR(count[r], draws * q, 6 * sd + 1e-9) << "n " << n << ", k " << k << ", rank " << r;
    }
  }
}

// The ranks 1..n in random order.
std::vector<int> shuffledRanks(int n, std::mt19937_64 &g) {
  std::vector<int> r(n);
  for (int i = 0; i < n; ++i) r[i] = i + 1;
  std::shuffle(r.begin(), r.end(), g);
  return r;
}

}  // namespace

// Every insert pass of the permutation null the processor can run against
// the plain one, bit for bit: the arrays after each insertion and the
// extremes, over random samples with random integer and real weights.
// The batch prefix against the insertion prefix on the same exact units,
// bit for bit: after every batch, of random lengths (one rank, a few, many;
// the first from empty), with every instruction set's passes, the extremes
// and the ranks equal those of inserting the ranks one at a time; and its
// score on the real weights within the tolerance of the exact scorer's.
TEST(NullBatch, AnyBatchesGiveTheInsertionPrefixScores) {
  const std::vector<BatchKernels> kernels = batchKernels();
  std::mt19937_64 g(12);
  for (int rep = 0; rep < 120; ++rep) {
    const int n = 40 + (int)(g() % 3000);
    const int size = 1 + (int)(g() % (uint64_t)n);
    std::vector<double> w(n);
    for (auto &x : w)
      x = rep % 3 ? (double)(g() % 4) * 1e-3 + (double)(g() % 1000)
                  : std::exp(std::ldexp((double)(g() >> 11), -50));
    w[g() % n] = 1.0;  // not all 0
    const ExactUnits units = exactUnits(w.data(), n);
    std::vector<int> r = shuffledRanks(n, g);
    PrefixScorer prefix(n, size, units.units.data());
    std::vector<double> hi(size), lo(size);
    for (int k = 0; k < size; ++k) prefix.insert(r[k], true, &hi[k], &lo[k]);
    std::vector<int> want(size), got(size);
    prefix.ranks(want.data());
    for (size_t v = 0; v < kernels.size(); ++v) {
      BatchPrefix batch(n, size, units.units.data(), kernels[v]);
      for (int trial = 0; trial < 2; ++trial) {
        batch.clear();
        int k = 0;
        while (k < size) {
          const uint64_t kind = g() % 3;
          int d = kind == 0 ? 1 : kind == 1 ? 2 + (int)(g() % 20) : 1 + (int)(g() % (uint64_t)n);
          d = std::min(d, size - k);
          double bh, bl, nr;
          batch.add(r.data() + k, d, &bh, &bl, &nr);
          k += d;
          ASSERT_EQ(bh, hi[k - 1]) << "rep " << rep << ", pass " << v << ", k " << k;
          ASSERT_EQ(bl, lo[k - 1]) << "rep " << rep << ", pass " << v << ", k " << k;
        }
        batch.ranks(got.data());
        ASSERT_EQ(got, want) << "rep " << rep << ", pass " << v;
        // On the real weights: the exact scorer's extremes within the null's
        // tolerance.
        double wh, wl;
        batch.scoreOnWeights(w.data(), &wh, &wl);
        std::vector<double> table(n + 1);
        fillMissTable(n, size, table.data());
        const SetExtremes x = extremesAtMembers(w.data(), n, got.data(), size, table.data());
        ASSERT_NEAR(wh, x.hi, nullTolerance(n)) << "rep " << rep << ", pass " << v;
        ASSERT_NEAR(wl, x.lo, nullTolerance(n)) << "rep " << rep << ", pass " << v;
      }
    }
  }
}

// Exact units: integers that sum to less than 2^53, the largest magnitude
// near 2^52 / (its share of the sum); integer weights stay in proportion.
TEST(NullBatch, ExactUnitsSumExactlyAndKeepProportions) {
  const std::vector<double> ints = {3, 0, 1, 7, 2, 2};
  const ExactUnits a = exactUnits(ints.data(), (int)ints.size());
  EXPECT_TRUE(a.usable);
  for (size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(a.units[i], a.units[2] * ints[i]);
  EXPECT_LT(a.total, std::ldexp(1.0, 53));
  EXPECT_GE(a.total, std::ldexp(1.0, 51));
  const std::vector<double> huge(1000, 1e300);
  const ExactUnits b = exactUnits(huge.data(), 1000);
  EXPECT_TRUE(b.usable);
  EXPECT_LT(b.total, std::ldexp(1.0, 53));
  std::vector<double> heavy(1000, 1.0);
  heavy[0] = 1e6;  // coefficient of variation about 31
  EXPECT_FALSE(exactUnits(heavy.data(), 1000).usable);
  const std::vector<double> zeros(10, 0.0);
  EXPECT_FALSE(exactUnits(zeros.data(), 10).usable);
}

TEST(NullInsert, VectorisedPassesAgreeWithThePlainOne) {
  const std::vector<InsertKernels> kernels = insertKernels();
  std::mt19937_64 g(11);
  for (int rep = 0; rep < 300; ++rep) {
    const int n = 40 + (int)(g() % 2000);
    const int size = 1 + (int)(g() % (uint64_t)std::min(n - 1, 300));
    std::vector<double> w(n);
    for (auto &x : w) x = rep % 2 ? (double)(g() % 1000) : std::ldexp((double)(g() >> 11), -50);
    std::vector<int> r = shuffledRanks(n, g);
    const size_t len = 2 * (size_t)size + 2;
    std::vector<std::vector<double>> arrays(kernels.size(), std::vector<double>(len, 0.0));
    std::vector<double> ranks;  // the prefix's ranks, ascending
    for (int k = 0; k < size; ++k) {
      const int p = (int)(std::lower_bound(ranks.begin(), ranks.end(), r[k]) - ranks.begin());
      ranks.insert(ranks.begin() + p, r[k]);
      const double nr = (k > 0 ? arrays[0][k] : 0.0) + w[r[k] - 1];
      const double c = n > k + 1 ? nr / (double)(n - k - 1) : 0.0;
      const bool scored = g() % 3 != 0;
      double hi0 = 0, lo0 = 0;
      for (size_t v = 0; v < kernels.size(); ++v) {
        double *s = arrays[v].data() + 1, *m = arrays[v].data() + size + 2;
        double hi = 0, lo = 0;
        (scored ? kernels[v].scored : kernels[v].plain)(s, m, k, p, w[r[k] - 1],
                                                         (double)(r[k] - 1 - p), c, &hi, &lo);
        if (v == 0) {
          hi0 = hi;
          lo0 = lo;
          for (int i = 0; i <= k; ++i) ASSERT_EQ(m[i], ranks[i] - 1 - i) << "rep " << rep;
          continue;
        }
        ASSERT_EQ(0, std::memcmp(arrays[v].data(), arrays[0].data(), len * sizeof(double)))
            << "rep " << rep << ", pass " << v;
        if (scored) {
          ASSERT_EQ(hi, hi0) << "rep " << rep << ", pass " << v;
          ASSERT_EQ(lo, lo0) << "rep " << rep << ", pass " << v;
        }
      }
    }
  }
  EXPECT_GE(kernels.size(), 1u);
}

// The chain's searches for the index of a non-member count by blocks: the
// same indices as a count over every member, for sizes around the block's.
TEST(MultilevelSearch, BlockCountsAgreeWithAFullCount) {
  std::mt19937 gen(7);
  const int n = 300;
  for (int k : {1, 2, 7, 15, 16, 17, 31, 32, 33, 48, 100, 150}) {
    for (int rep = 0; rep < 20; ++rep) {
      std::vector<int> all(n);
      for (int i = 0; i < n; ++i) all[i] = i + 1;
      std::shuffle(all.begin(), all.end(), gen);
      std::vector<int> r(all.begin(), all.begin() + k);
      std::sort(r.begin(), r.end());
      std::vector<double> m(k);
      for (int i = 0; i < k; ++i) m[i] = (double)(r[i] - 1 - i);
      for (int j = 0; j < n - k; ++j) {
        int below = 0;
        for (int i = 0; i < k; ++i) below += m[i] <= j;
        ASSERT_EQ(multilevel::missesAbove(m.data(), k, j), below) << "k " << k << " j " << j;
      }
      for (int x = 1; x <= n; ++x) {
        if (std::binary_search(r.begin(), r.end(), x)) continue;
        const int below = (int)(std::lower_bound(r.begin(), r.end(), x) - r.begin());
        ASSERT_EQ(multilevel::membersBelow(m.data(), k, x), below) << "k " << k << " x " << x;
      }
    }
  }
}

// Every swap-and-score pass the processor can run (plain, SSE2, AVX2,
// AVX-512) against the swap done by hand: the new subset's S and M bit for
// bit, and its extremes.
TEST(MultilevelSwap, AgreesWithTheSwapDoneByHand) {
  const std::vector<SwapKernel> kernels = swapKernels();
  std::mt19937_64 g(7);
  for (int rep = 0; rep < 5000; ++rep) {
    const int n = 50 + (int)(g() % 3000);
    const int k = 1 + (int)(g() % (uint64_t)std::min(n - 1, 600));
    std::vector<double> w(n);
    for (auto &x : w) x = (double)(g() % (1ULL << 40));  // integer weights
    std::vector<int> r = shuffledRanks(n, g);
    r.resize(k);
    std::sort(r.begin(), r.end());
    // Each array with S[-1] = 0 before it and the 8 doubles of room after
    // it that the passes may read and write.
    const size_t room = 8, len = 2 * ((size_t)k + room) + 1;
    std::vector<double> cur(len, 0.0);
    double *cs = cur.data() + 1, *cm = cur.data() + k + room + 1;
    double sum = 0;
    for (int i = 0; i < k; ++i) {
      sum += w[r[i] - 1];
      cs[i] = sum;
      cm[i] = r[i] - 1 - i;
    }
    const int a = (int)(g() % (uint64_t)k);
    std::set<int> members(r.begin(), r.end());
    int x;
    do x = 1 + (int)(g() % (uint64_t)n); while (members.count(x));
    const int below = (int)(std::lower_bound(r.begin(), r.end(), x) - r.begin());
    const int b = below - (a < below ? 1 : 0);
    const double qa = w[r[a] - 1], qx = w[x - 1];
    const double c = (cs[k - 1] + qx - qa) / (double)(n - k);
    std::vector<int> r2 = r;
    r2.erase(r2.begin() + a);
    r2.insert(std::lower_bound(r2.begin(), r2.end(), x), x);
    std::vector<double> want(len, 0.0);
    double s = 0, hi = -HUGE_VAL, lo = HUGE_VAL;
    for (int i = 0; i < k; ++i) {
      const double before = s, m = r2[i] - 1 - i;
      s += w[r2[i] - 1];
      volatile double t = c * m;  // rounded, as the passes do: never a multiply-add
      hi = std::max(hi, s - t);
      lo = std::min(lo, before - t);
      want[1 + i] = s;
      want[k + room + 1 + i] = m;
    }
    for (size_t v = 0; v < kernels.size(); ++v) {
      std::vector<double> got(len, 0.0);
      double hiGot, loGot;
      kernels[v](cs, cm, got.data() + 1, got.data() + k + room + 1, k, a, b, qa, qx,
                 x - 1 - b, c, &hiGot, &loGot);
      ASSERT_EQ(hiGot, hi) << "rep " << rep << ", pass " << v;
      ASSERT_EQ(loGot, lo) << "rep " << rep << ", pass " << v;
      ASSERT_EQ(0, std::memcmp(got.data(), want.data(), sizeof(double) * ((size_t)k + 1)))
          << "rep " << rep << ", pass " << v;
      ASSERT_EQ(0, std::memcmp(got.data() + k + room + 1, want.data() + k + room + 1,
                               sizeof(double) * (size_t)k))
          << "rep " << rep << ", pass " << v;
    }
  }
  EXPECT_GE(kernels.size(), 1u);
}

// The instruction sets: plain first and the architecture's own set
// (always present where it is part of the architecture); QUILLMORE_SIMD's
// value chooses among them, and one that names none available leaves the
// widest.
TEST(Simd, AvailableSetsAndTheOverride) {
  const std::vector<SimdLevel> &available = simdAvailable();
  ASSERT_GE(available.size(), 1u);
  EXPECT_EQ(available.front(), SimdLevel::plain);
#if defined(__x86_64__)
  ASSERT_GE(available.size(), 2u);
  EXPECT_EQ(available[1], SimdLevel::sse2);
#endif
#if defined(__aarch64__)
  ASSERT_EQ(available.size(), 2u);
  EXPECT_EQ(available[1], SimdLevel::neon);
#endif
  EXPECT_EQ(insertKernels().size(), available.size());
  EXPECT_EQ(batchKernels().size(), available.size());
  EXPECT_EQ(swapKernels().size(), available.size());
  const std::vector<SimdLevel> two = {SimdLevel::plain, SimdLevel::sse2};
  struct Case {
    const char *requested;
    SimdLevel chosen;
  };
  const Case cases[] = {{nullptr, SimdLevel::sse2}, {"", SimdLevel::sse2},
                        {"plain", SimdLevel::plain}, {"sse2", SimdLevel::sse2},
                        {"avx512", SimdLevel::sse2}, {"PLAIN", SimdLevel::sse2},
                        {"neon", SimdLevel::sse2}};
  for (const Case &c : cases)
    EXPECT_EQ(simdChoose(c.requested, two), c.chosen) << (c.requested ? c.requested : "NULL");
  for (SimdLevel level : available) EXPECT_EQ(simdChoose(simdName(level), available), level);
}
