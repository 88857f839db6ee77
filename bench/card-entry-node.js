// The npm packages' side of card-entry-vs-node.sh (NPM_PACKAGES=1): the same keystrokes
// (card-entry-timing.js) through credit-card-type (detection), card-validator (validation) and a
// grouping by the detected type's gaps (display form). Their rules are theirs, not the kit's.
'use strict';
const creditCardType = require('credit-card-type');
const cardValidator = require('card-validator');
const {keystrokes, report} = require('./card-entry-timing');

const typed = keystrokes();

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

function typeAll() {
  let sink = 0;
  for (const text of typed) {
    const types = creditCardType(text);
    const verdict = cardValidator.number(text);
    const grouped = format(text, types[0]);
    sink += grouped.length + (verdict.isValid ? 1 : 0) + (verdict.isPotentiallyValid ? 2 : 0);
  }
  return sink;
}

report(typeAll, typed.length);
