#!/usr/bin/env bash
# The 3-D Secure road (the gateway's redirect page, the issuer's password page typed into as a payer would,
# the gateway's last page) through the framework's 3-D Secure page beside a bare engine program loading the
# same three pages, in one run against one sandbox gateway. Prints both medians and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" != "--against-gateway" ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOBRIX_BUILD_BENCH=ON >/dev/null
  cmake --build build --parallel 4 --target obrix_ThreeDSecureBench obrix-sandbox-gateway >/dev/null
  runner=()
  if [[ -z "${DISPLAY:-}" ]]; then runner=(xvfb-run -a -s "-screen 0 1280x1024x24"); fi
  exec "${runner[@]}" scripts/with-sandbox-gateway bench/three-d-secure-vs-webkit.sh --against-gateway
fi

out=$(mktemp "${TMPDIR:-/tmp}/obrix-bench-XXXXXX.json")
trap 'rm -f "$out"' EXIT
build/bench/obrix_ThreeDSecureBench --benchmark_repetitions="${REPETITIONS:-3}" \
  --benchmark_out="$out" --benchmark_out_format=json
python3 - "$out" <<'PY'
import json, sys
rows = {b["run_name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
for name, reference in (("BM_OTPPage", "BM_BareWebKit_ContextPerPayment"), ("BM_OTPPage", "BM_BareWebKit"),
                        ("BM_OTPPage_DefaultStoreKept", "BM_BareWebKit")):
    if name in rows and reference in rows:
        print(f"{name} {rows[name]:.1f} ms / {reference} {rows[reference]:.1f} ms = {rows[name] / rows[reference]:.2f}")
PY
