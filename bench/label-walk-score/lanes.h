/*
 * Scores many member sets against one vector of statistics, W sets of equal size at a time, one
 * set per vector lane. The LaneScorer constructor orders the sets by size and builds lookup tables
 * per set; score then takes each stretch of equal sizes in batches to scoreGroupT, or to
 * scoreApproxT when APPROX is set. Both fill scratch rows, follow the two extremes of the running
 * score and let pickPeak choose between them. The scratch rows belong to the scorer and are
 * overwritten by each batch, so two score calls must not share a scorer at the same time.
 * Environment variables choose the paths.
 */
#include "simd_vector.h"
#include <numeric>
// Counts run steps past the second in the bucket lookup, or members rescored in approx.h. That
// header uses this and skipVec, so both must be declared before it is included.
static long g_extra = 0;
static int variant = getenv("VARIANT") ? atoi(getenv("VARIANT")) : 3;
static int bucketOn = getenv("NOBUCKET") == nullptr;
// Counts below 8 have their own key; above, each power of two is cut into 8 equal parts. For m =
// 100, b = 6 and 100 >> 3 = 12, whose low three bits are 4, so the key is 8 + 24 + 4 = 36, shared
// by 96 to 103.
QM_INLINE int missKey(int m) {
  if (m < 8) return m;
  const int b = 31 - __builtin_clz((unsigned)m);
  return 8 + (b - 3) * 8 + ((m >> (b - 3)) & 7);
}
static int skipVec = getenv("SKIPVEC") ? atoi(getenv("SKIPVEC")) : 0;
struct LaneCursor { int c, nextFrom; };
template <int W>
QM_INLINE void scoreGroupT(const double *stats, int n, const int *const *rk, int k, const MissRun *runs, int nRuns, double *A, double *M, double *out, const unsigned char *bucket, const int *from) {
  typedef typename Vec<W>::type V;
  double init[W], last[W];
  LaneCursor cur[W];
  bool one[W];
  for (int j = 0; j < W; ++j) {
    cur[j].c = 0; cur[j].nextFrom = nRuns > 1 ? runs[1].from : INT_MAX;
    one[j] = rk[j][0] == 1;
  }
  auto at = [&](LaneCursor &q, int m) {
    while (m >= q.nextFrom) { ++q.c; q.nextFrom = q.c + 1 < nRuns ? runs[q.c + 1].from : INT_MAX; }
    return runs[q.c].value + (double)(m - runs[q.c].from) * runs[q.c].step;
  };
  // A lane without rank 1 has at least one miss before its first member, so asking for 1 here
  // cannot move the cursor too far. The 0.0 of the other lanes is a placeholder, replaced by
  // firstVal below.
  for (int j = 0; j < W; ++j) init[j] = one[j] ? 0.0 : 0.0 - at(cur[j], n - k >= 1 ? 1 : 0);
  if (bucketOn) {
  for (int j = 0; j < W; ++j) {
    const int *__restrict rj = rk[j];
    for (int i = 0; i < k; ++i) {
      const int r = rj[i];
      A[i * W + j] = magnitude(stats[r - 1]);
      const int mm = r - 1 - i;
      // The table gives the run of the smallest count in the bucket, so the right run is this one
      // or a later one. Two steps without a branch come first, and the loop handles what remains.
      // A lower variant is exact only if no bucket holds more run starts than it has steps.
      int c = bucket[missKey(mm)];
      if (variant >= 1) c += mm >= from[c + 1];
      if (variant >= 2) c += mm >= from[c + 1];
      if (variant >= 3) while (mm >= from[c + 1]) { ++c; ++g_extra; }
      M[i * W + j] = runs[c].value + (double)(mm - runs[c].from) * runs[c].step;
    }}
  } else
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < W; ++j) {
      const int r = rk[j][i];
      A[i * W + j] = magnitude(stats[r - 1]);
      M[i * W + j] = at(cur[j], r - 1 - i);
    }
  for (int j = 0; j < W; ++j) last[j] = at(cur[j], n - k);
  if (skipVec) { for (int j = 0; j < W; ++j) out[j] = A[j] + M[(k-1)*W+j]; return; }
  V nr, a, m;
  broadcast(nr, 0.0);
  for (int i = 0; i < k; ++i) { loadTo(a, A + i * W); nr = nr + a; }
  V zero; broadcast(zero, 0.0);
  V hi, lo, hit, idxMax, idxMin, iv, minus1, initV;
  broadcast(minus1, -1.0);
  // An index of -1 means the extreme is still the starting value, which is read as position 1 at
  // the end.
  idxMax = minus1; idxMin = minus1;
  loadTo(initV, init);
  loadTo(a, A); loadTo(m, M);
  const V q0 = a / nr;
  typedef decltype(q0 < q0) Mask;
  Mask oneMask;
  for (int j = 0; j < W; ++j) oneMask[j] = one[j] ? -1 : 0;
  {
    const V h = q0 + zero;
    hit = oneMask ? q0 : h;
    const V firstVal = q0 - m;
    hi = oneMask ? firstVal : initV;
    lo = hi;
    const V down = zero - m;
    const Mask lower = ~oneMask & (down < lo);
    lo = lower ? down : lo;
    idxMin = lower ? zero : idxMin;
    const V up = h - m;
    const Mask higher = ~oneMask & (up > hi);
    hi = higher ? up : hi;
    idxMax = higher ? zero : idxMax;
  }
  // The member index is carried as a double so that the same lane masks can select it along with
  // the scores.
  broadcast(iv, 1.0);
  V onev; broadcast(onev, 1.0);
  for (int i = 1; i < k; ++i) {
    loadTo(a, A + i * W); loadTo(m, M + i * W);
    const V q = a / nr;
    const V before = hit;
    hit = q + hit;
    const V down = before - m;
    const Mask lower = down < lo;
    lo = lower ? down : lo;
    idxMin = lower ? iv : idxMin;
    const V up = hit - m;
    const Mask higher = up > hi;
    hi = higher ? up : hi;
    idxMax = higher ? iv : idxMax;
    iv = iv + onev;
  }
  for (int j = 0; j < W; ++j) {
    const double lastScore = hit[j] - last[j];
    if (std::isnan(lastScore)) { out[j] = NAN; continue; }
    const int iMax = idxMax[j] < 0 ? 1 : rk[j][(int)idxMax[j]];
    // The low lies just before its member: a member at rank 57 gives position 56.
    int iMin = idxMin[j] < 0 ? 1 : rk[j][(int)idxMin[j]] - 1;
    double l = lo[j];
    // After the last member the score only falls, so its end value at n can be a new low. The
    // strict test keeps the earlier position on a tie.
    if (lastScore < l) { l = lastScore; iMin = n; }
    out[j] = pickPeak(hi[j], iMax, l, iMin) == iMax ? hi[j] : l;
  }
}
__attribute__((target("avx512f"))) void scoreGroup8(const double *stats, int n, const int *const *rk, int k, const MissRun *runs, int nRuns, double *A, double *M, double *out, const unsigned char *bucket, const int *from) {
  scoreGroupT<8>(stats, n, rk, k, runs, nRuns, A, M, out, bucket, from);
}
__attribute__((target("avx2"))) void scoreGroup4(const double *stats, int n, const int *const *rk, int k, const MissRun *runs, int nRuns, double *A, double *M, double *out, const unsigned char *bucket, const int *from) {
  scoreGroupT<4>(stats, n, rk, k, runs, nRuns, A, M, out, bucket, from);
}
#include "approx.h"
static int approxOn = getenv("APPROX") != nullptr;
// The sizes, starts, runs and run counts are held as pointers, not copied, so the caller must keep
// them alive as long as the scorer. The runs of set s begin at s * 256.
struct LaneScorer {
  int n, nSets; const int *sizes, *starts; const MissRun *runs; const int *nRuns;
  std::vector<int> order; std::vector<double> A, M;
  int W;
  LaneScorer(int n_, int ns, const int *sz, const int *st, const MissRun *r, const int *nr) : n(n_), nSets(ns), sizes(sz), starts(st), runs(r), nRuns(nr), order(ns), W(getenv("W") ? atoi(getenv("W")) : 8) {
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return sizes[a] < sizes[b]; });
    // Room for 512 rows of 8 lanes, so a set may have at most 512 members.
    A.resize(512 * 8); M.resize(512 * 8); Hbuf.resize(512 * 8); tols.resize(ns);
    { std::vector<double> t(n + 1);
      for (int s = 0; s < ns; ++s) { fillMissTable(n, sz[s], t.data()); const double d = t[1]; double w = 0;
        for (int m = 0; m <= n - sz[s]; ++m) w = std::max(w, std::fabs((double)m * d - t[m]));
        // With w the largest error of m * d, the true peak may read w too low and a rival w too
        // high, so the peak is within 2w of the approximated maximum. The 2^-48 leaves slack for
        // rounding.
        tols[s] = 2 * w + std::ldexp(1.0, -48); } }
    // Each set has 240 keys and 257 run starts; the unused starts stay INT_MAX, which stops the
    // search after the last run without a separate bound check.
    buckets.assign((size_t)ns * 240, 0); froms.assign((size_t)ns * 257, INT_MAX);
    int worst = 0;
    for (int s = 0; s < ns; ++s) {
      const MissRun *ru = runs + (size_t)s * 256; int *f = froms.data() + (size_t)s * 257;
      for (int c = 0; c < nr[s]; ++c) f[c] = ru[c].from;
      const int last = n - sz[s];
      int c = 0;
      for (int key = 0; key < 240; ++key) {
        // smallest m of this key
        int m0 = key < 8 ? key : ((8 + (key - 8) % 8) << ((key - 8) / 8));
        // This inverts missKey: key 36 gives (8 + 4) << 3 = 96. Keys past the largest possible
        // miss count are never looked up and stay 0.
        if (m0 > last) break;
        while (m0 >= f[c + 1]) ++c;
        buckets[(size_t)s * 240 + key] = (unsigned char)c;
        int m1 = key + 1 < 8 ? key + 1 : ((8 + (key + 1 - 8) % 8) << ((key + 1 - 8) / 8));
        int adv = 0; for (int d = c + 1; d < nr[s] && f[d] < m1 && f[d] <= last; ++d) ++adv;
        worst = std::max(worst, adv);
      }
    }
    printf("most run starts inside one bucket: %d\n", worst);
  }
  std::vector<double> Hbuf, tols; std::vector<unsigned char> buckets; std::vector<int> froms;
  void score(const double *stats, const int *ranks, double *out) {
    int g = 0;
    while (g < nSets) {
      const int k = sizes[order[g]];
      int e = g; while (e < nSets && sizes[order[e]] == k) ++e;
      for (int b = g; b < e; b += W) {
        const int *rk[8]; int ids[8];
        // A short last batch repeats the final set in its spare lanes: with 11 sets and W = 8, the
        // second batch has three real lanes and five copies, which are not written out.
        for (int j = 0; j < W; ++j) { ids[j] = order[std::min(b + j, e - 1)]; rk[j] = ranks + starts[ids[j]]; }
        double o[8];
        // same size: runs of the first set serve all
        const int rep0 = order[g]; const MissRun *ru = runs + (size_t)rep0 * 256;
        if (approxOn) { if (W == 8) scoreApprox8(stats, n, rk, k, ru, nRuns[rep0], tols[rep0], A.data(), M.data(), Hbuf.data(), o); else scoreApprox4(stats, n, rk, k, ru, nRuns[rep0], tols[rep0], A.data(), M.data(), Hbuf.data(), o); } else
        if (W == 8) scoreGroup8(stats, n, rk, k, ru, nRuns[rep0], A.data(), M.data(), o, buckets.data() + (size_t)rep0 * 240, froms.data() + (size_t)rep0 * 257);
        else scoreGroup4(stats, n, rk, k, ru, nRuns[rep0], A.data(), M.data(), o, buckets.data() + (size_t)rep0 * 240, froms.data() + (size_t)rep0 * 257);
        for (int j = 0; j < W && b + j < e; ++j) out[ids[j]] = o[j];
      }
      g = e;
    }
  }
};
