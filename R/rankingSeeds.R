# Seeds of many rankings: one draw of R's generator per call, combined with
# each ranking's name by a fixed hash, so that a ranking's seed depends on
# neither its position, nor the other rankings, nor the worker that runs it.

# 32-bit FNV-1a of raw bytes. The product by the FNV prime 2^24 + 403 is
# taken modulo 2^32 in two exact parts, as doubles hold only 53 bits.
fnv1a32 <- function(bytes) {
  h <- 2166136261
  for (b in as.integer(bytes)) {
    low <- h %% 256
    h <- h - low + bitwXor(low, b)
    h <- (h * 403 + (h %% 256) * 16777216) %% 4294967296
  }
  h
}

# The seed of each ranking: the hash of the call's draw (four bytes, least
# significant first) followed by the name's UTF-8 bytes, reduced to 31 bits
# (a non-negative R integer).
rankingSeeds <- function(draw, ids) {
  drawBytes <- as.raw(floor(draw / 256^(0:3)) %% 256)
  seeds <- vapply(ids, function(id) fnv1a32(c(drawBytes, charToRaw(enc2utf8(id)))) %% 2^31, 0)
  stats::setNames(as.integer(seeds), ids)
}

# The one draw of a call, a whole number in 0..2^32 - 1.
drawRankingsSeed <- function() floor(stats::runif(1) * 4294967296)

# Evaluates expr with the engine's seeds taken from the stream of `seed`
# instead of R's generator, which neither sets nor moves R's stream.
withEngineSeed <- function(seed, expr) {
  engineCall("qmSeedStream", as.integer(seed))
  on.exit(engineCall("qmSeedStream", NULL))
  expr
}
