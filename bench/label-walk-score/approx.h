// Lanes of W sets of one size; the misses in the scan approximated by m * d,
// the extremes then made exact at the few members within tol of them.
template <int W>
QM_INLINE void scoreApproxT(const double *stats, int n, const int *const *rk, int k,
                            const MissRun *runs, int nRuns, double tol, double *A, double *Mv,
                            double *H, double *out) {
  typedef typename Vec<W>::type V;
  // A lane's place in the run table moves forward only, so the miss counts asked of one lane must
  // not fall: first 0 or 1, then the rescanned members in ascending order, then n - k.
  struct Cur { int c, nextFrom; };
  auto at = [&](Cur &q, int m) {
    while (m >= q.nextFrom) { ++q.c; q.nextFrom = q.c + 1 < nRuns ? runs[q.c + 1].from : INT_MAX; }
    return runs[q.c].value + (double)(m - runs[q.c].from) * runs[q.c].step;
  };
  // One step prices each miss in the scan, a multiplication in place of a run lookup; tol has to
  // cover the error. With n == k there are no misses.
  const double d = n > k ? runs[0].step : 0.0;
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < W; ++j) {
      const int r = rk[j][i];
      A[i * W + j] = magnitude(stats[r - 1]);
      Mv[i * W + j] = (double)(r - 1 - i);
    }
  if (skipVec == 1) { for (int j = 0; j < W; ++j) out[j] = A[j]; return; }
  V nr, a, m, dV, zero, hit, hiA, loA;
  broadcast(nr, 0.0); broadcast(dV, d); broadcast(zero, 0.0);
  for (int i = 0; i < k; ++i) { loadTo(a, A + i * W); nr = nr + a; }
  double nrs[W], init[W];
  storeFrom(nrs, nr);
  Cur cur[W];
  bool one[W];
  double hi[W], lo[W];
  int iMax[W], iMin[W];
  for (int j = 0; j < W; ++j) {
    cur[j].c = 0; cur[j].nextFrom = nRuns > 1 ? runs[1].from : INT_MAX;
    one[j] = rk[j][0] == 1;
    // Rank 1 as a member starts the lane on its own share; otherwise the list opens with a miss.
    // This start is exact, so hi and lo never hold an approximated value.
    init[j] = one[j] ? A[j] / nrs[j] - at(cur[j], 0) : 0.0 - at(cur[j], n - k >= 1 ? 1 : 0);
    hi[j] = lo[j] = init[j]; iMax[j] = iMin[j] = 1;
  }
  loadTo(hiA, init); loA = hiA;
  typedef decltype(zero < zero) Mask;
  Mask oneMask;
  for (int j = 0; j < W; ++j) oneMask[j] = one[j] ? -1 : 0;
  // i = 0: the lanes whose first member is rank 1 start from it.
  loadTo(a, A); loadTo(m, Mv);
  {
    const V q = a / nr;
    const V h = q + zero;
    hit = oneMask ? q : h;
    storeFrom(H, hit);
    // Lanes starting at rank 1 are masked out here, since init already holds their value and no
    // position precedes rank 1.
    const V md = m * dV;
    const V down = zero - md, up = h - md;
    loA = (~oneMask & (down < loA)) ? down : loA;
    hiA = (~oneMask & (up > hiA)) ? up : hiA;
  }
  for (int i = 1; i < k; ++i) {
    loadTo(a, A + i * W); loadTo(m, Mv + i * W);
    const V q = a / nr;
    const V before = hit;
    hit = q + hit;
    // The hit sums are kept because the rescan needs the same ones; only the miss term is computed
    // again.
    storeFrom(H + i * W, hit);
    const V md = m * dV;
    const V down = before - md, up = hit - md;
    loA = down < loA ? down : loA;
    hiA = up > hiA ? up : hiA;
  }
  if (skipVec == 2) { for (int j = 0; j < W; ++j) out[j] = H[j]; return; }
  V tolV; broadcast(tolV, tol);
  // Members whose approximated value lies beyond these cuts could be the true extreme, so they
  // alone are rescored.
  const V hiCut = hiA - tolV, loCut = loA + tolV;
  // Rows in blocks of 8: one test of the block's lanes, a rescan where near.
  for (int b = 0; b < k; b += 8) {
    const int e = b + 8 < k ? b + 8 : k;
    V acc = zero, ones;
    broadcast(ones, 1.0);
    V before;
    // The low before a block's first member uses the hit sum at the end of the previous block.
    if (b == 0) before = zero; else loadTo(before, H + (b - 1) * W);
    for (int i = b; i < e; ++i) {
      loadTo(m, Mv + i * W); V h; loadTo(h, H + i * W);
      const V md = m * dV;
      // Once a lane is set to 1.0 it stays so for the block, so one near member is enough to have
      // that lane rescanned.
      acc = h - md > hiCut ? ones : acc;
      acc = before - md < loCut ? ones : acc;
      before = h;
    }
    double bitsD[W];
    storeFrom(bitsD, acc);
    long bits[W];
    for (int j = 0; j < W; ++j) bits[j] = bitsD[j] != 0 || b == 0;
    long anyBits = 0;
    for (int j = 0; j < W; ++j) anyBits |= bits[j];
    if (anyBits == 0) continue;
    for (int j = 0; j < W; ++j) {
      if (bits[j] == 0) continue;
      for (int i = b; i < e; ++i) {
        if (i == 0 && one[j]) continue;
        const double bj = i == 0 ? 0.0 : H[(i - 1) * W + j], hj = H[i * W + j];
        const double md = Mv[i * W + j] * d;
        if (!(hj - md > hiCut[j] || bj - md < loCut[j])) continue;
        ++g_extra;
        const int r = rk[j][i];
        // Skipping members is fine for the cursor, as r - 1 - i never falls along ascending ranks.
        const double misses = at(cur[j], r - 1 - i);
        const double down = bj - misses;
        // A low sits just before a member, hence position r - 1; a high sits on the member itself.
        if (down < lo[j]) { lo[j] = down; iMin[j] = r - 1; }
        const double up = hj - misses;
        if (up > hi[j]) { hi[j] = up; iMax[j] = r; }
      }
    }
  }
  for (int j = 0; j < W; ++j) {
    const double hj = H[(k - 1) * W + j];
    // Shares of one total should sum to about 1, so a sum above 1.5 leaves the lane to the scalar
    // runScore.
    if (hj > 1.5) { out[j] = runScore(stats, n, rk[j], k, runs, nRuns); continue; }
    const double last = hj - at(cur[j], n - k);
    // If all magnitudes are zero the shares are 0 / 0, and the NaN reaches this last value.
    if (std::isnan(last)) { out[j] = NAN; continue; }
    if (last < lo[j]) { lo[j] = last; iMin[j] = n; }
    out[j] = pickPeak(hi[j], iMax[j], lo[j], iMin[j]) == iMax[j] ? hi[j] : lo[j];
  }
}
__attribute__((target("avx512f"))) void scoreApprox8(const double *stats, int n, const int *const *rk, int k, const MissRun *runs, int nRuns, double tol, double *A, double *M, double *H, double *out) {
  scoreApproxT<8>(stats, n, rk, k, runs, nRuns, tol, A, M, H, out);
}
__attribute__((target("avx2"))) void scoreApprox4(const double *stats, int n, const int *const *rk, int k, const MissRun *runs, int nRuns, double tol, double *A, double *M, double *H, double *out) {
  scoreApproxT<4>(stats, n, rk, k, runs, nRuns, tol, A, M, H, out);
}
