#!/bin/sh
# All variants of the micro-benchmark, one after another, on one core.
C=${1:-13}; R=${2:-20}
echo "uptime: $(uptime)"
echo "cursor lanes W=8, fill only:";          NOBUCKET=1 SKIPVEC=1 taskset -c $C ./mb $R | grep us
echo "cursor lanes W=8, whole:";              NOBUCKET=1 taskset -c $C ./mb $R | grep us
echo "bucket lookup, 0/2 steps + loop, fill only:"; for v in 0 2 3; do VARIANT=$v SKIPVEC=1 taskset -c $C ./mb $R | grep us; done
echo "approx lanes W=8: fill only / + scan passes / whole:"; for s in 1 2 0; do APPROX=1 SKIPVEC=$s taskset -c $C ./mb $R | grep us; done
echo "approx lanes W=4 whole:";               APPROX=1 W=4 taskset -c $C ./mb $R | grep us
echo "uptime: $(uptime)"
