// Times the five kernels per element on arrays allocated once, the whole
// running-score computation on pre-allocated arrays, and reference loops
// that bound what any implementation of the same order of operations can do.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

using CumsumFn = void (*)(double *, int);
using GetNrFn = double (*)(const double *, const int *, int);
using GetPhitFn = void (*)(const double *, const int *, int, double, double *);
using GetPmissFn = void (*)(const int *, int, int, double *);

struct Kernels {
  CumsumFn cumsum;
  GetNrFn getNr;
  GetPhitFn getPhit;
  GetPmissFn getPmiss;
};

Kernels load() {
  const char *path = std::getenv("QUILLMORE_LIB");
  void *lib = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (lib == nullptr) {
    std::fprintf(stderr, "set QUILLMORE_LIB to a built quillmore.so (%s)\n", dlerror());
    std::exit(2);
  }
  return {reinterpret_cast<CumsumFn>(dlsym(lib, "cumsum")),
          reinterpret_cast<GetNrFn>(dlsym(lib, "getNr")),
          reinterpret_cast<GetPhitFn>(dlsym(lib, "getPhit")),
          reinterpret_cast<GetPmissFn>(dlsym(lib, "getPmiss"))};
}

const Kernels k = load();
constexpr int kMembers = 200;

// A ranked list of n statistics and kMembers distinct positions in it.
struct Fixture {
  std::vector<double> stats, hit, miss, score;
  std::vector<int> positions;
  explicit Fixture(int n) : stats(n), hit(n), miss(n), score(n) {
    std::mt19937_64 rng(42);
    std::normal_distribution<double> normal;
    for (double &s : stats) s = normal(rng);
    std::vector<int> all(n);
    for (int i = 0; i < n; ++i) all[i] = i + 1;
    std::shuffle(all.begin(), all.end(), rng);
    positions.assign(all.begin(), all.begin() + kMembers);
  }
};

void perElement(benchmark::State &state, int n, double bytesPerElement) {
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n * bytesPerElement));
}

void BM_cumsum(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> v(n, 1e-9);
  for (auto _ : state) {
    k.cumsum(v.data(), n);
    benchmark::ClobberMemory();
  }
  perElement(state, n, 16);
}

// The floor: a running sum that only adds, one dependent addition per element.
void BM_dependentAddFloor(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> v(n, 1e-9);
  for (auto _ : state) {
    double total = 0.0;
    const double *p = v.data();
    for (int i = 0; i < n; ++i) total = p[i] + total;
    benchmark::DoNotOptimize(total);
  }
  perElement(state, n, 8);
}

void BM_getPmiss(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  Fixture f(n);
  for (auto _ : state) {
    k.getPmiss(f.positions.data(), n, kMembers, f.miss.data());
    benchmark::ClobberMemory();
  }
  perElement(state, n, 8);
}

// The zero fill of the hit vector, as the entry point does it.
void BM_zeroFill(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  Fixture f(n);
  for (auto _ : state) {
    std::memset(f.hit.data(), 0, sizeof(double) * n);
    benchmark::ClobberMemory();
  }
  perElement(state, n, 8);
}

// The final step: score = Phit - Pmiss, rank by rank (two reads, one write).
void BM_subtract(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  Fixture f(n);
  for (auto _ : state) {
    double *__restrict__ out = f.score.data();
    const double *__restrict__ h = f.hit.data();
    const double *__restrict__ m = f.miss.data();
    for (int j = 0; j < n; ++j) out[j] = h[j] - m[j];
    benchmark::ClobberMemory();
  }
  perElement(state, n, 24);
}

void BM_getNr_getPhit(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  Fixture f(n);
  for (auto _ : state) {
    const double nr = k.getNr(f.stats.data(), f.positions.data(), kMembers);
    k.getPhit(f.stats.data(), f.positions.data(), kMembers, nr, f.hit.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}

// Everything getEs does except R's allocation and coercion.
void BM_wholeScorePreallocated(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  Fixture f(n);
  for (auto _ : state) {
    const double nr = k.getNr(f.stats.data(), f.positions.data(), kMembers);
    std::memset(f.hit.data(), 0, sizeof(double) * n);
    k.getPhit(f.stats.data(), f.positions.data(), kMembers, nr, f.hit.data());
    k.cumsum(f.hit.data(), n);
    k.getPmiss(f.positions.data(), n, kMembers, f.miss.data());
    k.cumsum(f.miss.data(), n);
    for (int j = 0; j < n; ++j) f.score[j] = f.hit[j] - f.miss[j];
    benchmark::ClobberMemory();
  }
  perElement(state, n, 0);
}

// Not what getEs does: both running sums and the subtraction in one loop, so
// that the two dependency chains overlap. Same operations in the same order
// per sum, so the same bits; it shows what the two cumsum passes cost.
void BM_fusedRunningSumsReference(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  Fixture f(n);
  for (auto _ : state) {
    double h = 0.0, m = 0.0;
    for (int j = 0; j < n; ++j) {
      h = f.hit[j] + h;
      m = f.miss[j] + m;
      f.score[j] = h - m;
    }
    benchmark::ClobberMemory();
  }
  perElement(state, n, 0);
}

#define SIZES Arg(20000)->Arg(1000000)
BENCHMARK(BM_dependentAddFloor)->SIZES;
BENCHMARK(BM_cumsum)->SIZES;
BENCHMARK(BM_getPmiss)->SIZES;
BENCHMARK(BM_zeroFill)->SIZES;
BENCHMARK(BM_subtract)->SIZES;
BENCHMARK(BM_getNr_getPhit)->SIZES;
BENCHMARK(BM_wholeScorePreallocated)->SIZES->Arg(10000000);
BENCHMARK(BM_fusedRunningSumsReference)->SIZES;

}  // namespace

BENCHMARK_MAIN();
