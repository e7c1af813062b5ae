/* Which instruction sets the processor runs, and the choice among them. */
#include "simd.h"

#include <cstdlib>
#include <cstring>

const char *simdName(SimdLevel level) {
  switch (level) {
    case SimdLevel::sse2: return "sse2";
    case SimdLevel::avx2: return "avx2";
    case SimdLevel::avx512: return "avx512";
    case SimdLevel::neon: return "neon";
    default: return "plain";
  }
}

namespace {

std::vector<SimdLevel> detect() {
  std::vector<SimdLevel> found = {SimdLevel::plain};
#ifdef QM_SIMD_X86
  found.push_back(SimdLevel::sse2);  // part of x86-64
#ifdef QM_SIMD_AVX
  /* These also check that the system saves the wide registers. */
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) found.push_back(SimdLevel::avx2);
  if (__builtin_cpu_supports("avx512f")) found.push_back(SimdLevel::avx512);
#endif
#endif
#ifdef QM_SIMD_NEON
  found.push_back(SimdLevel::neon);  // part of aarch64
#endif
  return found;
}

}  // namespace

const std::vector<SimdLevel> &simdAvailable() {
  static const std::vector<SimdLevel> available = detect();
  return available;
}

SimdLevel simdChoose(const char *requested, const std::vector<SimdLevel> &available) {
  if (requested != nullptr)
    for (SimdLevel level : available)
      if (std::strcmp(requested, simdName(level)) == 0) return level;
  return available.back();
}

SimdLevel simdChosen() {
  static const SimdLevel chosen = simdChoose(std::getenv("QUILLMORE_SIMD"), simdAvailable());
  return chosen;
}
