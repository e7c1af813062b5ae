// Calls the five kernels of a built quillmore.so (path in QUILLMORE_LIB),
// resolved by their exported names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using AbsoluteFn = double (*)(double);
using CumsumFn = void (*)(double *, int);
using GetNrFn = double (*)(const double *, const int *, int);
using GetPhitFn = void (*)(const double *, const int *, int, double, double *);
using GetPmissFn = void (*)(const int *, int, int, double *);

// A pointer stays null when its kernel could not be resolved, so each must be checked before it is
// called.
struct Kernels {
  AbsoluteFn absolute = nullptr;
  CumsumFn cumsum = nullptr;
  GetNrFn getNr = nullptr;
  GetPhitFn getPhit = nullptr;
  GetPmissFn getPmiss = nullptr;
};

// The library is loaded once, on the first call, and later calls return the same static table. The
// handle is never closed, because the function pointers are valid only while the library stays
// loaded.
const Kernels &kernels() {
  static Kernels k = [] {
    Kernels found;
    const char *path = std::getenv("QUILLMORE_LIB");
    if (path == nullptr) return found;
    void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    // An unset path or a failed load gives a table of nulls rather than an abort, which the
    // fixture's SetUp turns into a readable test failure.
    if (lib == nullptr) return found;
    found.absolute = reinterpret_cast<AbsoluteFn>(dlsym(lib, "absolute"));
    found.cumsum = reinterpret_cast<CumsumFn>(dlsym(lib, "cumsum"));
    found.getNr = reinterpret_cast<GetNrFn>(dlsym(lib, "getNr"));
    found.getPhit = reinterpret_cast<GetPhitFn>(dlsym(lib, "getPhit"));
    found.getPmiss = reinterpret_cast<GetPmissFn>(dlsym(lib, "getPmiss"));
    return found;
  }();
  return k;
}

// Copying the bytes lets two doubles be compared as integers, which tells -0.0 from 0.0 where ==
// does not.
uint64_t bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Equal bit patterns, so that -0.0 differs from 0.0; any NaN matches any NaN.
::testing::AssertionResult sameBits(const std::vector<double> &actual,
                                    const std::vector<double> &expected) {
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << "length " << actual.size() << " != " << expected.size();
  for (size_t i = 0; i < actual.size(); ++i) {
    const bool bothNan = std::isnan(actual[i]) && std::isnan(expected[i]);
    if (!bothNan && bits(actual[i]) != bits(expected[i]))
      return ::testing::AssertionFailure()
             << "entry " << i << ": " << actual[i] << " != " << expected[i];
  }
  return ::testing::AssertionSuccess();
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const std::vector<double> kStats = {3, 2, -1, 0.5};

// A fatal assertion in SetUp keeps the test body from running, so the bodies can call the kernels
// without checking for null.
class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Kernels &k = kernels();
    ASSERT_TRUE(k.absolute && k.cumsum && k.getNr && k.getPhit && k.getPmiss)
        << "set QUILLMORE_LIB to a built quillmore.so exporting all five kernels";
  }
  const Kernels &k = kernels();
};

TEST_F(KernelTest, AbsoluteFlipsOnlyNegatives) {
  EXPECT_EQ(k.absolute(-2.5), 2.5);
  EXPECT_EQ(k.absolute(2.5), 2.5);
  // The zero keeps its sign, as a plain x < 0 test would leave it; fabs would clear the sign bit
  // and fail here.
  EXPECT_EQ(bits(k.absolute(-0.0)), bits(-0.0));
  EXPECT_EQ(bits(k.absolute(0.0)), bits(0.0));
  EXPECT_TRUE(std::isnan(k.absolute(kNaN)));
  EXPECT_EQ(bits(k.absolute(-kNaN)), bits(-kNaN));  // sign bit of a NaN kept too
  EXPECT_EQ(k.absolute(-kInf), kInf);
}

TEST_F(KernelTest, CumsumRunsLeftToRightInPlace) {
  std::vector<double> v = {1, 2, 3, 4};
  k.cumsum(v.data(), 4);
  EXPECT_TRUE(sameBits(v, {1, 3, 6, 10}));

  // The order is fixed: (1e16 + 1) + 1 loses both ones, 1e16 + 2 would not.
  std::vector<double> order = {1e16, 1, 1};
  // Doubles near 1e16 are 2 apart, so 1e16 + 1 is a tie that rounds to even, back to 1e16, at each
  // step.
  k.cumsum(order.data(), 3);
  EXPECT_TRUE(sameBits(order, {1e16, 1e16, 1e16}));
}

TEST_F(KernelTest, CumsumOfNoneOrOneTouchesNothing) {
  std::vector<double> v = {7, 8};
  k.cumsum(v.data(), 0);
  k.cumsum(v.data(), 1);
  // A negative length counts as empty.
  k.cumsum(v.data(), -3);
  EXPECT_TRUE(sameBits(v, {7, 8}));
  k.cumsum(nullptr, 0);
}

TEST_F(KernelTest, GetNrSumsMagnitudesAtPositions) {
  const std::vector<int> p13 = {1, 3}, p31 = {3, 1}, p11 = {1, 1};
  EXPECT_EQ(k.getNr(kStats.data(), nullptr, 0), 0.0);
  // Positions are 1-based: ranks 1 and 3 hold 3 and -1, so the sum is 3 + |-1| = 4. Their order
  // does not matter here, and a repeated position counts each time, 3 + 3 = 6.
  EXPECT_EQ(k.getNr(kStats.data(), p13.data(), 2), 4.0);
  EXPECT_EQ(k.getNr(kStats.data(), p31.data(), 2), 4.0);
  EXPECT_EQ(k.getNr(kStats.data(), p11.data(), 2), 6.0);
}

TEST_F(KernelTest, GetPhitWritesOnlyAtPositions) {
  const std::vector<int> p13 = {1, 3};
  std::vector<double> out(4, 0.0);
  k.getPhit(kStats.data(), p13.data(), 2, 4.0, out.data());
  EXPECT_TRUE(sameBits(out, {0.75, 0, 0.25, 0}));

  // Entries off the positions keep what they held, so a caller that sums the buffer afterwards
  // must zero it first.
  std::vector<double> dirty = {9, -9, 9, kNaN};
  k.getPhit(kStats.data(), p13.data(), 2, 4.0, dirty.data());
  EXPECT_TRUE(sameBits(dirty, {0.75, -9, 0.25, kNaN}));
}

TEST_F(KernelTest, GetPhitDividesByZeroNr) {
  const std::vector<double> stats = {0, 2, -0.0, 0.5};
  const std::vector<int> p = {1, 2, 3};
  std::vector<double> out(4, 0.0);
  // With a zero divisor, 0 / 0 and |-0.0| / 0 give NaN and 2 / 0 gives infinity; rank 4 is not
  // listed and keeps its 0.
  k.getPhit(stats.data(), p.data(), 3, 0.0, out.data());
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_EQ(out[1], kInf);
  EXPECT_TRUE(std::isnan(out[2]));
  EXPECT_EQ(bits(out[3]), bits(0.0));
}

TEST_F(KernelTest, GetPmissFillsThenZeroesPositions) {
  const std::vector<int> p13 = {1, 3}, all = {1, 2, 3, 4};
  // Starting from NaN exposes any entry left unwritten. The two ranks outside the list each get 1
  // / (4 - 2) = 0.5.
  std::vector<double> out(4, kNaN);
  k.getPmiss(p13.data(), 4, 2, out.data());
  EXPECT_TRUE(sameBits(out, {0, 0.5, 0, 0.5}));

  k.getPmiss(nullptr, 4, 0, out.data());
  EXPECT_TRUE(sameBits(out, {0.25, 0.25, 0.25, 0.25}));

  // q = 1 / 0 is infinite, but every entry is a position and ends at 0.
  k.getPmiss(all.data(), 4, 4, out.data());
  EXPECT_TRUE(sameBits(out, {0, 0, 0, 0}));

  // More positions than ranks: q = 1 / (2 - 3) = -1.
  const std::vector<int> p111 = {1, 1, 1};
  std::vector<double> two(2, 0.0);
  // The divisor uses the list's length, repeats included; rank 1 is zeroed and rank 2 keeps the
  // -1.
  k.getPmiss(p111.data(), 2, 3, two.data());
  EXPECT_TRUE(sameBits(two, {0, -1}));
}

TEST_F(KernelTest, GetPmissOfEmptyListWritesNothing) {
  std::vector<double> sentinel = {5};
  k.getPmiss(nullptr, 0, 0, sentinel.data());
  EXPECT_TRUE(sameBits(sentinel, {5}));
}

TEST_F(KernelTest, KernelsComposeToTheRunningScore) {
  const std::vector<int> p = {1, 3};
  const double nr = k.getNr(kStats.data(), p.data(), 2);
  // The hit buffer must start at zero because getPhit fills positions only, while getPmiss writes
  // all n entries itself.
  std::vector<double> hit(4, 0.0), miss(4);
  k.getPhit(kStats.data(), p.data(), 2, nr, hit.data());
  k.cumsum(hit.data(), 4);
  k.getPmiss(p.data(), 4, 2, miss.data());
  k.cumsum(miss.data(), 4);
  std::vector<double> score(4);
  // Both sums end at 1, so the score returns to 0 at the last rank. All values here are exact
  // binary fractions, which lets the results be compared bit for bit.
  for (int j = 0; j < 4; ++j) score[j] = hit[j] - miss[j];
  EXPECT_TRUE(sameBits(hit, {0.75, 0.75, 1, 1}));
  EXPECT_TRUE(sameBits(miss, {0, 0.5, 0.5, 1}));
  EXPECT_TRUE(sameBits(score, {0.75, 0.25, 0.5, 0}));
}

}  // namespace
