#!/usr/bin/env bash
# One service-list request through the framework's gateway client against the curl command-line tool
# making the same POST (same headers, same bytes, same trust: the system store and the gateway's CA file)
# to the same sandbox gateway. Prints the wall and CPU times of both as whole processes, run in turn, with
# their ratios; then both again in process through the benchmark harness, per request. RUNS (default 20)
# sets the number of whole-process runs of each.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" != "--against-gateway" ]]; then
  scripts/setup
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOBRIX_BUILD_BENCH=ON >/dev/null
  cmake --build build --parallel "$(nproc 2>/dev/null || echo 4)" \
    --target obrix_ServiceListBench obrix-sandbox-gateway >/dev/null
  exec scripts/with-sandbox-gateway bench/service-list-vs-curl.sh --against-gateway
fi

runs=${RUNS:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/obrix-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The sandbox's published test merchant.
printf '%s' '{"ss":"1","msg":{"merchantTxnRef":"BENCH-1","amount":"1.00"}}' >"$work/body.json"
export OBRIX_BENCH_BODY="$work/body.json"
export OBRIX_BENCH_KEY_ID=sandbox-merchant
OBRIX_BENCH_HMAC=$(openssl dgst -sha256 -hmac sandbox-merchant-secret -r <"$work/body.json" | cut -d' ' -f1)
export OBRIX_BENCH_HMAC
# The client trusts the system store and the CA file; the curl tool, given one file, gets both in it.
system_store=$(curl-config --ca)
[[ -r "$system_store" ]] || { echo "bench: the system trust store $system_store cannot be read" >&2; exit 1; }
cat "$system_store" "$OBRIX_CA_FILE" >"$work/trust.pem"
export OBRIX_BENCH_TRUST="$work/trust.pem"

client=(build/bench/obrix_ServiceListBench --once)
tool=(curl -sS --fail -o /dev/null --cacert "$OBRIX_BENCH_TRUST"
      -H "KeyId: $OBRIX_BENCH_KEY_ID" -H "hmac: $OBRIX_BENCH_HMAC" -H "Content-Type: application/json" -H "Accept:"
      --data-binary "@$work/body.json" "https://$OBRIX_GATEWAY_SERVICE_HOST/GW2/TxnReqListener")

# Seconds one run of the command takes: wall clock, and CPU (user and system) of its whole process.
time_once() {
  local TIMEFORMAT='%3R %3U %3S' timing
  timing=$( { time "$@" >/dev/null 2>"$work/stderr"; } 2>&1 ) ||
    { echo "bench: '$1' failed" >&2; cat "$work/stderr" >&2; exit 1; }
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$timing"
}

"${client[@]}" && "${tool[@]}"  # warm-up, and both must succeed
: >"$work/client" && : >"$work/tool"
for ((i = 0; i < runs; i++)); do
  time_once "${client[@]}" >>"$work/client"
  time_once "${tool[@]}" >>"$work/tool"
done
paste -d' ' "$work/client" "$work/tool" >"$work/runs"  # client wall, client cpu, tool wall, tool cpu

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_median() { cut -d' ' -f"$1" "$work/runs" | median; }
ratio_median() { awk -v a="$1" -v b="$2" '{ print ($b > 0) ? $a / $b : 0 }' "$work/runs" | median; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
echo "whole process, $runs runs each, in turn (medians):"
printf '  NetworkHandler (one request, process start included)  wall %6s ms   cpu %6s ms\n' \
  "$(ms "$(column_median 1)")" "$(ms "$(column_median 2)")"
printf '  curl tool (the same POST)                             wall %6s ms   cpu %6s ms\n' \
  "$(ms "$(column_median 3)")" "$(ms "$(column_median 4)")"
printf '  ratio NetworkHandler / curl, median of the pairs      wall %6.2f      cpu %6.2f\n' \
  "$(ratio_median 1 3)" "$(ratio_median 2 4)"

echo "in process, per request (cpu_ms: the client's process, or the curl process spawned):"
build/bench/obrix_ServiceListBench --benchmark_min_time=2
