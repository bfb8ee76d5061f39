// Reading the numerals beside a scale's marks, without a browser: digits
// drawn here (the 5x7 pixel font of dials.mjs, which no template is drawn
// from) turned and read back against the skeletons' templates; what the
// reads make of a scale's labels (kept only where the scale agrees); even
// division; two scales' units from their labels; and whole dials read.
import assert from "node:assert/strict";
import { test } from "node:test";
import { findScales, finderWindow } from "../../tools/dial/finder.js";
import { classify, croppedGlyph, glyphForm, holesOf, skeletonTemplates, waistOf } from "../../tools/dial/glyphs.js";
import { faceInk, readScaleLabels } from "../../tools/dial/numerals.js";
import { SURE, checkedLabels, dividedLabels, unitsOfScales } from "../../tools/dial/scale_reading.js";
import { scaleUnits } from "../../tools/dial/units.js";
import { DIALS, FONT, SIZE, drawDial } from "./dials.mjs";

const templates = skeletonTemplates();

// A character of the 5x7 font drawn at cell pixels a dot, turned by turn
// degrees, then turned back as the reader turns a label upright (bilinear
// samples), as a glyph: its coverage cropped to its ink.
function turnedGlyph(char, cell, turn) {
  const size = Math.ceil(9 * cell);
  const ink = (x, y) => {
    // The drawn character's frame: turned by turn about the middle.
    const a = (turn * Math.PI) / 180;
    const dx = x - size / 2;
    const dy = y - size / 2;
    const u = dx * Math.cos(a) + dy * Math.sin(a) + 2.5 * cell;
    const v = -dx * Math.sin(a) + dy * Math.cos(a) + 3.5 * cell;
    const column = Math.floor(u / cell);
    const row = Math.floor(v / cell);
    return column >= 0 && column < 5 && row >= 0 && row < 7 && FONT[char][row][column] === "1" ? 1 : 0;
  };
  // The drawing, 4 x 4 samples a pixel.
  const drawn = new Float32Array(size * size);
  for (let y = 0; y < size; ++y) {
    for (let x = 0; x < size; ++x) {
      let sum = 0;
      for (let s = 0; s < 16; ++s) sum += ink(x + ((s % 4) + 0.5) / 4, y + (Math.floor(s / 4) + 0.5) / 4);
      drawn[y * size + x] = sum / 16;
    }
  }
  // Turned back upright, twice as fine.
  const at = (x, y) => (x < 0 || y < 0 || x >= size || y >= size ? 0 : drawn[y * size + x]);
  const out = new Float32Array(4 * size * size);
  const a = (-turn * Math.PI) / 180;
  for (let y = 0; y < 2 * size; ++y) {
    for (let x = 0; x < 2 * size; ++x) {
      const dx = (x + 0.5) / 2 - size / 2;
      const dy = (y + 0.5) / 2 - size / 2;
      const fx = size / 2 + dx * Math.cos(a) + dy * Math.sin(a) - 0.5;
      const fy = size / 2 - dx * Math.sin(a) + dy * Math.cos(a) - 0.5;
      const x0 = Math.floor(fx);
      const y0 = Math.floor(fy);
      const tx = fx - x0;
      const ty = fy - y0;
      out[y * 2 * size + x] = (at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx) * (1 - ty) +
        (at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx) * ty;
    }
  }
  return croppedGlyph({ width: 2 * size, height: 2 * size, coverage: out });
}

test("a glyph's holes and waist: where its strokes enclose the face, and how its outline draws in", () => {
  const holes = (char) => holesOf(turnedGlyph(char, 4, 0));
  assert.equal(holes("1").length, 0);
  assert.equal(holes("6").length, 1);
  assert.ok(holes("6")[0].y > 0.55, "6: its hole low");
  assert.ok(holes("9")[0].y < 0.45, "9: its hole high");
  assert.equal(holes("8").length, 2);
  // The font's zero is crossed: two holes side by side, where an 8 has
  // them one above the other.
  const zero = holes("0");
  assert.equal(zero.length, 2);
  assert.ok(zero[0].x < zero[1].x - 0.05, JSON.stringify(zero));
  const eight = holes("8");
  assert.ok(Math.abs(eight[0].x - eight[1].x) < 0.05, JSON.stringify(eight));
  assert.ok(waistOf(turnedGlyph("8", 4, 0)) < waistOf(turnedGlyph("0", 4, 0)));
});

test("digits of a face no template is drawn from are read at any turn, or not at all; never as another", () => {
  let right = 0;
  let total = 0;
  const wrong = [];
  for (const char of "0123456789") {
    for (const cell of [2, 3, 4]) {
      for (const turn of [0, 33, 90, 145, 212, 300]) {
        const result = classify(glyphForm(turnedGlyph(char, cell, turn)), templates);
        ++total;
        const sure = result.char !== null && result.score >= SURE.score && result.margin >= SURE.margin;
        if (sure && result.char === char) ++right;
        else if (sure) wrong.push(`${char} at ${cell} px, ${turn} degrees: ${result.char}`);
      }
    }
  }
  assert.deepEqual(wrong, []);
  // Most are sure: the rest are left to the scale to confirm, or empty.
  assert.ok(right >= 0.8 * total, `${right} of ${total} sure`);
});

// A read as the reader gives it, each digit sure (scores of its own digit
// 0.95, of others 0.6) unless marked with "~" (unsure: its digit 0.72, the
// next best 0.7).
function read(text) {
  if (text === null) return null;
  const glyphs = [];
  for (let i = 0; i < text.length; ++i) {
    const char = text[i];
    if (char === "~") continue;
    if (char === "-" || char === ".") {
      glyphs.push({ char });
      continue;
    }
    const unsure = text[i + 1] === "~";
    const scores = Object.fromEntries([..."0123456789"].map((digit) => [digit, digit === char ? (unsure ? 0.72 : 0.95) :
      unsure && digit === String((Number(char) + 1) % 10) ? 0.7 : 0.6]));
    glyphs.push({ char, score: scores[char], margin: unsure ? 0.02 : 0.35, scores });
  }
  return { text: glyphs.map((glyph) => glyph.char).join(""), glyphs };
}

test("reads make labels only where the scale agrees with them", () => {
  const angles = (count, step = 20) => Array.from({ length: count }, (_, i) => -120 + step * i);
  const cases = [
    // [what, reads (in the needle's order), angles, labels taken]
    ["a scale read whole", ["0", "20", "40", "60", "80"], angles(5), ["0", "20", "40", "60", "80"]],
    ["a misread off the line is dropped", ["0", "20", "46", "60", "80"], angles(5), ["0", "20", null, "60", "80"]],
    ["an unsure numeral the line foretells is taken", ["0", "20", "4~0", "60"], angles(4), ["0", "20", "40", "60"]],
    ["an unsure numeral the line does not foretell is not", ["0", "20", "5~0", "60"], angles(4), ["0", "20", null, "60"]],
    ["negative and decimal labels", ["-1.0", "-0.5", "0", "0.5", "1.0"], angles(5), ["-1.0", "-0.5", "0", "0.5", "1.0"]],
    ["a digit misread all along makes a line of no scale", ["8", "18", "28", "38", "48"], angles(5),
      [null, null, null, null, null]],
    ["two reads prove nothing", ["0", "20", null, null], angles(4), [null, null, null, null]],
    ["numbered by the marks' order though unevenly spaced", ["0", "1", "2", null, "4", null, "6"],
      [-120, -60, -35, -15, 0, 15, 28], ["0", "1", "2", null, "4", null, "6"]],
    ["an irregular scale that rises throughout", ["1", "2", "5", "10", "20", "50"], angles(6),
      ["1", "2", "5", "10", "20", "50"]],
    ["a clock's I, II and III", ["1", "11", "111", null, null], angles(5), [null, null, null, null, null]],
    ["a descending scale", ["40", "30", "20", "10", "0"], angles(5), ["40", "30", "20", "10", "0"]],
  ];
  for (const [what, texts, at, expected] of cases) {
    const { labels } = checkedLabels(texts.map((text, i) => ({ angle: at[i], read: read(text) })));
    assert.deepEqual(labels.map((label) => label?.text ?? null), expected, what);
  }
  // Whether the labels rise evenly from major to major, as a line.
  const linear = (texts) => checkedLabels(texts.map((text, i) => ({ angle: 20 * i, read: read(text) }))).linear;
  assert.equal(linear(["0", "20", "40", "60"]), true);
  assert.equal(linear(["1", "10", "100", "1000", "10000"]), false, "a logarithmic scale");
  assert.equal(linear(["0", "20"]), false, "too few to say");
  // How each was taken.
  const { labels: mixed } = checkedLabels(["0", "20", "4~0", "60"].map((text, i) => ({ angle: 20 * i, read: read(text) })));
  assert.deepEqual(mixed.map((label) => label.how), ["read", "read", "checked", "read"]);
});

test("marks between labelled ones are labelled by even division where they are evenly spaced", () => {
  const marks = (angles, labels, kept = []) => angles.map((angle, i) => ({ angle, label: labels[i] ?? null,
    kept: kept.includes(i) }));
  const cases = [
    // [what, angles, labels, labelled, divided, kept]
    ["even", [0, 10, 20, 30, 40], { 0: "0", 4: "20" }, ["0", "5", "10", "15", "20"], [1, 2, 3]],
    ["decimal steps", [0, 10, 20], { 0: "0.5", 2: "1" }, ["0.5", "0.75", "1"], [1]],
    ["uneven spacing", [0, 10, 25, 40], { 0: "0", 3: "30" }, ["0", null, null, "30"], []],
    ["thirds do not end", [0, 10, 20, 30], { 0: "0", 3: "1" }, ["0", null, null, "1"], []],
    ["beyond the last label", [0, 10, 20, 30], { 0: "0", 1: "10" }, ["0", "10", null, null], []],
    ["a major kept from division (a logarithmic scale's 10 not read)", [0, 10, 20, 30, 40],
      { 0: "1", 4: "100" }, ["1", null, null, null, "100"], [], [2]],
  ];
  for (const [what, angles, labels, expected, divided, kept] of cases) {
    const result = dividedLabels(marks(angles, labels, kept));
    assert.deepEqual(result.labels, expected, what);
    assert.deepEqual([...result.divided].sort(), divided, what);
  }
});

test("two scales' units follow from the ratio of their labels", () => {
  const scale = (to) => ({ labels: [0, 60, 120, 180, 240].map((span, i) => ({ angle: -120 + span, label: String((to * i) / 4) })) });
  const speed = scaleUnits("km/h");
  assert.deepEqual(unitsOfScales([scale(160), scale(99.4196)], speed), ["km/h", "mph"]);
  assert.deepEqual(unitsOfScales([scale(100), scale(160.9344)], speed), ["mph", "km/h"]);
  assert.deepEqual(unitsOfScales([scale(10), scale(1000)], scaleUnits("kPa")), ["bar", "kPa"]);
  // No pair of units in that ratio, or one scale alone: unknown.
  assert.equal(unitsOfScales([scale(160), scale(120)], speed), null);
  assert.equal(unitsOfScales([scale(160)], speed), null);
  assert.equal(unitsOfScales([scale(160), scale(99.4196)], scaleUnits("")), null);
});

// The window's pixels of a size x size image, as the page hands them over.
function cropped(rgba, size, area) {
  const crop = new Uint8ClampedArray(area.width * area.height * 4);
  for (let y = 0; y < area.height; ++y) {
    const from = 4 * ((y + area.top) * size + area.left);
    crop.set(rgba.subarray(from, from + 4 * area.width), 4 * y * area.width);
  }
  return crop;
}

test("the dials of dials.mjs read: labels right or empty, never wrong", () => {
  // Each dial's labels in the needle's order, as the face prints them or
  // as even division makes them (null: the page cannot know).
  const steps = (from, step, count) => Array.from({ length: count }, (_, i) => String(from + step * i));
  const every = (labels, nth, count) => Array.from({ length: count }, (_, i) => (i % nth ? null : labels[i / nth]));
  const expected = {
    "white on black, radial numerals": steps(0, 1, 12),
    "counter-clockwise ammeter": steps(-40, 5, 17),
    "unevenly spaced, with a circle": every(["0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"], 1, 11)
      .map((label) => (["0", "4", "10"].includes(label) ? label : null)),
    "major and minor, light on dark": steps(0, 5, 21),
    "270-degree sweep, numerals outside": every(steps(0, 1, 10), 3, 28),
    "numerals touching the marks": steps(0, 10, 13),
  };
  let right = 0;
  let total = 0;
  for (const dial of DIALS) {
    const rgba = drawDial({ size: SIZE, pivot: dial.needle.location, face: dial.face, ink: dial.ink, shapes: dial.shapes });
    const area = finderWindow(dial.geometry, SIZE, SIZE);
    const pixels = cropped(rgba, SIZE, area);
    const { polarity, scales } = findScales(pixels, area, dial.geometry);
    assert.equal(scales.length, 1, dial.name);
    const sense = Math.sign(dial.needle.lastAngle - dial.needle.initialAngle);
    const { labels } = readScaleLabels(faceInk(pixels, area, dial.geometry, polarity), dial.geometry, scales[0],
      scales[0], templates, sense);
    const inOrder = scales[0].map((mark, i) => [mark.angle, labels[i].label])
      .sort((a, b) => sense * (a[0] - b[0])).map(([, label]) => label);
    const truth = expected[dial.name];
    assert.equal(inOrder.length, truth.length, dial.name);
    inOrder.forEach((label, i) => {
      if (label !== null) assert.equal(label, truth[i], `${dial.name}, mark ${i}: ${inOrder}`);
    });
    right += inOrder.filter((label, i) => label !== null && label === truth[i]).length;
    total += truth.filter((label) => label !== null).length;
  }
  assert.ok(right >= 0.9 * total, `${right} of ${total} labels`);
});
