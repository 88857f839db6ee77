#!/usr/bin/env bash
# Block-wise RSA (PKCS #1 v1.5, 2048-bit key) of 1 KiB and 64 KiB: the framework against a floor in the same
# process that does the same work with the crypto library by hand (the key read once beforehand, one context
# per call, every block through it), on the same key and data, in interleaved runs (Google Benchmark's random
# interleaving of repetitions). Rows and their floors:
#   OpenSSL_RSA_EncryptDataWithPEM (the key read from PEM on every call)  against  BM_FloorEncrypt
#   OpenSSL_RSA_DecryptDataWithPEM (the private key read from PEM)        against  BM_FloorDecrypt
#   RSAEncryptDataWithPublicKey (a platform key held by the caller)       against  BM_FloorEncrypt
# The openssl tool only checks agreement first, byte for byte: it decrypts every block the framework
# encrypted, and the framework decrypts every block the tool encrypted, back to the same data.
# REPETITIONS (default 9) sets the repetitions of each row, MIN_TIME (default 0.5) their seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
if [[ -z "${BUILD_DIR:-}" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOBRIX_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --parallel 4 --target obrix_RSABlockwiseBench >/dev/null
ours=$build/bench/obrix_RSABlockwiseBench

repetitions=${REPETITIONS:-9}
min_time=${MIN_TIME:-0.5}
work=$(mktemp -d "${TMPDIR:-/tmp}/obrix-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

openssl genrsa -traditional -out "$work/private.pem" 2048 2>/dev/null
openssl rsa -in "$work/private.pem" -pubout -out "$work/public.pem" 2>/dev/null
k=256
chunk=$((k - 11))
for size in 1024 65536; do head -c "$size" /dev/urandom >"$work/data-$size"; done

# The tool takes one block a run: split the input and run pkeyutl on every piece, outputs joined in order.
tool_blocks() {  # encrypt|decrypt in out
  local dir=$work/split-$1 size=$chunk key=(-pubin -inkey "$work/public.pem")
  [[ $1 == decrypt ]] && size=$k key=(-inkey "$work/private.pem")
  rm -rf "$dir"; mkdir "$dir"
  split -a 4 -d -b "$size" "$2" "$dir/p"
  : >"$3"
  for piece in "$dir"/p*; do
    openssl pkeyutl "-$1" "${key[@]}" -pkeyopt rsa_padding_mode:pkcs1 -in "$piece" >>"$3"
  done
}

for size in 1024 65536; do
  data=$work/data-$size
  "$ours" --encrypt "$work/public.pem" "$data" "$work/ours.enc"
  tool_blocks decrypt "$work/ours.enc" "$work/check-tool"
  tool_blocks encrypt "$data" "$work/tool.enc"
  "$ours" --decrypt "$work/private.pem" "$work/tool.enc" "$work/check-ours"
  if ! cmp -s "$data" "$work/check-tool" || ! cmp -s "$data" "$work/check-ours"; then
    echo "bench: the framework and the openssl tool do not agree on $size bytes" >&2
    exit 1
  fi
done
echo "agreement: the tool and the framework decrypt each other's blocks of 1 KiB and 64 KiB to the same bytes"
echo

OBRIX_BENCH_DIR=$work "$ours" --benchmark_filter='^BM_(EncryptWithPEM|DecryptWithPEM|PlatformKeyEncrypt|FloorEncrypt|FloorDecrypt)/' \
  --benchmark_repetitions="$repetitions" --benchmark_min_time="$min_time" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true 2>/dev/null >"$work/results"
# Median lines: "BM_Name/SIZE_median  WALL ms  CPU ms  ..."
awk '
  $1 ~ /_median$/ { name = $1; sub(/_median$/, "", name); wall[name] = $2; cpu[name] = $4 }
  END {
    printf "%-34s %10s %10s %10s %10s\n", "median of '"$repetitions"', ms", "wall", "cpu", "floor cpu", "ratio"
    split("EncryptWithPEM FloorEncrypt DecryptWithPEM FloorDecrypt PlatformKeyEncrypt FloorEncrypt", pairs, " ")
    for (i = 1; i <= 6; i += 2)
      for (s = 0; s < 2; s++) {
        size = s ? 65536 : 1024
        row = "BM_" pairs[i] "/" size; floor = "BM_" pairs[i + 1] "/" size
        if (!(row in cpu) || !(floor in cpu)) { print "bench: no result for " row > "/dev/stderr"; exit 1 }
        printf "%-34s %10.3f %10.3f %10.3f %10.2f\n", row, wall[row], cpu[row], cpu[floor], cpu[row] / cpu[floor]
      }
  }' "$work/results"
