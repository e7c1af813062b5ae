# The prototype of bench/chain-study/chain.cpp, built into a temporary
# directory and loaded, and one run of it or of the package's multilevel
# run on a case of bench/accuracy-harness.R. Sourced by study.R and grid.R.

# Build the prototype into a temporary directory.
build <- tempfile("chain-")
dir.create(build)
invisible(file.copy("bench/chain-study/chain.cpp", build))
status <- system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", "-o",
                  file.path(build, "chain.so"), file.path(build, "chain.cpp")),
                  stdout = FALSE, stderr = FALSE)
if (status != 0) stop("building bench/chain-study/chain.cpp failed")
dll <- dyn.load(file.path(build, "chain.so"))

# The prototype's chains (proposal 0 uniform / 1 ranked / 2 cells, step
# bound, alpha, bin growth, beta, and the scale of the accepted swaps wanted
# per subset and level, 100 by default; chain.cpp).
prototypeChains <- list(
  "uniform, bound 800" = c(proposal = 0, maxSteps = 800, alpha = 0, growth = 1.1, beta = 0),
  "uniform, bound 8000" = c(proposal = 0, maxSteps = 8000, alpha = 0, growth = 1.1, beta = 0),
  "ranked, bound 800" = c(proposal = 1, maxSteps = 800, alpha = 0.1, growth = 1.1, beta = 0),
  "cells a0.1 b0.1, bound 800" = c(proposal = 2, maxSteps = 800, alpha = 0.1, growth = 1.1,
                                   beta = 0.1),
  "cells a0.3 b0.1, bound 800" = c(proposal = 2, maxSteps = 800, alpha = 0.3, growth = 1.1,
                                   beta = 0.1),
  "cells a0.1 b0.1, 200 swaps, bound 1600" = c(proposal = 2, maxSteps = 1600, alpha = 0.1,
                                               growth = 1.1, beta = 0.1, moves = 2))

# One run: log2 p, levels, proposals and draws, accepted, floored, seconds.
runOne <- function(case, chain, seed, eps = 1e-100) {
  if (is.null(chain)) {
    set.seed(seed)
    t <- system.time(r <- quillmore:::multilevelTail(case$ranked, case$k, case$es, eps = eps,
                                                     warn = FALSE))[["elapsed"]]
    return(c(log2p = log2(r$p), levels = r$levels, steps = r$steps, accepted = NA,
             floored = r$atFloor, seconds = t, proposals = NA, atBound = r$atBound))
  }
  w <- abs(case$ranked)
  e <- case$es
  if (e < 0) {  # the bottom side is the top of the reversed list
    w <- rev(w)
    e <- -e
  }
  bound <- max(chain[["maxSteps"]], 20000 / case$k)
  moves <- if (is.na(chain["moves"])) 1 else chain[["moves"]]
  args <- c(case$k, 101, chain[["proposal"]], e, 10 * length(w) * .Machine$double.eps, eps,
            moves, bound, chain[["alpha"]], chain[["growth"]], 0, chain[["beta"]])
  t <- system.time(r <- .Call("chainTail", as.double(w), as.double(args), as.double(seed),
                              PACKAGE = "chain"))[["elapsed"]]
  c(log2p = r[1], levels = r[2], steps = r[3], accepted = r[4], floored = r[5], seconds = t,
    proposals = r[7], atBound = r[6])
}

# log2err of the package's formula (n = 101) at an estimate log2p.
log2errOf <- function(log2p) sqrt((floor(-log2p) + 1) * (trigamma(51) - trigamma(102))) / log(2)
