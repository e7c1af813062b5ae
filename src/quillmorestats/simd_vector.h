/* The small vector type the vectorised passes are written over, once.
 *
 * Vec<W>::type is W doubles worked on lane by lane with the ordinary
 * operators (GCC's and clang's vector extension); W = 1 is a plain double.
 * A pass written over it is a template on W, instantiated inside a function
 * that carries the instruction set's target attribute (null_prefix.cpp,
 * multilevel_swap.cpp): there the compiler emits that set's instructions for
 * the operators, W = 2 as SSE2 or NEON, 4 as AVX2, 8 as AVX-512. No
 * intrinsics: GCC and clang refuse to inline a target's intrinsics into a
 * template compiled without that target, while the operators compile
 * anywhere and take the target of the function they are inlined into.
 *
 * Every lane does the binary64 operation the plain code does, so the
 * instruction set changes the speed only. Values are passed by reference:
 * a vector wider than the default target's, passed by value, would change
 * the calling convention (-Wpsabi). Only for the translation units of the
 * passes. */
#ifndef QUILLMORESTATS_SIMD_VECTOR_H
#define QUILLMORESTATS_SIMD_VECTOR_H

#include <cstring>

#define QM_INLINE inline __attribute__((always_inline))

template <int W> struct Vec;
template <> struct Vec<1> { typedef double type; };
template <> struct Vec<2> { typedef double type __attribute__((vector_size(16))); };
template <> struct Vec<4> { typedef double type __attribute__((vector_size(32))); };
template <> struct Vec<8> { typedef double type __attribute__((vector_size(64))); };

/* Unaligned loads and stores of W doubles. */
template <class V> QM_INLINE void loadTo(V &v, const double *p) { std::memcpy(&v, p, sizeof v); }
template <class V> QM_INLINE void storeFrom(double *p, const V &v) { std::memcpy(p, &v, sizeof v); }

/* x in every lane. */
QM_INLINE void broadcast(double &v, double x) { v = x; }
template <class V> QM_INLINE void broadcast(V &v, double x) {
  v = V{};
  for (unsigned i = 0; i < sizeof(V) / sizeof(double); ++i) v[i] = x;
}

/* Keeps the product x from being fused with the sum or difference that
 * uses it into one multiply-add, which rounds once instead of twice: the
 * compiler must take x as produced by an (empty) statement, whatever
 * -march or -ffp-contract the build has (clang's -ffp-contract=fast
 * disregards pragmas, GCC contracts by default in GNU C++). Emits nothing.
 * The wide vectors' barriers carry their targets, as clang checks an
 * operand's size against the function's registers; they are inlined once
 * the pass is inlined into a function of that target. */
#if defined(__x86_64__)
QM_INLINE void rounded(double &x) { __asm__("" : "+x"(x)); }
QM_INLINE void rounded(Vec<2>::type &x) { __asm__("" : "+x"(x)); }
#if !defined(_WIN32)
__attribute__((target("avx2"))) inline void rounded(Vec<4>::type &x) { __asm__("" : "+x"(x)); }
__attribute__((target("avx512f"))) inline void rounded(Vec<8>::type &x) {
  __asm__("" : "+v"(x));
}
#endif
#elif defined(__aarch64__)
QM_INLINE void rounded(double &x) { __asm__("" : "+w"(x)); }
QM_INLINE void rounded(Vec<2>::type &x) { __asm__("" : "+w"(x)); }
#else
QM_INLINE void rounded(double &x) { __asm__("" : "+g"(x)); }
#endif

/* The larger and the smaller, lane by lane, as SSE's maxpd and minpd
 * define them (the second operand on ties). */
template <class V> QM_INLINE void maxInto(V &acc, const V &x) { acc = acc > x ? acc : x; }
template <class V> QM_INLINE void minInto(V &acc, const V &x) { acc = acc < x ? acc : x; }

/* The largest and the smallest lane: the halves' maxima, down to one. */
template <int W> struct Lanes {
  typedef typename Vec<W>::type V;
  typedef typename Vec<W / 2>::type Half;
  static QM_INLINE double max(const V &v) {
    Half a, b;
    std::memcpy(&a, &v, sizeof a);
    std::memcpy(&b, reinterpret_cast<const char *>(&v) + sizeof a, sizeof b);
    maxInto(a, b);
    return Lanes<W / 2>::max(a);
  }
  static QM_INLINE double min(const V &v) {
    Half a, b;
    std::memcpy(&a, &v, sizeof a);
    std::memcpy(&b, reinterpret_cast<const char *>(&v) + sizeof a, sizeof b);
    minInto(a, b);
    return Lanes<W / 2>::min(a);
  }
};
template <> struct Lanes<1> {
  static QM_INLINE double max(const double &v) { return v; }
  static QM_INLINE double min(const double &v) { return v; }
};

#endif /* QUILLMORESTATS_SIMD_VECTOR_H */
