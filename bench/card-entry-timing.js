// What the two Node sides of card-entry-vs-node.sh share: the keystrokes (six public test card numbers
// typed digit by digit, or BENCH_NUMBERS, comma-separated) and the timing, in CPU time as the kit's
// figure is taken (on a shared machine the wall clock also counts other processes' turns).
'use strict';

function keystrokes() {
  const numbers = process.env.BENCH_NUMBERS ? process.env.BENCH_NUMBERS.split(',') :
    ['4111111111111111', '2223003122003222', '378282246310005',
     '6011111111111117', '3530111333300000', '36227206271667'];
  const typed = [];
  for (const number of numbers) for (let i = 1; i <= number.length; i++) typed.push(number.slice(0, i));
  return typed;
}

// Runs typeAll (one pass over the keystrokes, returning a number that depends on the results) for
// BENCH_SECONDS of CPU time after a warm-up and prints one JSON line:
// {"ns_per_keystroke": ..., "keystrokes": ..., "checksum": ...}.
function report(typeAll, keystrokeCount) {
  const cpuNs = () => {
    const used = process.cpuUsage();
    return (used.user + used.system) * 1000;
  };
  let sink = 0;
  for (let warm = Date.now(); Date.now() - warm < 500;) sink += typeAll();
  const budget = Number(process.env.BENCH_SECONDS || 2) * 1e9;
  let rounds = 0;
  const start = cpuNs();
  while (cpuNs() - start < budget) {
    for (let i = 0; i < 200; i++) sink += typeAll();
    rounds += 200;
  }
  const elapsed = cpuNs() - start;
  console.log(JSON.stringify({ns_per_keystroke: elapsed / (rounds * keystrokeCount), keystrokes: keystrokeCount,
                              checksum: sink % 1000}));
}

module.exports = {keystrokes, report};
