/* .Call entry: gene sets matched against the IDs of a ranked list, all sets in
 * one pass. Strings are compared as R's match() compares them: by their
 * cached CHARSXP, after bringing every non-ASCII string that is not marked
 * UTF-8 to its UTF-8 form, so that the same ID read in two encodings still
 * matches. */
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "checks.h"
#include "entry_support.h"
#include "routines.h"

namespace {

bool isAscii(SEXP ch) {
  for (const unsigned char *c = (const unsigned char *)R_CHAR(ch); *c; ++c)
    if (*c >= 0x80) return false;
  return true;
}

/* Needs a UTF-8 copy to compare with strings marked UTF-8. */
bool needsTranslation(SEXP ch) {
  const cetype_t ce = Rf_getCharCE(ch);
  return ce != CE_UTF8 && ce != CE_BYTES && !isAscii(ch);
}

/* Open addressing on CHARSXP addresses; `slots` is a power of two. */
struct Slot {
  SEXP key;
  int value;
  int stamp; /* live when equal to the table's stamp */
};

struct PointerTable {
  Slot *slots;
  uint64_t mask;
  int shift;
  int stamp;
};

/* A full 64-bit mix (MurmurHash3's finaliser), then the top bits: node
 * addresses share their low bits and differ in regular steps, which simpler
 * multiplicative hashes map onto clusters of slots. */
uint64_t hashPointer(SEXP p, int shift) {
  uint64_t x = (uint64_t)(uintptr_t)p;
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x >> shift;
}

const R_xlen_t prefetchDistance = 16;

/* Sorts k non-negative ints below 2^bits ascending: least significant byte
 * first, one counting pass per byte. Unlike a comparison sort it does not
 * branch on the data, which for random ranks costs several times less. */
void radixSort(int *values, int *scratch, int k, int bits) {
  int *from = values, *to = scratch;
  for (int shift = 0; shift < bits; shift += 8) {
    int count[257] = {0};
    for (int i = 0; i < k; ++i) ++count[((from[i] >> shift) & 0xff) + 1];
    for (int b = 1; b <= 256; ++b) count[b] += count[b - 1];
    for (int i = 0; i < k; ++i) to[count[(from[i] >> shift) & 0xff]++] = from[i];
    int *t = from;
    from = to;
    to = t;
  }
  if (from != values) std::memcpy(values, from, sizeof(int) * (size_t)k);
}

inline void prefetch(const void *address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

/* Returns the slot of key: live if present, free otherwise. */
uint64_t findSlot(const PointerTable &t, SEXP key) {
  uint64_t i = hashPointer(key, t.shift);
  while (t.slots[i].stamp == t.stamp && t.slots[i].key != key) i = (i + 1) & t.mask;
  return i;
}

/* log2 of the number of slots: at least twice the keys. */
int tableBits(long long count) {
  int bits = 4;
  while ((1ULL << bits) < (uint64_t)count * 2) ++bits;
  return bits;
}

void initTable(PointerTable &t, int bits) {
  const uint64_t slots = 1ULL << bits;
  t.slots = (Slot *)R_alloc(slots, sizeof(Slot));
  for (uint64_t i = 0; i < slots; ++i) t.slots[i].stamp = 0;
  t.mask = slots - 1;
  t.shift = 64 - bits;
  t.stamp = 1;
}


/* The UTF-8 forms made for strings that needed one, in a list that grows as
 * needed and stays protected, so that the hash tables may hold their
 * addresses. */
struct Translations {
  SEXP strings;
  PROTECT_INDEX index;
  int count;
};

/* The string as the tables key it: itself, or its UTF-8 form. */
SEXP canonical(SEXP ch, Translations &made) {
  if (!needsTranslation(ch)) return ch;
  if (made.count == Rf_length(made.strings)) {
    SEXP bigger = Rf_allocVector(STRSXP, 2 * made.count + 16);
    for (int i = 0; i < made.count; ++i) SET_STRING_ELT(bigger, i, STRING_ELT(made.strings, i));
    REPROTECT(made.strings = bigger, made.index);
  }
  SEXP utf8 = Rf_mkCharCE(Rf_translateCharUTF8(ch), CE_UTF8);
  SET_STRING_ELT(made.strings, made.count++, utf8);
  return utf8;
}

/* The ranked IDs as keys of idTable, value rank; the first occurrence wins. */
void indexIds(SEXP ids, int n, PointerTable &idTable, Translations &made) {
  initTable(idTable, tableBits(n));
  for (int i = 0; i < n; ++i) {
    SEXP ch = canonical(STRING_ELT(ids, i), made);
    const uint64_t slot = findSlot(idTable, ch);
    if (idTable.slots[slot].stamp != idTable.stamp) {
      idTable.slots[slot].stamp = idTable.stamp;
      idTable.slots[slot].key = ch;
      idTable.slots[slot].value = i + 1;
    }
  }
}

/* What matching needs besides the sets: the ID table, per rank the last set
 * that found it (seen), the absent IDs of the current set, and the scratch
 * of the radix sort. */
struct Matcher {
  PointerTable idTable, absent;
  int *seen, *scratch;
  int rankBits;
  Translations *made;
};

/* The ranks of set s's distinct members found among the IDs into out,
 * ascending; returns their number and sets *nAbsent to the number of
 * distinct absent members. Found ranks are de-duplicated with a stamp per
 * rank, then sorted in place; absent IDs in a small table cleared by bumping
 * its stamp. Strings are looked up by address first: only a miss reads the
 * string itself. NA and "" are single cached objects. */
int matchSet(SEXP set, int s, Matcher &m, int *out, int *nAbsent) {
  const SEXP *members = STRING_PTR_RO(set);
  int found = 0;
  *nAbsent = 0;
  ++m.absent.stamp;
  const R_xlen_t len = Rf_xlength(set);
  for (R_xlen_t i = 0; i < len; ++i) {
    /* The slots are scattered over a table larger than the fastest caches:
     * ask for the slot of a later member while this one is looked up. */
    if (i + prefetchDistance < len)
      prefetch(&m.idTable.slots[hashPointer(members[i + prefetchDistance], m.idTable.shift)]);
    SEXP ch = members[i];
    if (ch == NA_STRING || ch == R_BlankString) continue;
    uint64_t slot = findSlot(m.idTable, ch);
    if (m.idTable.slots[slot].stamp != m.idTable.stamp && needsTranslation(ch)) {
      ch = canonical(ch, *m.made);
      slot = findSlot(m.idTable, ch);
    }
    if (m.idTable.slots[slot].stamp == m.idTable.stamp) {
      const int rank = m.idTable.slots[slot].value;
      if (m.seen[rank] != s) {
        m.seen[rank] = s;
        out[found++] = rank;
      }
    } else {
      const uint64_t a = findSlot(m.absent, ch);
      if (m.absent.slots[a].stamp != m.absent.stamp) {
        m.absent.slots[a].stamp = m.absent.stamp;
        m.absent.slots[a].key = ch;
        ++*nAbsent;
      }
    }
  }
  if (found < 64)
    std::sort(out, out + found);
  else
    radixSort(out, m.scratch, found, m.rankBits);
  return found;
}

}  // namespace

/* sets: a list of character vectors; ids: the ranked IDs (unique). Returns
 * list(ranks, size, setSize): the ranks of every set's distinct members
 * found in ids, ascending, set after set; per set the number found and the
 * number of distinct non-empty, non-NA members given. */
extern "C" SEXP qmMatchSets(SEXP sets, SEXP ids) {
  const SetList shape = checkSetList(sets, ids);
  const int nSets = shape.nSets, n = shape.nIds;

  Translations made;
  made.count = 0;
  R_ProtectWithIndex(made.strings = Rf_allocVector(STRSXP, 0), &made.index);
  SEXP size = Rf_protect(Rf_allocVector(INTSXP, nSets));
  SEXP setSize = Rf_protect(Rf_allocVector(INTSXP, nSets));
  Matcher m;
  m.made = &made;
  indexIds(ids, n, m.idTable, made);
  m.seen = (int *)R_alloc((size_t)n + 1, sizeof(int));
  for (int i = 0; i <= n; ++i) m.seen[i] = -1;
  initTable(m.absent, tableBits(shape.maxLength));
  m.scratch = (int *)R_alloc(shape.maxLength > 0 ? (size_t)shape.maxLength : 1, sizeof(int));
  m.rankBits = 1;
  while (m.rankBits < 31 && (1LL << m.rankBits) <= n) ++m.rankBits;
  int *all = (int *)R_alloc(shape.total > 0 ? (size_t)shape.total : 1, sizeof(int));

  int pairs = 0;
  for (int s = 0; s < nSets; ++s) {
    int nAbsent;
    const int found = matchSet(VECTOR_ELT(sets, s), s, m, all + pairs, &nAbsent);
    pairs += found;
    INTEGER(size)[s] = found;
    INTEGER(setSize)[s] = found + nAbsent;
  }

  SEXP ranks = Rf_protect(Rf_allocVector(INTSXP, pairs));
  if (pairs > 0) std::memcpy(INTEGER(ranks), all, sizeof(int) * (size_t)pairs);
  SEXP items[] = {ranks, size, setSize};
  const char *names[] = {"ranks", "size", "setSize"};
  SEXP result = namedList(items, names, 3);
  Rf_unprotect(4); /* made.strings, size, setSize, ranks */
  return result;
}

/* x cut into a list of consecutive pieces of counts[i] elements: the
 * leading edges (IDs) or member ranks (integers) of many sets from one
 * vector. */
extern "C" SEXP qmSplitByCounts(SEXP x, SEXP counts) {
  checkPieces(x, counts);
  const int nPieces = Rf_length(counts);
  const int *c = INTEGER(counts);
  SEXP result = Rf_protect(Rf_allocVector(VECSXP, nPieces));
  R_xlen_t at = 0;
  for (int i = 0; i < nPieces; ++i) {
    SEXP piece = Rf_allocVector(TYPEOF(x), c[i]);
    SET_VECTOR_ELT(result, i, piece);
    if (TYPEOF(x) == INTSXP) {
      if (c[i] > 0) std::memcpy(INTEGER(piece), INTEGER(x) + at, sizeof(int) * (size_t)c[i]);
      at += c[i];
    } else {
      for (int j = 0; j < c[i]; ++j) SET_STRING_ELT(piece, j, STRING_ELT(x, at++));
    }
  }
  Rf_unprotect(1); /* result */
  return result;
}
