// The labels of a scale's marks, proposed from those the author has given
// (0, 20 -> 40, 60, ...), and a stretch of the scale divided evenly. Labels
// are decimal texts, worked on exactly (decimal.js), so that 0.1 steps stay
// 0.3 and not 0.30000000000000004.

import { add, decimalText, divide, fromInteger, multiply, parseDecimal, subtract } from "./decimal.js";

// The label proposed for entry index of a sequence of marks in angle order,
// labels[i] being a mark's label text or null: the line through the two
// labelled entries nearest it, between them when it lies between, else
// beyond the two nearest on one side; null when fewer than two are
// labelled. The entries are evenly spaced in label, as a scale's major
// marks are (and its minor marks between them).
export function proposeLabel(labels, index) {
  const known = [];
  labels.forEach((text, i) => {
    const value = text === null || text === undefined || i === index ? null : parseDecimal(text);
    if (value !== null) known.push({ i, value });
  });
  const before = known.filter((entry) => entry.i < index);
  const after = known.filter((entry) => entry.i > index);
  let pair;
  if (before.length && after.length) pair = [before[before.length - 1], after[0]];
  else if (before.length >= 2) pair = before.slice(-2);
  else if (after.length >= 2) pair = after.slice(0, 2);
  else return null;
  const [a, b] = pair;
  const step = divide(multiply(subtract(b.value, a.value), fromInteger(index - a.i)), fromInteger(b.i - a.i));
  return decimalText(add(a.value, step));
}

// The marks between two labelled marks of a linear stretch, the stretch cut
// into parts even parts: [{label, angle}] for the parts - 1 marks inside,
// from the first's side. from and to are {label (text), angle}.
export function divideEvenly(from, to, parts) {
  const low = parseDecimal(from.label);
  const high = parseDecimal(to.label);
  if (low === null || high === null || !Number.isInteger(parts) || parts < 2) return [];
  const span = subtract(high, low);
  const marks = [];
  for (let i = 1; i < parts; ++i) {
    marks.push({
      label: decimalText(add(low, divide(multiply(span, fromInteger(i)), fromInteger(parts)))),
      angle: from.angle + ((to.angle - from.angle) * i) / parts,
    });
  }
  return marks;
}

// The marks the author labels, in the order given: the major ones when the
// finder tells them apart (a mark's major), or when the marks come in two
// clearly different lengths, the long ones; else all of them.
export function majorMarks(marks) {
  if (marks.some((mark) => typeof mark.major === "boolean")) return marks.filter((mark) => mark.major);
  const lengths = marks.map((mark) => mark.outer - mark.inner).sort((a, b) => a - b);
  if (lengths.length < 3) return marks;
  // The widest gap between neighbouring lengths splits them, when it is a
  // third of the longest and leaves at least two long marks.
  let gap = 0;
  let split = 0;
  for (let i = 1; i < lengths.length; ++i) {
    if (lengths[i] - lengths[i - 1] > gap) {
      gap = lengths[i] - lengths[i - 1];
      split = (lengths[i] + lengths[i - 1]) / 2;
    }
  }
  const long = marks.filter((mark) => mark.outer - mark.inner > split);
  return gap >= lengths[lengths.length - 1] / 3 && long.length >= 2 ? long : marks;
}

// The marks in the order the needle passes them: sense is 1 for a needle
// turning clockwise from InitialAngle, -1 for one turning back.
export function inNeedleOrder(marks, sense) {
  return [...marks].sort((a, b) => sense * (a.angle - b.angle));
}

// The mark nearest angle among marks, when within tolerance degrees; else
// null.
export function nearestMark(marks, angle, tolerance) {
  let best = null;
  for (const mark of marks) {
    const distance = Math.abs(mark.angle - angle);
    if (distance <= tolerance && (best === null || distance < Math.abs(best.angle - angle))) best = mark;
  }
  return best;
}
