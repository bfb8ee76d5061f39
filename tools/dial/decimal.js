// Decimal numbers as the author types them, with exact arithmetic: a scale's
// labels and the factors between units are decimal texts, and 10 mph is
// 16.09344 km/h exactly, where doubles would give 16.093439999999998.
// A decimal is {digits, scale}: the value digits * 10^-scale, digits a
// BigInt, scale an integer.

const DECIMAL = /^\s*([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?\s*$/;

// The decimal a text gives (sign, digits, '.', exponent), or null.
export function parseDecimal(text) {
  const match = DECIMAL.exec(text);
  if (!match) return null;
  const [, sign, whole, fraction = "", exponent = "0"] = match;
  if (whole === "" && fraction === "") return null;
  const exponentValue = Number(exponent);
  if (!Number.isSafeInteger(exponentValue) || Math.abs(exponentValue) > 400) return null;
  const magnitude = BigInt(`${whole}${fraction}`);
  const digits = sign === "-" ? -magnitude : magnitude;
  return normal({ digits, scale: fraction.length - exponentValue });
}

// Trailing zeros dropped, so that equal values have equal forms.
function normal({ digits, scale }) {
  if (digits === 0n) return { digits: 0n, scale: 0 };
  while (scale > 0 && digits % 10n === 0n) {
    digits /= 10n;
    --scale;
  }
  return { digits, scale };
}

function atScale({ digits, scale }, wanted) {
  return wanted >= scale ? digits * 10n ** BigInt(wanted - scale) : digits / 10n ** BigInt(scale - wanted);
}

export function add(a, b) {
  const scale = Math.max(a.scale, b.scale);
  return normal({ digits: atScale(a, scale) + atScale(b, scale), scale });
}

export function subtract(a, b) {
  return add(a, { digits: -b.digits, scale: b.scale });
}

export function multiply(a, b) {
  return normal({ digits: a.digits * b.digits, scale: a.scale + b.scale });
}

// a / b: exact when the quotient ends, else rounded to 17 significant
// digits (more than a double holds). null when b is zero.
export function divide(a, b) {
  if (b.digits === 0n) return null;
  // a / b = (a.digits * 10^k / b.digits) * 10^-(a.scale - b.scale + k), k
  // large enough for 17 significant digits and for every ending quotient of
  // this size (a quotient that ends needs at most log2(b.digits) places,
  // under four per digit).
  const length = (value) => (value < 0n ? -value : value).toString().length;
  const k = Math.max(0, 18 - length(a.digits) + length(b.digits)) + 4 * length(b.digits);
  const numerator = a.digits * 10n ** BigInt(k);
  let digits = numerator / b.digits;
  const remainder = numerator % b.digits;
  let scale = a.scale - b.scale + k;
  if (remainder !== 0n) {
    const drop = length(digits) - 17;
    if (drop > 0) {
      const unit = 10n ** BigInt(drop);
      const half = unit / 2n;
      const magnitude = digits < 0n ? -digits : digits;
      const rounded = ((magnitude + half) / unit) * (digits < 0n ? -1n : 1n);
      digits = rounded;
      scale -= drop;
    }
  }
  return normal({ digits, scale });
}

export function fromInteger(value) {
  return { digits: BigInt(value), scale: 0 };
}

export function compare(a, b) {
  const difference = subtract(a, b).digits;
  return difference < 0n ? -1 : difference > 0n ? 1 : 0;
}

// The decimal's plain text: digits and a point, no exponent ("16.09344",
// "-0.5", "1200").
export function decimalText({ digits, scale }) {
  const negative = digits < 0n;
  let text = (negative ? -digits : digits).toString();
  if (scale <= 0) {
    text += "0".repeat(-scale);
  } else {
    text = text.padStart(scale + 1, "0");
    text = `${text.slice(0, -scale)}.${text.slice(-scale)}`;
  }
  return negative ? `-${text}` : text;
}
