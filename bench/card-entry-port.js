// The card entry kit's keystroke rules written in plain JavaScript, for card-entry-vs-node.sh: the
// default register's card types with their prefixes and groupings, detection by the longest prefix
// (at most six digits; the earliest type among equals; a new unknown type when none matches), the
// number check's flags, and the display grouping. The same keystrokes as obrix_CardEntryBench's
// BM_TypeCardNumbers (card-entry-timing.js). BENCH_CHECK=1 prints each keystroke's type, flags and
// grouping instead of timing.
'use strict';
const {keystrokes, report} = require('./card-entry-timing');

const VALID = 1024, TOO_LONG = 512, INCOMPLETE = 128, LUHN_FAILED = 64;

function ranges(...pairs) {
  const prefixes = [];
  for (const [first, last] of pairs) for (let v = first; v <= last; v++) prefixes.push(String(v));
  return prefixes;
}

class CardType {
  constructor(name, cvcLength, prefixes, grouping = [4, 4, 4, 4]) {
    this.name = name;
    this.cvcLength = cvcLength;
    this.prefixes = prefixes;
    this.grouping = grouping;
    this.maxLength = grouping.reduce((a, b) => a + b, 0);
  }

  // The length's flag together with the Luhn test's, as the kit's validateOpt gives them.
  validate(number) {
    const length = number.length;
    const lengthFlag = length === this.maxLength ? VALID : length < this.maxLength ? INCOMPLETE : TOO_LONG;
    if (length === 0) return lengthFlag | INCOMPLETE;
    if (length !== this.maxLength) return lengthFlag | LUHN_FAILED;
    return lengthFlag | (luhn(number) ? VALID : LUHN_FAILED);
  }
}

function luhn(number) {
  let sum = 0;
  let doubled = false;
  for (let i = number.length - 1; i >= 0; i--) {
    const c = number.charCodeAt(i);
    let value = c >= 48 && c <= 57 ? c - 48 : 0;
    if (doubled) {
      value *= 2;
      if (value > 9) value -= 9;
    }
    sum += value;
    doubled = !doubled;
  }
  return sum % 10 === 0;
}

const unknownPrefixes = [];
const unknown = () => new CardType('Unknown', 0, unknownPrefixes);

const defaultTypes = [
  new CardType('Visa', 3, ranges([4, 4])),
  new CardType('Master', 3, ranges([51, 55], [2221, 2720])),
  new CardType('Amex', 4, ranges([34, 34], [37, 37]), [4, 6, 5]),
  new CardType('JCB', 3, ranges([3528, 3589], [3088, 3088], [3096, 3096], [3112, 3112], [3158, 3158], [3337, 3337])),
  new CardType('China UnionPay', 3, ranges([62, 62])),
  new CardType('Discover', 3, ranges([65, 65], [6011, 6011], [622126, 622925], [644, 649])),
  new CardType('Dinners Club', 3, ranges([300, 305], [309, 309], [36, 36], [38, 39], [2014, 2014], [2149, 2149]),
               [4, 6, 4]),
];

// A digit trie over every prefix, built once; the node that ends a prefix names the first type that holds it.
class CardTypeRegister {
  constructor(types) {
    this.root = CardTypeRegister.node();
    for (const type of types)
      for (const prefix of type.prefixes) {
        let node = this.root;
        for (let i = 0; i < prefix.length; i++) {
          const digit = prefix.charCodeAt(i) - 48;
          node = node.next[digit] || (node.next[digit] = CardTypeRegister.node());
        }
        if (!node.type) node.type = type;
      }
  }

  static node() {
    return {next: new Array(10).fill(null), type: null};
  }

  find(text) {
    let node = this.root;
    let found = null;
    for (let i = 0; i < text.length && i < 6; i++) {
      const digit = text.charCodeAt(i) - 48;
      if (digit < 0 || digit > 9 || !(node = node.next[digit])) break;
      if (node.type) found = node.type;
    }
    return found || unknown();
  }
}

// The digits in the groups of the type the register finds for them; digits beyond its length dropped.
class CardNumberFormatter {
  constructor(separator, register) {
    this.separator = separator;
    this.register = register;
    this.currCardType = null;
  }

  format(digits) {
    const type = this.currCardType = this.register.find(digits);
    let grouped = '';
    let at = 0;
    for (let i = 0; i < type.grouping.length && at < digits.length; i++) {
      if (i > 0) grouped += this.separator;
      grouped += digits.slice(at, at + type.grouping[i]);
      at += type.grouping[i];
    }
    return grouped;
  }
}

const typed = keystrokes();
const register = new CardTypeRegister(defaultTypes);
const formatter = new CardNumberFormatter('-', register);

function typeAll() {
  let sink = 0;
  for (const text of typed) {
    const flags = register.find(text).validate(text);
    const grouped = formatter.format(text);
    sink += grouped.length + flags;
  }
  return sink;
}

if (process.env.BENCH_CHECK) {
  for (const text of typed) {
    const type = register.find(text);
    console.log([text, type.name, type.validate(text), formatter.format(text)].join(' '));
  }
} else {
  report(typeAll, typed.length);
}
