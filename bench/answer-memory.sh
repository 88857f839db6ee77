#!/usr/bin/env bash
# Peak memory (maximum resident set, kB) of one process that makes one service-list request through the
# gateway client: a normal answer, a 50 MiB answer under the answer bound, and the same 50 MiB answer with
# the bound lifted above it. Each case runs in a process of its own, so its peak is its own.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" != "--against-gateway" ]]; then
  scripts/setup
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOBRIX_BUILD_BENCH=ON >/dev/null
  cmake --build build --parallel "$(nproc 2>/dev/null || echo 4)" \
    --target obrix_ServiceListBench obrix-sandbox-gateway >/dev/null
  exec scripts/with-sandbox-gateway bench/answer-memory.sh --against-gateway
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/obrix-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
printf '%s' '{"ss":"1","msg":{"merchantTxnRef":"BENCH-1","amount":"1.00"}}' >"$work/body.json"
export OBRIX_BENCH_BODY="$work/body.json"

# case name, merchant key identifier, its secret, answer bound (empty: the default)
peak() {
  local name=$1 key=$2 secret=$3 bound=$4 outcome
  export OBRIX_BENCH_KEY_ID=$key
  OBRIX_BENCH_HMAC=$(openssl dgst -sha256 -hmac "$secret" -r <"$work/body.json" | cut -d' ' -f1)
  export OBRIX_BENCH_HMAC
  if env ${bound:+OBRIX_MAX_ANSWER_BYTES=$bound} /usr/bin/time -f %M -o "$work/peak" \
      build/bench/obrix_ServiceListBench --once; then outcome=answer; else outcome=error; fi
  printf '%-44s %-7s %8s kB\n' "$name" "$outcome" "$(tail -1 "$work/peak")"
}

printf '%-44s %-7s %11s\n' case outcome "peak RSS"
peak "normal answer" sandbox-merchant sandbox-merchant-secret ""
peak "50 MiB answer, default bound (4 MiB)" sandbox-scenario:large-body sandbox-scenario-secret ""
peak "50 MiB answer, bound lifted to 64 MiB" sandbox-scenario:large-body sandbox-scenario-secret 67108864
