// The scale's unit: a dial may be labelled in another unit than the one the
// plug-in's input comes in (mph on a km/h speed, bar on a kPa pressure).
// The author picks it once; every label is then turned into the input's
// unit exactly, in decimal, and only the result is read as a double.

import { decimalText, divide, multiply, parseDecimal } from "./decimal.js";

// For each input unit, the units a scale may carry and how many input units
// one of them is, as exact decimal texts (the international mile; the
// kilogram-force of standard gravity; the pound-force per square inch of
// both).
const SCALE_UNITS = {
  "km/h": [["km/h", "1"], ["mph", "1.609344"], ["m/s", "3.6"]],
  kPa: [["kPa", "1"], ["bar", "100"], ["MPa", "1000"], ["kgf/cm2", "98.0665"], ["psi", "6.894757293168"]],
};

// The units a scale on this input may be labelled in, {unit, factor}: the
// input's own unit first.
export function scaleUnits(inputUnit) {
  const units = SCALE_UNITS[inputUnit] ?? [[inputUnit, "1"]];
  return units.map(([unit, factor]) => ({ unit, factor }));
}

// The input, as decimal text, for a label in the scale's unit; null when
// the label is not a decimal number.
export function labelToInput(label, factor) {
  const value = parseDecimal(label);
  return value === null ? null : decimalText(multiply(value, parseDecimal(factor)));
}

// The label, as decimal text, of an input (a double): exact when the
// quotient ends, as 16.09344 km/h gives 10 mph.
export function inputToLabel(input, factor) {
  const value = parseDecimal(String(input));
  return value === null ? null : decimalText(divide(value, parseDecimal(factor)));
}
