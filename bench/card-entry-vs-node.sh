#!/usr/bin/env bash
# Types six public test card numbers key by key through the card entry kit (type detection, number
# check, display grouping) and through the npm packages credit-card-type and card-validator under
# Node, and prints both per-keystroke figures side by side. Then the whole card number field: a
# 16-digit Visa number typed from empty into a real field (its editing rule: type lookups, both
# checks, grouping, text and caret set), against Node doing its steps for the same keystrokes.
#   bench/card-entry-vs-node.sh            (build folder: build, or BUILD_DIR)
# Needs cmake, ninja, node and npm with access to the npm registry.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target obrix_CardEntryBench >/dev/null

node_dir=$(mktemp -d)
trap 'rm -rf "$node_dir"' EXIT
npm install --prefix "$node_dir" --no-save --no-audit --no-fund --loglevel=error \
  card-validator@10 credit-card-type@10 >/dev/null
versions=$(cd "$node_dir" && node -e \
  'for (const p of ["card-validator", "credit-card-type"]) process.stdout.write(p + "@" + require(p + "/package.json").version + " ")')

native_json=$("$build/bench/obrix_CardEntryBench" --benchmark_filter='^(BM_TypeCardNumbers|BM_NumberFieldTypeVisa)$' \
  --benchmark_format=json --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null)
node_json=$(NODE_PATH="$node_dir/node_modules" node bench/card-entry-node.js)
node_visa_json=$(BENCH_NUMBERS=4111111111111111 NODE_PATH="$node_dir/node_modules" node bench/card-entry-node.js)

NATIVE_SIDE="$native_json" NODE_SIDE="$node_json" NODE_VISA="$node_visa_json" VERSIONS="$versions" node -e '
  const median = name => JSON.parse(process.env.NATIVE_SIDE).benchmarks.find(
    b => b.run_name === name && b.aggregate_name === "median");
  const row = (name, ns) => console.log(name.padEnd(40) + (ns.toFixed(1) + " ns").padStart(12));
  const compare = (title, nativeName, nativeNs, nodeSide) => {
    console.log(title);
    row(nativeName, nativeNs);
    row("Node " + process.version, nodeSide.ns_per_keystroke);
    console.log("Node / C++: " + (nodeSide.ns_per_keystroke / nativeNs).toFixed(1) + "x");
  };
  const nodeSide = JSON.parse(process.env.NODE_SIDE);
  compare("time per keystroke, " + nodeSide.keystrokes + " keystrokes over six test card numbers",
          "card entry kit (C++, median of 3)", median("BM_TypeCardNumbers").per_keystroke * 1e9, nodeSide);
  const visa = JSON.parse(process.env.NODE_VISA);
  compare("time per keystroke, a 16-digit Visa typed from empty (" + visa.keystrokes + " keystrokes)",
          "card number field (C++, median of 3)", median("BM_NumberFieldTypeVisa").per_keystroke * 1e9, visa);
  console.log("  Node packages: " + process.env.VERSIONS.trim());
'
