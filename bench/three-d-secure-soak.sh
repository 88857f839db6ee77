#!/usr/bin/env bash
# Memory over many 3-D Secure payments in one process (obrix_ThreeDSecureSoakBench): prints the resident memory
# and the heap in use before and after, and the growth per payment after the warm-up. SOAK_PAYMENTS (150) and
# SOAK_WARMUP (1) set the run.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" != "--against-gateway" ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOBRIX_BUILD_BENCH=ON >/dev/null
  cmake --build build --parallel 4 --target obrix_ThreeDSecureSoakBench obrix-sandbox-gateway >/dev/null
  runner=()
  if [[ -z "${DISPLAY:-}" ]]; then runner=(xvfb-run -a -s "-screen 0 1280x1024x24"); fi
  exec "${runner[@]}" scripts/with-sandbox-gateway bench/three-d-secure-soak.sh --against-gateway
fi

build/bench/obrix_ThreeDSecureSoakBench
