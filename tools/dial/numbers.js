// Numbers as the table file has them. Reading is the core's, the plug-in's
// one grammar (decimal, optional sign, '.', exponent; no hexadecimal,
// Infinity or NaN; white space as C has it, so no no-break space); writing
// gives the shortest text that reads back as the same double.

export function tableNumbers(core) {
  const parse = (text) => core.readNumber(text);
  return {
    parse,
    // Number#toString is shortest round-trip, and only -0 needs help; the
    // text is read back to prove the table would hold the same double.
    format(value) {
      const text = Object.is(value, -0) ? "-0" : String(value);
      const back = parse(text);
      if (back === null || !Object.is(back, value)) throw new Error(`${value} has no table text`);
      return text;
    },
  };
}

// A number for a person to read: at most digits decimals.
export function formatShort(value, digits = 2) {
  if (!Number.isFinite(value)) return String(value);
  return Number(value.toFixed(digits)).toString();
}
