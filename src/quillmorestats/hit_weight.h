/* The weight of a hit: |x|^exponent, returned with the sign of x, so that
 * every scorer, which reads a statistic's magnitude (-x for x < 0, else x),
 * reads the weight. Compute code: no R API.
 *
 * Exponents 1, 0 and 2 make no libm call, so their weights are the same
 * bits everywhere: 1 returns x itself (today's scores, -0 and NaN
 * included), 0 gives every gene weight 1 (the unweighted score), 2 one
 * product. Any other exponent is one pow() per gene, so those weights are
 * the platform libm's. NaN stays NaN for every exponent. */
#ifndef QUILLMORESTATS_HIT_WEIGHT_H
#define QUILLMORESTATS_HIT_WEIGHT_H

#include <cmath>

inline double hitWeight(double x, double exponent) {
  if (exponent == 1 || x != x) return x;
  const double magnitude = x < 0 ? -x : x;
  const double w = exponent == 0 ? 1.0 : exponent == 2 ? magnitude * magnitude
                                                         : std::pow(magnitude, exponent);
  return x < 0 ? -w : w;
}

#endif /* QUILLMORESTATS_HIT_WEIGHT_H */
