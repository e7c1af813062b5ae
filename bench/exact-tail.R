# Exact tail probabilities of the enrichment score of a uniformly random
# k-subset when the weights |stat| take a few distinct values in blocks of
# consecutive ranks, for scores beyond 1/2 in magnitude. Plain R, no package
# code: the reference that bench/multilevel-accuracy.R measures the multilevel
# estimates against. `Rscript bench/exact-tail.R` checks it against
# enumeration of every k-subset of 16 ranks.
#
# Why the tail reduces to a barrier crossing: the running score goes from 0
# to 0, its rises add up to 1 and its falls to 1, so max - min <= 1. A score
# e > 1/2 is then reached only as the maximum (|min| <= 1 - max < max), and
# P(ES >= e) = P(max >= e); for e < -1/2, P(ES <= e) = P(min <= e), the same
# event on the reversed list with the blocks in reverse order.
#
# Counting: given how many members fall in each block (c_1..c_B, the
# "composition", with probability prod choose(n_b, c_b) / choose(N, k)), NR
# and the score at every block's start are fixed, and the members' places in
# the blocks are independent uniform arrangements. Inside block b the score
# peaks only at members: after the j-th member, with i non-members of the
# block before it, it is (W0 + j w) / NR - (M0 + i) / (N - k), and it reaches
# e exactly when i <= L_j (a bound linear in j). The arrangements are the
# non-decreasing sequences i_1 <= ... <= i_c in 0..n - c, counted by a dynamic
# programme over j with two vectors (not yet reached, already reached), by
# cumulative sums only: no subtraction, so a tail of 1e-60 keeps its relative
# precision. Block after block, with U the probability of no crossing so far,
# the tail of the composition adds U * P(crossing in block b) and U becomes
# U * P(no crossing in block b).

# The signed enrichment score of the members `ranks` (1..N) of a list whose
# weights in rank order are `w`: the running score's extreme of larger
# magnitude over ranks 1..N. The reference for enumeration.
runningEs <- function(w, ranks) {
  n <- length(w)
  hit <- logical(n)
  hit[ranks] <- TRUE
  nr <- sum(w[hit])
  run <- cumsum(ifelse(hit, w / nr, -1 / (n - length(ranks))))
  hi <- max(run)
  lo <- min(run)
  if (hi >= -lo) hi else lo
}

# Counts of the arrangements of `c` members among `n` ranks of one block that
# reach the barrier (crossed) and that do not (clear); member j reaches it
# when the non-members before it number at most bound[j].
blockCounts <- function(n, c, bound) {
  if (c == 0) return(c(clear = 1, crossed = 0))
  width <- n - c + 1
  i <- 0:(width - 1)
  clear <- c(1, numeric(width - 1))
  crossed <- numeric(width)
  for (j in seq_len(c)) {
    reach <- i <= bound[j]
    fromClear <- cumsum(clear)
    crossed <- cumsum(crossed) + fromClear * reach
    clear <- fromClear * !reach
  }
  c(clear = sum(clear), crossed = sum(crossed))
}

# Every composition of k over blocks of sizes n, one per row.
compositions <- function(n, k) {
  if (length(n) == 1) return(if (k <= n) matrix(k, 1, 1) else matrix(0L, 0, 1))
  rows <- lapply(max(0, k - sum(n[-1])):min(k, n[1]), function(c1) {
    rest <- compositions(n[-1], k - c1)
    if (nrow(rest) == 0) NULL else cbind(c1, rest)
  })
  out <- do.call(rbind, rows)
  dimnames(out) <- NULL
  out
}

# P(max >= e) for the k-subsets of blocks of sizes n and weights w (> 0) in
# rank order, e > 1/2; scores within tol of e count as reaching it, as in the
# package's null.
upperTail <- function(n, w, k, e, tol) {
  N <- sum(n)
  d <- N - k
  starts <- cumsum(c(0, n))[seq_along(n)]
  comps <- compositions(n, k)
  total <- 0
  for (r in seq_len(nrow(comps))) {
    cb <- comps[r, ]
    nr <- sum(cb * w)
    clear <- 1
    tail <- 0
    hitsBefore <- 0
    weightBefore <- 0
    for (b in seq_along(n)) {
      m0 <- starts[b] - hitsBefore
      j <- seq_len(cb[b])
      bound <- floor(((weightBefore + j * w[b]) / nr - (e - tol)) * d - m0)
      if (cb[b] > 0 && bound[cb[b]] >= 0) {
        counts <- blockCounts(n[b], cb[b], bound) / choose(n[b], cb[b])
        tail <- tail + clear * counts[["crossed"]]
        clear <- clear * counts[["clear"]]
      }
      hitsBefore <- hitsBefore + cb[b]
      weightBefore <- weightBefore + cb[b] * w[b]
      if (clear == 0) break
    }
    if (tail > 0)
      total <- total + tail * exp(sum(lchoose(n, cb)) - lchoose(N, k))
  }
  total
}

# The tail of the score e on its own side, P(ES >= e) for e > 1/2 and
# P(ES <= e) for e < -1/2, for blocks of n ranks with weights |w| (none 0).
exactTail <- function(n, w, k, e, tol = 10 * sum(n) * .Machine$double.eps) {
  stopifnot(abs(e) > 0.5, all(w != 0), length(n) == length(w), k >= 1, k < sum(n))
  w <- abs(w)
  if (e > 0) upperTail(n, w, k, e, tol) else upperTail(rev(n), rev(w), k, -e, tol)
}

# Enumeration of every k-subset: for each distinct score beyond 1/2 in
# magnitude, its tail by counting against exactTail(). Returns one row per
# (k, score).
checkByEnumeration <- function(n, w, ks) {
  weights <- rep(abs(w), n)
  do.call(rbind, lapply(ks, function(k) {
    es <- apply(combn(sum(n), k), 2, function(r) runningEs(weights, r))
    tol <- 10 * sum(n) * .Machine$double.eps
    levels <- unique(signif(es[abs(es) > 0.5 + 1e-9], 12))
    do.call(rbind, lapply(levels, function(e) {
      count <- if (e > 0) sum(es >= e - tol) else sum(es <= e + tol)
      data.frame(k = k, e = e, enumerated = count / length(es),
                 exact = exactTail(n, w, k, e))
    }))
  }))
}

if (sys.nframe() == 0) {
  cases <- list(list(n = c(5, 7, 4), w = c(3, 1, 2)), list(n = c(8, 8), w = c(2, 1)),
                list(n = c(3, 9, 4), w = c(8, 1, 4)))
  for (case in cases) {
    started <- proc.time()[["elapsed"]]
    check <- checkByEnumeration(case$n, case$w, 2:8)
    rel <- abs(check$exact / check$enumerated - 1)
    cat(sprintf(paste0("blocks %s, weights %s, k = 2..8: %d (k, score) cases, ",
                       "tails %.3g..%.3g, max relative difference %.2g (%.1f s)\n"),
                paste(case$n, collapse = "/"), paste(case$w, collapse = "/"), nrow(check),
                min(check$enumerated), max(check$enumerated), max(rel),
                proc.time()[["elapsed"]] - started))
  }
}
