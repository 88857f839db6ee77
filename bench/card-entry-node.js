// The Node side of card-entry-vs-node.sh: the same keystrokes through credit-card-type (detection),
// card-validator (validation) and a grouping by the detected type's gaps (display form).
// BENCH_NUMBERS (comma-separated) types other numbers instead of the six.
// Prints one JSON line: {"ns_per_keystroke": ..., "keystrokes": ...}.
'use strict';
const creditCardType = require('credit-card-type');
const cardValidator = require('card-validator');

const numbers = process.env.BENCH_NUMBERS ? process.env.BENCH_NUMBERS.split(',') :
  ['4111111111111111', '2223003122003222', '378282246310005',
   '6011111111111117', '3530111333300000', '36227206271667'];
const typed = [];
for (const number of numbers) for (let i = 1; i <= number.length; i++) typed.push(number.slice(0, i));

function format(digits, type) {
  if (!type) return digits;
  const max = Math.max(...type.lengths);
  let grouped = '';
  let from = 0;
  for (const gap of type.gaps) {
    if (digits.length <= gap) break;
    grouped += digits.slice(from, gap) + '-';
    from = gap;
  }
  return grouped + digits.slice(from, max);
}

let sink = 0;
function typeAll() {
  for (const text of typed) {
    const types = creditCardType(text);
    const verdict = cardValidator.number(text);
    const grouped = format(text, types[0]);
    sink += grouped.length + (verdict.isValid ? 1 : 0) + (verdict.isPotentiallyValid ? 2 : 0);
  }
}

const seconds = Number(process.env.BENCH_SECONDS || 2);
for (let warm = Date.now(); Date.now() - warm < 500;) typeAll();
let rounds = 0;
const start = process.hrtime.bigint();
const budget = BigInt(Math.round(seconds * 1e9));
while (process.hrtime.bigint() - start < budget) {
  for (let i = 0; i < 100; i++) typeAll();
  rounds += 100;
}
const elapsed = Number(process.hrtime.bigint() - start);
console.log(JSON.stringify({ns_per_keystroke: elapsed / (rounds * typed.length), keystrokes: typed.length,
                            checksum: sink % 1000}));
