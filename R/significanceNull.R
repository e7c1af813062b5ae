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

# Of the distinct `sizes`: the largest the null scores rank by rank on its
# insertion prefix (up to the engine's limit) and those above, scored in
# batches on the shared sequence (or drawn on their own, for lists whose
# weights do not suit exact units; see ?significance).
nullSizes <- function(sizes) {
  sizes <- unique(as.double(sizes))
  inserted <- sizes <= engineCall("qmNullSizeLimits")[["insert"]]
  list(prefix = max(0, sizes[inserted]), batch = sizes[!inserted])
}

# Working memory of all null workers together stays under this many bytes.
nullThreadMemory <- 2^28

# The threads the null can use: no more than its chunks of 64 samples, and
# no more than fit in nullThreadMemory, as each worker keeps its own arrays
# (about 24 bytes per gene, 8 per set and 64 per rank of the largest size).
# Results do not depend on it.
nullThreads <- function(threads, nperm, n, nSets, sizes) {
  perWorker <- 24 * n + 8 * nSets + 64 * max(0, sizes) + 4096
  as.integer(max(1, min(threads, ceiling(nperm / 64), floor(nullThreadMemory / perWorker))))
}

# The null's expected time in seconds, roughly: per sample, the insertion
# prefix's passes, quadratic in its largest size, and a batch per size above
# it, linear in the size and the list (bench/long-tail-null.R).
nullSeconds <- function(n, sizes, nperm, threads) {
  split <- nullSizes(sizes)
  perSample <- 1.25e-10 * split$prefix^2 + 2e-9 * max(0, split$batch) +
    sum(5e-10 * split$batch + 3e-11 * n)
  nperm * perSample / threads
}
