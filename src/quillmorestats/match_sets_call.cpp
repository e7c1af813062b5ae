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

}  // namespace

/* sets: a list of character vectors; ids: the ranked IDs (unique). Returns
 * list(ranks, size, setSize): the ranks of every set's distinct members
 * found in ids, ascending, set after set; per set the number found and the
 * number of distinct non-empty, non-NA members given. */
extern "C" SEXP qmMatchSets(SEXP sets, SEXP ids) {
  if (TYPEOF(sets) != VECSXP) Rf_error("'sets' must be a list");
  if (TYPEOF(ids) != STRSXP) Rf_error("'ids' must be a character vector");
  if (Rf_xlength(ids) > INT_MAX || Rf_xlength(sets) > INT_MAX)
    Rf_error("'sets' and 'ids' may have at most %d elements", INT_MAX);
  const int nSets = Rf_length(sets);
  const int n = Rf_length(ids);
  long long total = 0, maxLen = 0;
  for (int s = 0; s < nSets; ++s) {
    SEXP set = VECTOR_ELT(sets, s);
    if (TYPEOF(set) != STRSXP) Rf_error("set %d of 'sets' is not a character vector", s + 1);
    total += Rf_xlength(set);
    if (Rf_xlength(set) > maxLen) maxLen = Rf_xlength(set);
  }
  if (total > INT_MAX) Rf_error("'sets' have more than %d members in all", INT_MAX);

  Translations made;
  made.count = 0;
  R_ProtectWithIndex(made.strings = Rf_allocVector(STRSXP, 0), &made.index);
  SEXP size = Rf_protect(Rf_allocVector(INTSXP, nSets));
  SEXP setSize = Rf_protect(Rf_allocVector(INTSXP, nSets));
  int *found = INTEGER(size);
  int *distinct = INTEGER(setSize);

  PointerTable idTable;
  initTable(idTable, tableBits(n));
  for (int i = 0; i < n; ++i) {
    SEXP ch = canonical(STRING_ELT(ids, i), made);
    const uint64_t slot = findSlot(idTable, ch);
    if (idTable.slots[slot].stamp != idTable.stamp) { /* the first occurrence wins */
      idTable.slots[slot].stamp = idTable.stamp;
      idTable.slots[slot].key = ch;
      idTable.slots[slot].value = i + 1;
    }
  }

  /* Per set: found ranks de-duplicated with a stamp per rank, then sorted
   * in place; absent IDs de-duplicated in a small table cleared by bumping
   * its stamp. Strings are looked up by address first: only a miss reads
   * the string itself. NA and "" are single cached objects. */
  int *seen = (int *)R_alloc((size_t)n + 1, sizeof(int));
  for (int i = 0; i <= n; ++i) seen[i] = -1;
  int *all = (int *)R_alloc(total > 0 ? (size_t)total : 1, sizeof(int));
  PointerTable absent;
  initTable(absent, tableBits(maxLen));

  int *scratch = (int *)R_alloc(maxLen > 0 ? (size_t)maxLen : 1, sizeof(int));
  int rankBits = 1;
  while (rankBits < 31 && (1LL << rankBits) <= n) ++rankBits;

  int pairs = 0;
  for (int s = 0; s < nSets; ++s) {
    SEXP set = VECTOR_ELT(sets, s);
    const SEXP *members = STRING_PTR_RO(set);
    const int start = pairs;
    int nAbsent = 0;
    ++absent.stamp;
    const R_xlen_t len = Rf_xlength(set);
    for (R_xlen_t i = 0; i < len; ++i) {
      /* The slots are scattered over a table larger than the fastest caches:
       * ask for the slot of a later member while this one is looked up. */
      if (i + prefetchDistance < len)
        prefetch(&idTable.slots[hashPointer(members[i + prefetchDistance], idTable.shift)]);
      SEXP ch = members[i];
      if (ch == NA_STRING || ch == R_BlankString) continue;
      uint64_t slot = findSlot(idTable, ch);
      if (idTable.slots[slot].stamp != idTable.stamp && needsTranslation(ch)) {
        ch = canonical(ch, made);
        slot = findSlot(idTable, ch);
      }
      if (idTable.slots[slot].stamp == idTable.stamp) {
        const int rank = idTable.slots[slot].value;
        if (seen[rank] != s) {
          seen[rank] = s;
          all[pairs++] = rank;
        }
      } else {
        const uint64_t a = findSlot(absent, ch);
        if (absent.slots[a].stamp != absent.stamp) {
          absent.slots[a].stamp = absent.stamp;
          absent.slots[a].key = ch;
          ++nAbsent;
        }
      }
    }
    if (pairs - start < 64)
      std::sort(all + start, all + pairs);
    else
      radixSort(all + start, scratch, pairs - start, rankBits);
    found[s] = pairs - start;
    distinct[s] = pairs - start + nAbsent;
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
  if (TYPEOF(x) != STRSXP && TYPEOF(x) != INTSXP)
    Rf_error("'x' must be a character or integer vector");
  if (TYPEOF(counts) != INTSXP) Rf_error("'counts' must be an integer vector");
  const int nPieces = Rf_length(counts);
  const int *c = INTEGER(counts);
  R_xlen_t total = 0;
  for (int i = 0; i < nPieces; ++i) {
    if (c[i] == NA_INTEGER || c[i] < 0) Rf_error("'counts' must be non-negative");
    total += c[i];
  }
  if (total != Rf_xlength(x)) Rf_error("'counts' must add up to length(x)");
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
