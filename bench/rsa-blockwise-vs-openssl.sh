#!/usr/bin/env bash
# Block-wise RSA encryption and decryption (PKCS #1 v1.5, 2048-bit key) of 1 KiB and 64 KiB through the
# framework against the openssl tool's pkeyutl, on the same data and the same key files in the same run.
# pkeyutl handles one block a run, so the tool's side is one pkeyutl per chunk (k - 11 bytes to encrypt,
# k bytes to decrypt); the framework's side is one process for the whole buffer. Each side's output is
# checked by the other side. RUNS (default 5) sets the runs of each; medians are printed, then the
# framework again in process through the benchmark harness, and the library's own per-block speed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
if [[ -z "${BUILD_DIR:-}" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOBRIX_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --parallel 4 --target obrix_RSABlockwiseBench >/dev/null
ours=$build/bench/obrix_RSABlockwiseBench

runs=${RUNS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/obrix-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

openssl genrsa -traditional -out "$work/private.pem" 2048 2>/dev/null
openssl rsa -in "$work/private.pem" -pubout -out "$work/public.pem" 2>/dev/null
k=256
chunk=$((k - 11))
for size in 1024 65536; do head -c "$size" /dev/urandom >"$work/data-$size"; done

# The tool, block by block: split the input and run pkeyutl on every piece, outputs joined in order.
tool_encrypt() {  # in out
  local dir=$work/split-enc; rm -rf "$dir"; mkdir "$dir"
  split -a 4 -d -b "$chunk" "$1" "$dir/p"
  : >"$2"
  for piece in "$dir"/p*; do
    openssl pkeyutl -encrypt -pubin -inkey "$work/public.pem" -pkeyopt rsa_padding_mode:pkcs1 -in "$piece" >>"$2"
  done
}
tool_decrypt() {  # in out
  local dir=$work/split-dec; rm -rf "$dir"; mkdir "$dir"
  split -a 4 -d -b "$k" "$1" "$dir/p"
  : >"$2"
  for piece in "$dir"/p*; do
    openssl pkeyutl -decrypt -inkey "$work/private.pem" -pkeyopt rsa_padding_mode:pkcs1 -in "$piece" >>"$2"
  done
}
ours_encrypt() { "$ours" --encrypt "$work/public.pem" "$1" "$2"; }
ours_decrypt() { "$ours" --decrypt "$work/private.pem" "$1" "$2"; }

seconds() {  # command... : wall seconds of one run
  local start=$EPOCHREALTIME
  "$@" || { echo "bench: '$1' failed" >&2; exit 1; }
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-26s %14s %14s %10s\n' "whole job, median of $runs" "framework ms" "openssl ms" "tool/ours"
for size in 1024 65536; do
  data=$work/data-$size
  # Cross-check first: each side decrypts what the other encrypted.
  ours_encrypt "$data" "$work/ours.enc"; tool_decrypt "$work/ours.enc" "$work/check1"
  tool_encrypt "$data" "$work/tool.enc"; ours_decrypt "$work/tool.enc" "$work/check2"
  cmp -s "$data" "$work/check1" && cmp -s "$data" "$work/check2" || { echo "bench: outputs do not agree" >&2; exit 1; }
  for op in encrypt decrypt; do
    input=$data; [[ $op == decrypt ]] && input=$work/ours.enc
    : >"$work/times"
    for ((i = 0; i < runs; i++)); do
      echo "$(seconds ours_$op "$input" "$work/out") $(seconds tool_$op "$input" "$work/out")" >>"$work/times"
    done
    o=$(cut -d' ' -f1 "$work/times" | median)
    t=$(cut -d' ' -f2 "$work/times" | median)
    awk -v n="$op $size bytes" -v o="$o" -v t="$t" 'BEGIN { printf "%-26s %14.2f %14.2f %10.1f\n", n, o * 1000, t * 1000, t / o }'
  done
done

echo
echo "framework in process (same key and data; the key read from PEM on every call):"
OBRIX_BENCH_DIR=$work "$ours" --benchmark_min_time=1 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E "^(Benchmark|BM_.*_median)"
echo
echo "the library's own floor: openssl speed's time per 2048-bit block (its own key) times the blocks:"
openssl speed -seconds 2 rsa2048 2>/dev/null | awk -v chunk="$chunk" '
  /^rsa 2048 bits/ {
    sign = $4; verify = $5  # seconds per private-key and per public-key operation
    for (i = 0; i < 2; i++) {
      size = i ? 65536 : 1024; blocks = int((size + chunk - 1) / chunk)
      printf "  %5d bytes, %3d blocks: encrypt %.2f ms, decrypt %.2f ms\n", size, blocks, blocks * verify * 1000, blocks * sign * 1000
    }
  }'
