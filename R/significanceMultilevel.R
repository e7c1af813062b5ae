# The multilevel stage (see ?significance, "Small p-values"): the p-values
# the permutation null cannot resolve, and the probability of a rare sign.

# Below this many null scores at least as extreme as the observed one, a
# multilevel estimate is more precise than the permutation count (both have
# a relative error of about 1/3 there).
minMoreExtreme <- 10L

# The sd of log2(p) for a permutation estimate p of m null scores: the
# binomial sd of p, relative to p, in log2 units.
permutationLog2err <- function(p, m) sqrt((1 - p) / (m * p)) / log(2)

# The multilevel stage for the p-values that the permutation null cannot
# resolve (see ?significance, "Small p-values"): sets with fewer than
# minMoreExtreme null scores as extreme as theirs, and sets whose sign the
# null too rarely gives (`few`). Only for the signed score (tail "both"): the
# chain levels on the signed score.
#
# One estimator per set, chosen by the permutation count alone: a refined
# set's p is max(eps, tail / P(sign)), never the smaller of two estimates
# (the minimum of two unbiased estimates is biased low, exactly where users
# threshold). The run's draws do not depend on eps, which only ends it
# (at the tail eps P(sign)), so p never decreases as eps grows.
refineSignificance <- function(cols, es, null, ranked, size, sig, setIds = NULL) {
  cols$log2err <- permutationLog2err(cols$pval, cols$nNull)
  cols$multilevel <- rep(FALSE, length(cols$pval))
  if (!sig$multilevel) return(cols)
  eps <- sig$eps
  threads <- sig$threads
  defined <- !is.na(es) & es != 0
  refine <- which(defined & (cols$few | (!is.na(cols$nMoreExtreme) &
                                           cols$nMoreExtreme < minMoreExtreme)))
  if (length(refine) == 0) return(cols)
  sign <- signProbability(cols, es, null, ranked, size, refine, eps, threads, sig$nperm)
  known <- !is.na(sign$p)  # a rare sign below signFloor(eps) has no p: NA, in warnFewNull()
  refine <- refine[known]
  if (length(refine) == 0) return(cols)
  signP <- sign$p[known]
  tailEps <- pmax(eps * signP, 2^-1000)
  run <- multilevelRun(ranked, size[refine], es[refine], eps = tailEps, threads = threads,
                       warn = FALSE)
  # Below eps: at the run's floor, or resolved just past it (the floor is
  # counted in whole levels).
  floored <- run$atFloor | run$p / signP < eps
  warnMultilevel(data.frame(atFloor = floored, atBound = !floored & run$atBound), eps,
                 c("a p-value", "p-values"), setIds[refine])
  cols$log2err[refine] <- ifelse(floored, NA_real_, sqrt(run$log2err^2 + sign$err[known]^2))
  cols$pval[refine] <- ifelse(floored, eps, pmin(1, run$p / signP))
  rare <- cols$few[refine]
  cols$nes[refine][rare] <- es[refine][rare] / sign$mean[known][rare]
  cols$few[refine] <- FALSE
  cols$multilevel[refine] <- TRUE
  cols
}

# The least probability of a rare sign that its run estimates: eps bounds
# p, not the probability of a sign, so a coarse eps (0.05) still gives the
# sets of a rare sign their p; but never below eps itself.
signFloor <- function(eps) min(eps, 1e-50)

# Chain levels held at score 0 after a rare sign's run reaches it, for the
# mean magnitude of the scores of that sign behind NES: about 0.6% standard
# error on the bundled data, at about 2 ms a level for sets of 350 genes
# (bench/rare-sign-nes.R; 10 levels gave 0.5% at twice the cost, which the GO
# table's time on one thread could not spare).
signSweeps <- 5L

# The probability of each refined set's sign and its log2err: the
# permutation estimate, the share of all `nperm` draws with that sign (the
# tail is taken over all subsets, those without a score, whose members all
# have statistic 0, included), or for a sign the null too rarely gives (`few`) a
# multilevel estimate from a run of its own, to the level of score 0 (NA
# when below signFloor(eps)). For those sets also the mean magnitude of the scores of
# their sign, E[|ES| | sign], the null mean behind their NES, from chains
# held at score 0 (NA for the others). The run is made even for no such
# set, so that the tail run's seed is the same whichever sets a call has.
signProbability <- function(cols, es, null, ranked, size, refine, eps, threads, nperm) {
  floor <- signFloor(eps)
  p <- null$nNull[refine] / nperm
  err <- permutationLog2err(p, nperm)
  rare <- cols$few[refine]
  edge <- ifelse(es[refine][rare] < 0, -.Machine$double.xmin, 0)
  run <- multilevelRun(ranked, size[refine][rare], edge, eps = floor, threads = threads,
                       warn = FALSE, meanSweeps = signSweeps)
  p[rare] <- ifelse(run$atFloor | run$p < floor, NA_real_, run$p)
  err[rare] <- ifelse(is.na(run$log2err), 0, run$log2err)
  mean <- rep(NA_real_, length(refine))
  mean[rare] <- run$regionMean
  list(p = p, err = err, mean = mean)
}
