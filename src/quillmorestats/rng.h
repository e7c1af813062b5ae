/* Random streams for the engine: one 64-bit seed is drawn from R's generator
 * per call (so set.seed() governs everything), and every task derives its own
 * stream from that seed and its task number. Which thread runs a task never
 * matters, so results are the same for any number of threads. */
#ifndef QUILLMORESTATS_RNG_H
#define QUILLMORESTATS_RNG_H

#include <cstdint>

/* SplitMix64: turns (seed, stream) into well-mixed state words. */
inline uint64_t splitMix64(uint64_t &state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

/* A seed of its own for what `key` identifies, from a call's seed: streams
 * Rng(mixSeed(seed, key), i) are unrelated to the streams Rng(seed, i). */
inline uint64_t mixSeed(uint64_t seed, uint64_t key) {
  uint64_t state = seed ^ (key * 0x9e3779b97f4a7c15ULL + 0x2545f4914f6cdd1dULL);
  return splitMix64(state);
}

/* xoshiro256**: fast, 2^256 period, passes the standard batteries. */
class Rng {
 public:
  Rng(uint64_t seed, uint64_t stream) {
    uint64_t state = seed ^ (stream * 0xd1342543de82ef95ULL + 0x632be59bd9b4e019ULL);
    for (int i = 0; i < 4; ++i) s_[i] = splitMix64(state);
  }

  uint64_t next() {
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }

  /* Uniform on [0, 1) with 53 random bits: k * 2^-53 for a random 53-bit
   * k, exact in binary64. 2^-53 is written as 1 / 2^53, which is exact too
   * (a power of two) and, unlike a hexadecimal literal, valid before C++17. */
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

  /* Uniform integer in 0..bound-1 (bound >= 1), without modulo bias
   * (Lemire's multiply-and-reject). */
  uint32_t below(uint32_t bound) {
    uint64_t m = static_cast<uint64_t>(static_cast<uint32_t>(next() >> 32)) * bound;
    uint32_t low = static_cast<uint32_t>(m);
    if (low < bound) {
      const uint32_t threshold = static_cast<uint32_t>(-bound) % bound;
      while (low < threshold) {
        m = static_cast<uint64_t>(static_cast<uint32_t>(next() >> 32)) * bound;
        low = static_cast<uint32_t>(m);
      }
    }
    return static_cast<uint32_t>(m >> 32);
  }

 private:
  static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t s_[4];
};

#endif /* QUILLMORESTATS_RNG_H */
