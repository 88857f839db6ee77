#!/usr/bin/env bash
# One service-list request through the framework's gateway client against the curl command-line tool
# making the same POST (same headers, same bytes, same CA file) to the same sandbox gateway.
# Prints whole-process times of both, run in turn, with their ratio; then both again in process
# through the benchmark harness. RUNS (default 20) sets the number of whole-process runs of each.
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

client=(build/bench/obrix_ServiceListBench --once)
tool=(curl -sS --fail -o /dev/null --cacert "$OBRIX_CA_FILE"
      -H "KeyId: $OBRIX_BENCH_KEY_ID" -H "hmac: $OBRIX_BENCH_HMAC" -H "Content-Type: application/json" -H "Accept:"
      --data-binary "@$work/body.json" "https://$OBRIX_GATEWAY_SERVICE_HOST/GW2/TxnReqListener")

# Seconds one run of the command takes, wall clock.
time_once() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null || { echo "bench: '$1' failed" >&2; exit 1; }
  local end=$EPOCHREALTIME
  echo "$start $end" | awk '{ printf "%.6f\n", $2 - $1 }'
}

"${client[@]}" && "${tool[@]}"  # warm-up, and both must succeed
: >"$work/pairs"
for ((i = 0; i < runs; i++)); do
  echo "$(time_once "${client[@]}") $(time_once "${tool[@]}")" >>"$work/pairs"
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
client_median=$(cut -d' ' -f1 "$work/pairs" | median)
tool_median=$(cut -d' ' -f2 "$work/pairs" | median)
ratio_median=$(awk '{ print $1 / $2 }' "$work/pairs" | median)
echo "whole process, $runs runs each, in turn:"
printf '  NetworkHandler (one request, process start included)  median %.1f ms\n' "$(awk -v s="$client_median" 'BEGIN { print s * 1000 }')"
printf '  curl tool (the same POST)                             median %.1f ms\n' "$(awk -v s="$tool_median" 'BEGIN { print s * 1000 }')"
printf '  ratio NetworkHandler / curl, median of the pairs      %.2f\n' "$ratio_median"

echo "in process, per request:"
build/bench/obrix_ServiceListBench --benchmark_min_time=2
