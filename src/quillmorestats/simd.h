/* The instruction sets of the vectorised passes (the null's insertion pass,
 * the chain's swap pass) and the one choice among them that both use.
 *
 * Every pass is built for each set the build can target: plain C++
 * everywhere, SSE2 on x86-64, AVX2 and AVX-512 on x86-64 but Windows (GCC
 * spills AVX values to a misaligned stack there: GCC bug 54412), NEON on
 * aarch64. All give the same bits; the choice changes the speed only.
 * Compute code: no R API. */
#ifndef QUILLMORESTATS_SIMD_H
#define QUILLMORESTATS_SIMD_H

#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QM_SIMD_X86 1
#if !defined(_WIN32)
#define QM_SIMD_AVX 1
#endif
#endif
#if defined(__aarch64__) && defined(__ARM_NEON)
#define QM_SIMD_NEON 1
#endif

enum class SimdLevel { plain, sse2, avx2, avx512, neon };

/* The level's name, as QUILLMORE_SIMD takes it: "plain", "sse2", ... */
const char *simdName(SimdLevel level);

/* The levels this build has and this processor runs, plain first, the
 * widest last. */
const std::vector<SimdLevel> &simdAvailable();

/* The level named by `requested` (the value of QUILLMORE_SIMD; NULL or ""
 * when unset) if it is among `available`, else the last of `available`. */
SimdLevel simdChoose(const char *requested, const std::vector<SimdLevel> &available);

/* The level every vectorised pass uses: simdChoose() of QUILLMORE_SIMD,
 * read once, at the first call (made when the engine loads). */
SimdLevel simdChosen();

#endif /* QUILLMORESTATS_SIMD_H */
