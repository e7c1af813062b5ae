# The permutation stage of the gene-set null (see ?significance): the
# engine call, its threads and its expected time.

# The permutation stage: null counts of each set's observed score `es` (for
# `tail`) among random sets of its size; progress: draw a progress bar (by
# default in interactive sessions for long runs).
permuteSets <- function(ranked, size, es, nperm, tail, threads, progress = NULL) {
  if (length(size) == 0) {
    empty <- double()
    return(list(nMoreExtreme = empty, nNull = empty, nullMean = empty, nDefined = empty))
  }
  threads <- nullThreads(threads, nperm, length(ranked), length(size), size)
  if (is.null(progress))
    progress <- progressWanted(nullSeconds(length(ranked), size, nperm, threads))
  engineCall("qmPermuteSets", as.double(ranked), as.integer(size), as.double(es), nperm,
             tailCode(tail), threads, isTRUE(progress))
}

# The sizes the null scores on its shared prefix (up to the engine's
# constant) and those it draws on their own, of the distinct `sizes`.
nullSizes <- function(sizes) {
  sizes <- unique(as.double(sizes))
  shared <- sizes <= engineCall("qmNullPrefixMaxSize")
  list(prefix = max(0, sizes[shared]), own = sizes[!shared])
}

# Working memory of all null workers together stays under this many bytes.
nullThreadMemory <- 2^28

# The threads the null can use: no more than its chunks of 64 samples, and
# no more than fit in nullThreadMemory, as each worker keeps its own arrays
# (about 24 bytes per gene, 8 per set, 64 per rank of the prefix and 4 per
# member of the largest size drawn on its own). Results do not depend on it.
nullThreads <- function(threads, nperm, n, nSets, sizes) {
  split <- nullSizes(sizes)
  perWorker <- 24 * n + 8 * nSets + 64 * split$prefix + 4 * max(0, split$own) + 4096
  as.integer(max(1, min(threads, ceiling(nperm / 64), floor(nullThreadMemory / perWorker))))
}

# The null's expected time in seconds, roughly: per sample, the prefix's
# passes, quadratic in its largest size, and a draw and exact scoring per
# size above it, linear in the size and the list (bench/large-sets.R).
nullSeconds <- function(n, sizes, nperm, threads) {
  split <- nullSizes(sizes)
  perSample <- 1.25e-10 * split$prefix^2 + sum(1.3e-8 * split$own + 1e-9 * n)
  nperm * perSample / threads
}
