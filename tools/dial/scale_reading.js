// What the numerals read beside a scale's marks make of its labels: a read
// is kept only where the scale agrees with it, since a wrong label taken
// silently is worse than none. The sure reads must lie on one line of the
// scale, by angle or by the marks' order (a scale's numbers rise evenly,
// mark by mark, whether the marks are evenly spaced or not), and be whole
// multiples of half its step (a misread digit repeated along the scale
// would make a line too: 8, 18, 28); an irregular scale must at least rise
// or fall throughout, over four labels at least. Off the line a read is dropped, and a numeral that
// was not sure is taken only where its shape agrees with the number the
// line puts there. Marks between two labelled ones are labelled by even
// division where they are evenly spaced. All labels are decimal texts.

import { decimalText, divide, fromInteger, multiply, parseDecimal, subtract } from "./decimal.js";
import { divideEvenly } from "./labels.js";

// A digit is sure from this likeness to its best template and this lead
// over the next digit.
export const SURE = { score: 0.75, margin: 0.05 };
// A digit the line foretells is seen when its likeness reaches this and
// falls short of the best digit's by no more than lag.
const FORETOLD = { score: 0.7, lag: 0.08 };
// A scale that is no line is taken only from digits this sure.
const IRREGULAR_SCORE = 0.85;

// reads: one per major mark in the needle's order, {angle, read}, read
// being null or {text, glyphs}: text the characters read ("?" for a digit
// not known), glyphs one per character, a digit {char (null when not
// known), score, margin, scores (the likeness to each digit)} and a minus
// or point {char}. Returns {labels, linear}: labels [{text, how} | null]
// for the majors, how "read" for a sure read on the scale's line,
// "checked" for a numeral whose shape agrees with the line's number there;
// linear whether the labels lie on a line (by angle or by the marks'
// order), so that the scale's numbers rise evenly from major to major.
export function checkedLabels(reads) {
  const sure = [];
  reads.forEach(({ angle, read }, index) => {
    const value = read && isSureRead(read) ? parseDecimal(read.text) : null;
    if (value !== null) sure.push({ index, x: angle, value, number: Number(read.text), text: read.text });
  });
  const labels = reads.map(() => null);
  if (sure.length < 3) return { labels, linear: false };
  const byIndex = sure.map((entry) => ({ ...entry, x: entry.index }));
  const lines = [bestLine(sure, typicalGap(reads.map((entry) => entry.angle)), false), bestLine(byIndex, 1, true)]
    .filter((line) => line && line.support.length >= 3 && line.support.length >= 0.6 * sure.length);
  if (lines.length) {
    const line = lines.sort((a, b) => b.support.length - a.support.length)[0];
    const quantum = halfStep(line.support);
    if (quantum === null || !line.support.every((entry) => isMultiple(entry.value, quantum))) {
      return { labels, linear: false };
    }
    for (const entry of line.support) labels[entry.index] = { text: entry.text, how: "read" };
    reads.forEach(({ angle, read }, index) => {
      if (labels[index] || !read) return;
      const foretold = foretoldText(line, line.byIndex ? index : angle, quantum);
      if (foretold !== null && agrees(read, foretold)) labels[index] = { text: foretold, how: "checked" };
    });
    return { labels, linear: true };
  }
  // No line: an irregular scale, taken only when four of its surest reads
  // or more rise or fall along it (a few off it dropped). (Three would
  // take a clock's I, II and III for 1, 11 and 111.)
  const surest = sure.filter((entry) => Math.min(...glyphScores(reads[entry.index].read)) >= IRREGULAR_SCORE);
  const run = longestMonotone(surest);
  if (run.length >= 4 && run.length >= 0.75 * surest.length) {
    for (const entry of run) labels[entry.index] = { text: entry.text, how: "read" };
  }
  return { labels, linear: false };
}

function glyphScores(read) {
  return read.glyphs.filter((glyph) => "score" in glyph).map((glyph) => glyph.score);
}

// Whether a read is a number as scales print them (no leading zero), each
// of its digits sure.
export function isSureRead(read) {
  return /^-?(0|[1-9]\d*)(\.\d+)?$/.test(read.text) && read.glyphs.every((glyph) => !("score" in glyph) ||
    (glyph.char !== null && glyph.score >= SURE.score && glyph.margin >= SURE.margin));
}

// The median distance between neighbouring x.
function typicalGap(xs) {
  const gaps = xs.slice(1).map((x, i) => Math.abs(x - xs[i])).sort((a, b) => a - b);
  return gaps.length ? gaps[gaps.length >> 1] : 1;
}

// The line through two of the points that most others lie on, within a
// quarter of a step (gap: the x between neighbouring marks):
// {support, at(x), step, byIndex}, or null when all values are equal.
function bestLine(points, gap, byIndex) {
  let best = null;
  for (let a = 0; a < points.length; ++a) {
    for (let b = a + 1; b < points.length; ++b) {
      const p = points[a];
      const q = points[b];
      if (q.x === p.x || q.number === p.number) continue;
      const slope = (q.number - p.number) / (q.x - p.x);
      const at = (x) => p.number + slope * (x - p.x);
      const tolerance = 0.25 * Math.abs(slope) * gap;
      const support = points.filter((point) => Math.abs(point.number - at(point.x)) <= tolerance);
      const residual = support.reduce((sum, point) => sum + (point.number - at(point.x)) ** 2, 0);
      if (best === null || support.length > best.support.length ||
        (support.length === best.support.length && residual < best.residual)) {
        best = { support, at, residual, step: Math.abs(slope) * gap, byIndex };
      }
    }
  }
  return best;
}

// Half the smallest rise between neighbouring values on the line: the
// finest division its labels keep to. Null when none rises.
function halfStep(support) {
  const sorted = [...support].sort((a, b) => a.index - b.index);
  let step = null;
  for (let i = 1; i < sorted.length; ++i) {
    const rise = subtract(sorted[i].value, sorted[i - 1].value);
    const magnitude = rise.digits < 0n ? { ...rise, digits: -rise.digits } : rise;
    if (magnitude.digits !== 0n && (step === null || Number(decimalText(magnitude)) < Number(decimalText(step)))) {
      step = magnitude;
    }
  }
  return step === null ? null : divide(step, fromInteger(2));
}

function isMultiple(value, quantum) {
  const quotient = divide(value, quantum);
  return quotient !== null && quotient.scale <= 0;
}

// The label the line puts at x, as a whole multiple of quantum, when the
// line passes within a quarter of a step of one; else null.
function foretoldText(line, x, quantum) {
  const at = line.at(x);
  const q = Number(decimalText(quantum));
  const count = Math.round(at / q);
  if (Math.abs(at - count * q) > 0.25 * line.step) return null;
  return decimalText(multiply(quantum, fromInteger(count)));
}

// Whether a read's shape agrees with a label text: the same characters in
// number and kind, each digit near enough the best likeness.
function agrees(read, text) {
  if (read.glyphs.length !== text.length) return false;
  return read.glyphs.every((glyph, i) => {
    if (!("score" in glyph)) return glyph.char === text[i];
    const likeness = glyph.scores[text[i]];
    if (likeness === undefined) return false;
    const best = Math.max(...Object.values(glyph.scores));
    return likeness >= FORETOLD.score && likeness >= best - FORETOLD.lag;
  });
}

// The longest run of entries (in order) whose values rise throughout or
// fall throughout.
function longestMonotone(entries) {
  let best = [];
  for (const sense of [1, -1]) {
    const runs = entries.map(() => null);
    entries.forEach((entry, i) => {
      let longest = [entry];
      for (let j = 0; j < i; ++j) {
        if (sense * (entry.number - entries[j].number) > 0 && runs[j].length + 1 > longest.length) {
          longest = [...runs[j], entry];
        }
      }
      runs[i] = longest;
    });
    for (const run of runs) if (run && run.length > best.length) best = run;
  }
  return best;
}

// The labels of all a scale's marks in the needle's order ({angle, label,
// kept}, label a text or null): each run of unlabelled marks between two
// labelled ones, when the marks are evenly spaced there (every gap within
// a tenth of their mean), the step between them is a decimal that ends (no
// scale divides 1 into thirds) and none of them is kept (a major mark
// whose number the scale does not foretell), labelled by even division.
// Returns {labels, divided}: the labels, and the indices of those added.
export function dividedLabels(marks) {
  const labels = marks.map((mark) => mark.label);
  const divided = new Set();
  let last = -1;
  marks.forEach((mark, i) => {
    if (mark.label === null) return;
    if (last >= 0 && i - last >= 2) {
      const mean = (mark.angle - marks[last].angle) / (i - last);
      const even = marks.slice(last + 1, i + 1).every((other, k) =>
        Math.abs(other.angle - marks[last + k].angle - mean) <= 0.1 * Math.abs(mean));
      const kept = marks.slice(last + 1, i).some((other) => other.kept);
      if (even && !kept && dividesExactly(marks[last].label, mark.label, i - last)) {
        divideEvenly(marks[last], mark, i - last).forEach(({ label }, k) => {
          labels[last + 1 + k] = label;
          divided.add(last + 1 + k);
        });
      }
    }
    last = i;
  });
  return { labels, divided };
}

// Whether the span from one label to another divides into parts without
// a remainder in decimal.
function dividesExactly(from, to, parts) {
  const span = subtract(parseDecimal(to), parseDecimal(from));
  const step = divide(span, fromInteger(parts));
  return step !== null && decimalText(multiply(step, fromInteger(parts))) === decimalText(span);
}

// The units of two scales, each {labels: [{angle, label}]} (its labelled
// marks): their labels at like angles stand in the ratio of two of the
// input's scale units ({unit, factor}), whose factors say which is which.
// Returns [unit of the first, unit of the second], or null when the ratio
// names no pair of units (or more than one).
export function unitsOfScales(scales, units) {
  if (scales.length !== 2) return null;
  const lines = scales.map((scale) => fittedLine(scale.labels));
  if (lines.includes(null)) return null;
  // The angles both scales cover, at either end of their overlap.
  const low = Math.max(...lines.map((line) => line.low));
  const high = Math.min(...lines.map((line) => line.high));
  if (!(high > low)) return null;
  // (Near a shared zero the ratio says nothing.)
  const large = (line, value) => Math.abs(value) >= 0.1 * line.range;
  const ratios = [low, high].map((angle) => [lines[0].at(angle), lines[1].at(angle)])
    .filter(([a, b]) => large(lines[0], a) && large(lines[1], b)).map(([a, b]) => a / b);
  if (ratios.length === 0) return null;
  const named = [];
  for (const first of units) {
    for (const second of units) {
      // Values a in the first unit and b in the second show one input:
      // a * factor1 = b * factor2.
      const expected = Number(second.factor) / Number(first.factor);
      if (first !== second && ratios.every((ratio) => Math.abs(ratio / expected - 1) <= 0.015)) {
        named.push([first.unit, second.unit]);
      }
    }
  }
  return named.length === 1 ? named[0] : null;
}

// The least-squares line of labels over angles: {at(angle), low, high,
// range} (the angles and the labels' span), or null with fewer than two
// labels.
function fittedLine(labelled) {
  const points = labelled.map(({ angle, label }) => [angle, Number(label)]);
  if (points.length < 2) return null;
  const n = points.length;
  const mx = points.reduce((sum, [x]) => sum + x, 0) / n;
  const my = points.reduce((sum, [, y]) => sum + y, 0) / n;
  const sxx = points.reduce((sum, [x]) => sum + (x - mx) ** 2, 0);
  if (sxx === 0) return null;
  const slope = points.reduce((sum, [x, y]) => sum + (x - mx) * (y - my), 0) / sxx;
  const angles = points.map(([x]) => x);
  const values = points.map(([, y]) => y);
  return { at: (angle) => my + slope * (angle - mx), low: Math.min(...angles), high: Math.max(...angles),
    range: Math.max(...values) - Math.min(...values) };
}
