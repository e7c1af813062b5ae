#!/usr/bin/env bash
# bash bench/chain-proposal/run.sh [SOURCE_ROOT] [PROPOSALS]: builds
# chain_proposal.cpp against SOURCE_ROOT's src/ (the package root by
# default, or a checkout of another commit) with R's -O2 and runs it. Run it
# under taskset on one core; the checksum is the same for every build whose
# chain gives the same scores.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$here/../..}
s=$root/src/quillmorestats
out=$(mktemp -d)
g++ -std=gnu++14 -O2 -DNDEBUG -I"$s" -I"$root/src" -o "$out/chain_proposal" \
  "$here/chain_proposal.cpp" "$s/simd.cpp" "$s/multilevel_swap.cpp" "$s/multilevel_scorers.cpp" \
  "$s/score_at_members.cpp" "$s/multilevel_complement.cpp" "$root/src/absolute.cpp" \
  "$root/src/cumsum.cpp" "$root/src/misses.cpp" "$root/src/hits.cpp"
"$out/chain_proposal" "${2:-1000000}"
rm -rf "$out"
