// Numbers as the table file has them. Reading is the core's, the plug-in's
// one grammar (decimal, optional sign, '.', exponent; no hexadecimal,
// Infinity or NaN; white space as C has it, so no no-break space); writing
// gives the shortest text that reads back as the same double.

export function tableNumbers(core) {
  return {
    parse: (text) => core.readNumber(text),
    // Number#toString gives a finite double's shortest text that reads back
    // as the same double, in a form the table's grammar reads (digits, '.',
    // "e+21"); only -0 needs help. (The tests read it back through the core.)
    format(value) {
      if (!Number.isFinite(value)) throw new Error(`${value} has no table text`);
      return Object.is(value, -0) ? "-0" : String(value);
    },
  };
}

// A number for a person to read: at most digits decimals.
export function formatShort(value, digits = 2) {
  if (!Number.isFinite(value)) return String(value);
  return Number(value.toFixed(digits)).toString();
}
