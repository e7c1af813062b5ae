# Sets above the null's insertion prefix: on the batch prefix of exact
# units, or, for a list whose weights do not suit those, on the insertion
# prefix up to its limit and on their own draws above it. Their null
# against an exact tail, and their rows against the company they keep.

# P(max_t score >= e) of a uniformly random hits-subset of m positions, by
# dynamic programming over (position, hits): alive[h + 1] is the probability
# of h hits so far with score(t, h) below e all along.
reachProbability <- function(m, hits, score, e) {
  alive <- 1
  for (t in seq_len(m)) {
    h <- seq_along(alive) - 1
    left <- m - t + 1
    alive <- c(alive * (left - (hits - h)) / left, 0) + c(0, alive * (hits - h) / left)
    h <- seq_along(alive) - 1
    alive[score(t, h) >= e - 1e-9] <- 0
  }
  1 - sum(alive)
}

# P(ES+ >= e) for a random k-subset of n ranks whose weights are all 1 but
# rank 1's, w: with rank 1 a member (probability k / n), the running score
# after rank 1 and t more with h hits is (w + h) / (w + k - 1) - (t - h) / (n - k);
# without it, h / k - (t + 1 - h) / (n - k). For e > 0.
exactUpTail <- function(n, k, w, e) {
  nr <- w + k - 1
  member <- if (w / nr >= e - 1e-9) 1 else
    reachProbability(n - 1, k - 1, function(t, h) (w + h) / nr - (t - h) / (n - k), e)
  other <- reachProbability(n - 1, k, function(t, h) h / k - (t + 1 - h) / (n - k), e)
  (k * member + (n - k) * other) / n
}

test_that("the null of a set above the insertion prefix matches the exact tail of random subsets", {
  limits <- quillmore:::engineCall("qmNullSizeLimits")
  nperm <- 10000
  # n = k + 400: more members than non-members (the complement's draw);
  # n = 2k + 200: fewer (the sparse draw). One heavy statistic, at rank 1 for
  # "up" and at rank n for "down": both are then as likely in a set as any
  # other rank. Reversing the list maps a subset's running score at t to
  # minus its score at n - t, so the "down" tail with the heavy rank last is
  # the "up" tail with it first: P(ES- <= e) = exactUpTail(n, k, w, -e).
  # w = 50 leaves the units usable: sizes above limits["insert"] are on the
  # batch prefix; w = 40 n makes them unusable (coefficient of variation
  # near sqrt(n)): k above limits["prefix"] then draws on its own, below it
  # stays on the insertion prefix.
  cases <- expand.grid(k = c(limits[["insert"]] + 100, limits[["prefix"]] + 100),
                       spread = c("k + 400", "2k + 200"), heavy = c(FALSE, TRUE),
                       stringsAsFactors = FALSE)
  for (i in seq_len(nrow(cases))) {
    k <- cases$k[i]
    n <- if (cases$spread[i] == "k + 400") k + 400 else 2 * k + 200
    w <- if (cases$heavy[i]) 40 * n else 50
    ones <- rep(1, n - 1)
    for (tail in c("up", "down")) {
      values <- if (tail == "up") c(w, ones) else c(ones, -w)
      stats <- stats::setNames(values, paste0("g", seq_len(n)))
      set.seed(n)
      members <- sample(names(stats), k)
      set.seed(1)
      row <- enrichmentTable(stats, list(big = members), maxSize = Inf, nperm = nperm,
                             tail = tail, eps = 1)
      p <- exactUpTail(n, k, w, if (tail == "up") row$es else -row$es)
      expect_equal(row$nNull, nperm)
      expect_lte(abs(row$nMoreExtreme / nperm - p), 4 * sqrt(p * (1 - p) / nperm) + 1e-12,
                label = sprintf("k %d, n %d, w %g, %s: p-hat %g against exact %g", k, n, w,
                                tail, row$nMoreExtreme / nperm, p))
    }
  }
})

test_that("a large set's row depends on its own members only, for any threads", {
  limits <- quillmore:::engineCall("qmNullSizeLimits")
  set.seed(3)
  n <- 2 * limits[["prefix"]] + 500
  stats <- stats::setNames(stats::rnorm(n), paste0("g", seq_len(n)))
  draw <- function(k) sample(names(stats), k)
  # Both sides of each limit, and sizes far apart, so that the batches a
  # size is reached by change with the company.
  big <- list(big = draw(limits[["insert"]] + 1), bigger = draw(limits[["prefix"]] + 1),
              biggest = draw(2 * limits[["prefix"]] + 100))
  small <- list(a = draw(20), b = draw(limits[["insert"]]), c = draw(300),
                d = draw(limits[["insert"]] + 2), e = draw(limits[["prefix"]]))
  columns <- c("set", "es", "nes", "pval", "log2err", "nMoreExtreme", "nNull")
  rows <- function(sets, threads = 1) {
    set.seed(7)
    table <- enrichmentTable(stats, sets, maxSize = Inf, nperm = 500, eps = 1,
                             threads = threads)
    keep <- which(table$set %in% names(big))
    keep <- keep[order(table$set[keep])]
    data.frame(lapply(unclass(table)[columns], function(column) column[keep]))
  }
  alone <- rbind(rows(big[1]), rows(big[2]), rows(big[3]))
  expect_identical(rows(c(small, big)), alone)
  expect_identical(rows(c(big[3:2], small[5:1], big[1]), threads = 2), alone)
  expect_identical(rows(c(small[2], big), threads = 2), alone)
})

test_that("a null draw whose integer weights are all 0 is scored on its real weights, not lost", {
  # 51 genes of weight 1 among 5,000, the rest 1e-20, below the integer
  # weights' resolution (2^-52 of their sum): a random 501-subset holds none
  # of the 51 with probability about 0.9^51 = 0.5%, and its integer weights
  # are then all 0. Such a draw must be scored on its real weights, so that every one
  # of the nperm draws has a score.
  n <- 5000
  stats <- stats::setNames(c(rep(1, 51), rep(1e-20, n - 51)), paste0("g", seq_len(n)))
  set.seed(2)
  members <- sample(names(stats), quillmore:::engineCall("qmNullSizeLimits")[["insert"]] + 1)
  set.seed(1)
  row <- enrichmentTable(stats, list(big = members), maxSize = Inf, nperm = 10000, tail = "up",
                         eps = 1)
  expect_identical(row$nNull, 10000L)
})
