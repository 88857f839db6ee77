#!/usr/bin/env bash
# The card entry kit's keystroke (type lookup, number check, display grouping) side by side with the
# same rules written in plain JavaScript under Node (bench/card-entry-port.js): six public test card
# numbers typed key by key through both, first checked to agree on every keystroke, then timed in
# turns (ROUNDS, 5 by default), each side in CPU time. Prints every round and the medians.
# Then the whole card number field (a 16-digit Visa typed from empty into a real field: its editing
# rule with both type lookups, both checks, the grouping, the text and the caret) beside the port's
# keystroke over the same sixteen keystrokes.
# NPM_PACKAGES=1 also times the npm packages credit-card-type and card-validator (rules of their own;
# needs npm with access to the registry).
#   bench/card-entry-vs-node.sh            (build folder: build, or BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-5}
bench=$build/bench/obrix_CardEntryBench

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target obrix_CardEntryBench >/dev/null

if ! diff <("$bench" --keystrokes) <(BENCH_CHECK=1 node bench/card-entry-port.js) >/dev/null; then
  echo "the port and the kit disagree on a keystroke:" >&2
  diff <("$bench" --keystrokes) <(BENCH_CHECK=1 node bench/card-entry-port.js) >&2 || true
  exit 1
fi

# One figure in ns per keystroke from either side's JSON.
kit_ns() {  # benchmark name
  "$bench" --benchmark_filter="^$1\$" --benchmark_min_time=1 --benchmark_format=json 2>/dev/null |
    node -e 'let s = ""; process.stdin.on("data", d => s += d).on("end", () =>
      console.log((JSON.parse(s).benchmarks[0].per_keystroke * 1e9).toFixed(1)))'
}
node_ns() {  # script, environment...
  local script=$1; shift
  env BENCH_SECONDS=1 "$@" node "$script" | node -e 'let s = ""; process.stdin.on("data", d => s += d).on("end", () =>
    console.log(JSON.parse(s).ns_per_keystroke.toFixed(1)))'
}
median() { tr ' ' '\n' | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

visa=4111111111111111
kit=() port=() field=() port_visa=()
echo "ns per keystroke, CPU time; six test card numbers, 93 keystrokes"
printf '%-8s %12s %14s %8s   %16s %14s\n' round "kit (C++)" "port (Node)" "kit/port" "field, Visa" "port, Visa"
for ((r = 1; r <= rounds; r++)); do
  k=$(kit_ns BM_TypeCardNumbers)
  p=$(node_ns bench/card-entry-port.js)
  f=$(kit_ns BM_NumberFieldTypeVisa)
  pv=$(node_ns bench/card-entry-port.js BENCH_NUMBERS=$visa)
  kit+=("$k") port+=("$p") field+=("$f") port_visa+=("$pv")
  printf '%-8s %12s %14s %8s   %16s %14s\n' "$r" "$k" "$p" "$(awk "BEGIN {printf \"%.2f\", $k / $p}")" "$f" "$pv"
done
mk=$(echo "${kit[*]}" | median) mp=$(echo "${port[*]}" | median)
printf '%-8s %12s %14s %8s   %16s %14s\n' median "$mk" "$mp" "$(awk "BEGIN {printf \"%.2f\", $mk / $mp}")" \
  "$(echo "${field[*]}" | median)" "$(echo "${port_visa[*]}" | median)"
echo "  Node $(node --version); the kit's rows are BM_TypeCardNumbers and BM_NumberFieldTypeVisa"

if [[ "${NPM_PACKAGES:-}" == 1 ]]; then
  node_dir=$(mktemp -d)
  trap 'rm -rf "$node_dir"' EXIT
  npm install --prefix "$node_dir" --no-save --no-audit --no-fund --loglevel=error \
    card-validator@10 credit-card-type@10 >/dev/null
  versions=$(cd "$node_dir" && node -e \
    'for (const p of ["card-validator", "credit-card-type"]) process.stdout.write(p + "@" + require(p + "/package.json").version + " ")')
  echo "npm packages (${versions% }): $(node_ns bench/card-entry-node.js NODE_PATH="$node_dir/node_modules") ns" \
    "per keystroke, $(node_ns bench/card-entry-node.js NODE_PATH="$node_dir/node_modules" BENCH_NUMBERS=$visa) for the Visa"
fi
