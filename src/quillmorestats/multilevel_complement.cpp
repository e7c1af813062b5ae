/* ComplementChain: the multilevel chain of a set of most of the list,
 * scored through its non-members. */
#include "multilevel_complement.h"

#include <algorithm>

#include "simd_vector.h"

ComplementChain::ComplementChain(const double *mag, int n, int k, const double *missTable,
                                 double side, double tol, const double *weights, int *ranks)
    : mag_(mag), missTable_(missTable), weights_(weights), n_(n), k_(k), m_(n - k),
      side_(side), tol_(tol), ranks_(ranks), prefix_((size_t)n + 1, 0.0),
      z_(2 * (size_t)m_), w_(2 * ((size_t)m_ + 1)) {
  for (int y = 0; y < n; ++y) prefix_[y + 1] = prefix_[y] + weights[y];
  cur_ = {z_.data(), w_.data()};
  prop_ = {z_.data() + m_, w_.data() + m_ + 1};
}

void ComplementChain::fromRanks(const int *r, State st) {
  int j = 0, y = 1;
  for (int i = 0; i < k_; ++i, ++y)
    while (y < r[i]) st.z[j++] = y++;
  while (y <= n_) st.z[j++] = y++;
  st.w[0] = 0.0;
  for (j = 0; j < m_; ++j) st.w[j + 1] = st.w[j] + weights_[st.z[j] - 1];
}

double ComplementChain::score(int *r) {
  fromRanks(r, cur_);
  return stateScore(cur_, prefix_[n_] - cur_.w[m_]);
}

void ComplementChain::load(int *r) {
  r_ = r;
  fromRanks(r, cur_);
}

void ComplementChain::store() {
  int j = 0, i = 0;
  for (int y = 1; y <= n_; ++y) {
    if (j < m_ && cur_.z[j] == y) ++j;
    else r_[i++] = y;
  }
}

/* Member a's rank: a + 1 plus the non-members before it, those j with
 * z[j] - 1 - j (the members before non-member j) at most a. */
int ComplementChain::rank(int a) const {
  int lo = 0, hi = m_;
  while (lo < hi) {
    const int mid = (lo + hi) >> 1;
    if (cur_.z[mid] - 1 - mid <= a) lo = mid + 1; else hi = mid;
  }
  return a + 1 + lo;
}

double ComplementChain::proposeRank(int a, int x) {
  return swapOut(a, (int)(std::lower_bound(cur_.z, cur_.z + m_, x) - cur_.z));
}

/* Member a out, non-member j in: the proposal's non-members are the current
 * ones without z[j] and with a's rank. NR as the member-order scorer forms
 * it, from the same integers. */
double ComplementChain::swapOut(int a, int j) {
  const int out = rank(a), in = cur_.z[j];
  const double qa = weights_[out - 1], qx = weights_[in - 1];
  const double nr = (prefix_[n_] - cur_.w[m_]) + (qx - qa);
  int to = 0;
  bool placed = false;
  for (int i = 0; i < m_; ++i) {
    if (i == j) continue;
    if (!placed && out < cur_.z[i]) {
      prop_.z[to++] = out;
      placed = true;
    }
    prop_.z[to++] = cur_.z[i];
  }
  if (!placed) prop_.z[to] = out;
  prop_.w[0] = 0.0;
  for (int i = 0; i < m_; ++i) prop_.w[i + 1] = prop_.w[i] + weights_[prop_.z[i] - 1];
  return stateScore(prop_, nr);
}

/* The extremes at the ends of the runs of members, each S - c M as the
 * member-order pass forms it: the peak after the last member before each
 * non-member (and at rank n), the dip before the first member after each
 * (and at rank 1, 0 - c 0). */
double ComplementChain::stateScore(const State &st, double nr) {
  const double c = nr / (double)m_;
  const int *z = st.z;
  const double *w = st.w;
  double hi = -HUGE_VAL, lo = HUGE_VAL;
  for (int j = 0; j < m_; ++j) {
    const int y = z[j];
    if (y > 1 && (j == 0 || z[j - 1] != y - 1)) {
      double t = (double)j * c;
      rounded(t);
      const double up = (prefix_[y - 1] - w[j]) - t;
      if (up > hi) hi = up;
    }
    if (y < n_ && (j == m_ - 1 || z[j + 1] != y + 1)) {
      double t = (double)(j + 1) * c;
      rounded(t);
      const double down = (prefix_[y] - w[j + 1]) - t;
      if (down < lo) lo = down;
    }
  }
  if (z[m_ - 1] < n_) {
    double t = (double)m_ * c;
    rounded(t);
    const double up = (prefix_[n_] - w[m_]) - t;
    if (up > hi) hi = up;
  }
  if (z[0] > 1) {
    double t = 0.0 * c;
    rounded(t);
    const double down = 0.0 - t;
    if (down < lo) lo = down;
  }
  double s;
  if (scoreFromExtremes(hi, lo, nr, tol_, side_, &s)) return s;
  int i = 0, j = 0;
  for (int y = 1; y <= n_; ++y) {
    if (j < m_ && z[j] == y) ++j;
    else ranks_[i++] = y;
  }
  return sideScore(mag_, n_, ranks_, k_, missTable_, side_);
}
