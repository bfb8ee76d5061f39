// "Find the marks": the angles proposed for the example dial's marks (the
// major ones first), for a dial of light marks of two lengths on a dark
// face, and confirming them; and the true and false marks found on dials
// whose numerals sit beside the marks, reported as a table.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, test } = require("node:test");
const h = require("./harness");

const { panelFile, table, settings } = h.EXAMPLE;

let browser;
before(async () => {
  browser = await h.launch();
});
after(async () => {
  await browser.close();
});

async function findMarks(page) {
  await page.click("#find-marks");
  await page.waitForSelector("#found-card:not([hidden])");
  return page.$$eval("#found-list li", (items) => items.map((item) => Number(item.dataset.angle)));
}

// The marks found as the list shows them: {angle, major}.
async function foundMarks(page) {
  await findMarks(page);
  return page.$$eval("#found-list li", (items) =>
    items.map((item) => ({ angle: Number(item.dataset.angle), major: item.dataset.major === "true" })));
}

// The example's speeds in the order the list offers them: the major marks
// (every 20 km/h) first, then the minor ones.
const exampleSpeeds = Array.from({ length: 17 }, (_, i) => 10 * i);
const exampleOrder = [...exampleSpeeds.filter((speed) => speed % 20 === 0),
  ...exampleSpeeds.filter((speed) => speed % 20 !== 0)];

function assertAngles(found, expected, tolerance) {
  assert.equal(found.length, expected.length, `found ${found.map((a) => a.toFixed(2))}`);
  found.forEach((angle, i) => {
    assert.ok(Math.abs(angle - expected[i]) <= tolerance, `mark ${i}: found ${angle}, drawn at ${expected[i]}`);
  });
}

test("on the example dial every mark, major and minor, is found where the needle rests for it", async () => {
  const page = await h.openDial(browser, "find-marks-example", [panelFile, "--settings", settings]);
  const geometry = await h.dialGeometry(panelFile, "ats20");
  const values = h.evalTable(table, exampleOrder);
  const found = await foundMarks(page);
  assertAngles(found.map((mark) => mark.angle), values.map((value) => geometry.angleForPanelValue(value)), 0.1);
  assert.deepEqual(found.map((mark) => mark.major), exampleOrder.map((speed) => speed % 20 === 0));
  await h.screenshot(page, "find-marks-example");

  // Confirming each with its label (Enter moves on) gives the table, and
  // a point for every minor mark that keeps the needle where the table has it.
  for (const speed of exampleOrder) {
    await page.keyboard.press("Control+a");
    await page.keyboard.type(String(speed));
    await page.keyboard.press("Enter");
  }
  const points = exampleOrder.map((speed, i) => [speed, values[i]]).sort((a, b) => a[0] - b[0]);
  assert.deepEqual(await h.pagePoints(page), points);
  assert.deepEqual(page.errors, []);
});

test("marks the table already has a point for come labelled; a click far from the scale marks nothing", async () => {
  const page = await h.openDial(browser, "find-marks-with-table", [panelFile, "--table", table, "--settings", settings]);
  await findMarks(page);
  const rows = await page.$$eval("#found-list li input", (inputs) =>
    inputs.map((input) => ({ value: input.value, disabled: input.disabled })));
  const inTable = new Set([0, 10, 20, 40, 60, 80, 100, 120, 140, 160]);
  assert.deepEqual(rows.map((row) => row.disabled), exampleOrder.map((speed) => inTable.has(speed)));
  assert.deepEqual(rows.filter((row) => row.disabled).map((row) => row.value),
    exampleOrder.filter((speed) => inTable.has(speed)).map(String));
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")),
    await page.$$eval("#found-list li input", (inputs) => inputs[10].getAttribute("aria-label")),
    "the first mark without a point, 30 km/h (after the majors and 10 km/h), takes the focus");

  const geometry = await h.dialGeometry(panelFile, "ats20");
  // Beyond 1.6 needle lengths (172 px), yet on the canvas once zoomed out.
  await page.click("#zoom-out");
  await page.click("#zoom-out");
  const [x, y] = await h.toPage(page, geometry.pointOnDial(90, 290));
  const box = await page.locator("canvas").first().boundingBox();
  assert.ok(x > box.x && x < box.x + box.width && y > box.y && y < box.y + box.height, "the click is on the canvas");
  await page.mouse.click(x, y);
  assert.equal(await page.isVisible("#mark-card"), false, "no mark offered far outside the scale");
});

// A pressure gauge unlike the example: light marks on a dark face, the
// pivot off the image's centre, a scale of 200 degrees, a red band along the
// upper end of the scale, labels, and a thin circle joining the marks' outer
// ends. Drawn by the browser's own canvas.
async function drawLightDial(file, { pivot, outer, angles }) {
  const page = await browser.newPage();
  const base64 = await page.evaluate(({ pivot, outer, angles }) => {
    const canvas = document.createElement("canvas");
    canvas.width = 640;
    canvas.height = 480;
    const context = canvas.getContext("2d");
    context.fillStyle = "#5b6168";
    context.fillRect(0, 0, 640, 480);
    const [px, py] = pivot;
    const toCanvas = (angle) => ((angle - 90) * Math.PI) / 180;
    context.fillStyle = "#141414";
    context.beginPath();
    context.arc(px, py, outer + 30, 0, 2 * Math.PI);
    context.fill();
    context.strokeStyle = "#b02020";
    context.lineWidth = 8;
    context.beginPath();
    context.arc(px, py, outer - 6, toCanvas(60), toCanvas(100));
    context.stroke();
    context.strokeStyle = "#e8e8e8";
    context.lineWidth = 1.5;
    context.beginPath();
    context.arc(px, py, outer, toCanvas(angles[0]), toCanvas(angles[angles.length - 1]));
    context.stroke();
    context.fillStyle = "#e8e8e8";
    context.font = "14px sans-serif";
    context.textAlign = "center";
    context.textBaseline = "middle";
    angles.forEach((angle, i) => {
      const major = i % 2 === 0;
      const a = (angle * Math.PI) / 180;
      const inner = outer - (major ? 22 : 11);
      context.lineWidth = major ? 3 : 2;
      context.beginPath();
      context.moveTo(px + inner * Math.sin(a), py - inner * Math.cos(a));
      context.lineTo(px + outer * Math.sin(a), py - outer * Math.cos(a));
      context.stroke();
      if (major) context.fillText(String(i * 5), px + (outer - 40) * Math.sin(a), py - (outer - 40) * Math.cos(a));
    });
    return canvas.toDataURL("image/png").split(",")[1];
  }, { pivot, outer, angles });
  await page.close();
  fs.writeFileSync(file, Buffer.from(base64, "base64"));
}

test("on a dial of light marks of two lengths on a dark face every mark is found", async () => {
  const folder = h.scratch("light-dial");
  const angles = Array.from({ length: 17 }, (_, i) => -100 + 12.5 * i);
  await drawLightDial(path.join(folder, "gauge.png"), { pivot: [380, 250], outer: 130, angles });
  fs.copyFileSync(path.join(h.TRAIN, "needle.png"), path.join(folder, "needle.png"));
  const gaugePanel = path.join(folder, "panel2.cfg");
  fs.writeFileSync(gaugePanel, [
    "[This]", "DaytimeImage = gauge.png", "",
    "[Needle]", "Subject = ats20", "Location = 380, 250", "DaytimeImage = needle.png", "TransparentColor = #0000FF",
    "Origin = 12, 176", "Radius = 124", "InitialAngle = -100", "LastAngle = 100", "Minimum = 0", "Maximum = 1000", "",
  ].join("\r\n"));
  const page = await h.openDial(browser, "find-marks-light", [gaugePanel, "--settings", settings]);
  const found = await foundMarks(page);
  const expected = [...angles.filter((_, i) => i % 2 === 0), ...angles.filter((_, i) => i % 2)];
  assertAngles(found.map((mark) => mark.angle), expected, 0.1);
  assert.deepEqual(found.map((mark) => mark.major), expected.map((_, i) => i < 9));
  await h.screenshot(page, "find-marks-light");
  assert.deepEqual(page.errors, []);
});

// A dial drawn by the browser's canvas, with its fonts and smoothing: a
// face, circles, radial marks {angle, inner, outer, width, major} and
// numerals {angle, radius, text, size, radial} (radial: turned with their
// tops outwards, else upright), in one ink.
async function drawScale(file, { size, pivot, face, ink, marks, numerals, circles = [] }) {
  const page = await browser.newPage();
  const base64 = await page.evaluate(({ size, pivot, face, ink, marks, numerals, circles }) => {
    const canvas = document.createElement("canvas");
    [canvas.width, canvas.height] = size;
    const context = canvas.getContext("2d");
    context.fillStyle = face;
    context.fillRect(0, 0, size[0], size[1]);
    const [px, py] = pivot;
    const toCanvas = (angle) => ((angle - 90) * Math.PI) / 180;
    context.strokeStyle = ink;
    for (const { radius, width, from, to } of circles) {
      context.lineWidth = width;
      context.beginPath();
      context.arc(px, py, radius, toCanvas(from), toCanvas(to));
      context.stroke();
    }
    context.lineCap = "butt";
    for (const { angle, inner, outer, width } of marks) {
      const a = (angle * Math.PI) / 180;
      context.lineWidth = width;
      context.beginPath();
      context.moveTo(px + inner * Math.sin(a), py - inner * Math.cos(a));
      context.lineTo(px + outer * Math.sin(a), py - outer * Math.cos(a));
      context.stroke();
    }
    context.fillStyle = ink;
    context.textAlign = "center";
    context.textBaseline = "middle";
    for (const { angle, radius, text, size: height, radial } of numerals) {
      const a = (angle * Math.PI) / 180;
      context.save();
      context.translate(px + radius * Math.sin(a), py - radius * Math.cos(a));
      if (radial) context.rotate(a);
      context.font = `bold ${height}px sans-serif`;
      context.fillText(text, 0, 0);
      context.restore();
    }
    return canvas.toDataURL("image/png").split(",")[1];
  }, { size, pivot, face, ink, marks, numerals, circles });
  await page.close();
  fs.writeFileSync(file, Buffer.from(base64, "base64"));
}

// Dials whose numerals sit beside the marks, the finder's hard case: each
// with its needle (InitialAngle, LastAngle) and what is drawn.
const range = (count, f) => Array.from({ length: count }, (_, i) => f(i));
const HARD_DIALS = [
  {
    name: "white on black, radial numerals", initialAngle: -120, lastAngle: 120,
    face: "#0b0b0d", ink: "#f2f2f2",
    marks: range(12, (i) => ({ angle: -120 + (240 / 11) * i, inner: 150, outer: 178, width: 4, major: true })),
    numerals: range(12, (i) => ({ angle: -120 + (240 / 11) * i, radius: 132, text: String(10 * i), size: 26,
      radial: true })),
  },
  {
    name: "counter-clockwise ammeter", initialAngle: 120, lastAngle: -120,
    face: "#ece6d6", ink: "#1d1d28",
    marks: range(17, (i) => ({ angle: 120 - 15 * i, inner: i % 2 ? 164 : 150, outer: 178, width: i % 2 ? 2 : 3.5,
      major: i % 2 === 0 })),
    numerals: range(9, (i) => ({ angle: 120 - 30 * i, radius: 128, text: String(-40 + 10 * i), size: 24,
      radial: false })),
    circles: [{ radius: 178, width: 2, from: -120, to: 120 }],
  },
  {
    name: "counter-clockwise ammeter, large radial numerals", initialAngle: 135, lastAngle: -135,
    face: "#f4f1e8", ink: "#111111",
    marks: range(17, (i) => ({ angle: 135 - (270 / 16) * i, inner: i % 4 ? 162 : 148, outer: 176, width: i % 4 ? 2 : 4,
      major: i % 4 === 0 })),
    numerals: range(9, (i) => ({ angle: 135 - (270 / 8) * i, radius: (i % 2 ? 162 : 148) - 16,
      text: String(Math.abs(-400 + 100 * i)), size: 24, radial: true })),
  },
  {
    name: "unevenly spaced, dark on light", initialAngle: -125, lastAngle: 125,
    face: "#fafafa", ink: "#101010",
    marks: range(11, (i) => ({ angle: -125 + 250 * Math.sqrt(i / 10), inner: 154, outer: 178, width: 3, major: true })),
    numerals: [0, 1, 2, 4, 6, 10].map((i) => ({ angle: -125 + 250 * Math.sqrt(i / 10), radius: 134, text: String(i),
      size: 26, radial: false })),
    circles: [{ radius: 154, width: 1.5, from: -125, to: 125 }],
  },
  {
    name: "270-degree sweep, light on dark", initialAngle: -135, lastAngle: 135,
    face: "#202830", ink: "#e8ecef",
    marks: range(28, (i) => ({ angle: -135 + 10 * i, inner: i % 3 ? 166 : 152, outer: 178, width: i % 3 ? 2 : 3.5,
      major: i % 3 === 0 })),
    numerals: range(10, (i) => ({ angle: -135 + 30 * i, radius: 132, text: String(20 * i), size: 22, radial: false })),
  },
];

// Each drawn mark is matched by the found mark nearest it within half a
// degree; found marks matched by none are false.
function score(found, drawn) {
  const used = new Set();
  let truths = 0;
  let majorsRight = 0;
  const falses = [];
  for (const mark of found) {
    const i = drawn.findIndex((other, j) => !used.has(j) && Math.abs(other.angle - mark.angle) <= 0.5);
    if (i < 0) {
      falses.push(mark.angle.toFixed(2));
      continue;
    }
    used.add(i);
    truths += 1;
    if (mark.major === drawn[i].major) majorsRight += 1;
  }
  return { truths, falses, majorsRight };
}

test("on dials with numerals beside the marks every mark is found, the major ones first, and none false", async () => {
  const rows = [];
  for (const [index, dial] of HARD_DIALS.entries()) {
    const folder = h.scratch(`hard-dial-${index}`);
    const pivot = [400, 300];
    await drawScale(path.join(folder, "gauge.png"), { size: [800, 600], pivot, ...dial });
    fs.copyFileSync(path.join(h.TRAIN, "needle.png"), path.join(folder, "needle.png"));
    const gaugePanel = path.join(folder, "panel2.cfg");
    fs.writeFileSync(gaugePanel, [
      "[This]", "DaytimeImage = gauge.png", "",
      "[Needle]", "Subject = ats20", `Location = ${pivot.join(", ")}`, "DaytimeImage = needle.png",
      "TransparentColor = #0000FF", "Origin = 12, 176", "Radius = 168", `InitialAngle = ${dial.initialAngle}`,
      `LastAngle = ${dial.lastAngle}`, "Minimum = 0", "Maximum = 1000", "",
    ].join("\r\n"));
    const page = await h.openDial(browser, `find-marks-hard-${index}`, [gaugePanel, "--settings", settings]);
    const found = await foundMarks(page);
    await h.screenshot(page, `find-marks-hard-${index}`);
    const { truths, falses, majorsRight } = score(found, dial.marks);
    const majors = dial.marks.filter((mark) => mark.major).length;
    rows.push({ dial: dial.name, marks: dial.marks.length, true: truths, false: falses.length, majors,
      "majors first": found.slice(0, majors).every((mark) => mark.major) && !found.slice(majors).some((m) => m.major),
      "major right": majorsRight });
    assert.equal(truths, dial.marks.length, `${dial.name}: found ${found.map((mark) => mark.angle.toFixed(2))}`);
    assert.deepEqual(falses, [], dial.name);
    assert.equal(majorsRight, dial.marks.length, `${dial.name}: major and minor told apart`);
    // The major marks first, each group in the needle's order.
    const sense = Math.sign(dial.lastAngle - dial.initialAngle);
    const expected = [...dial.marks].sort((a, b) => (b.major - a.major) || sense * (a.angle - b.angle));
    assertAngles(found.map((mark) => mark.angle), expected.map((mark) => mark.angle), 0.5);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
  console.log(`The mark finder on dials with numerals beside the marks:\n${textTable(rows)}`);
});

// Rows of like objects as a text table.
function textTable(rows) {
  const keys = Object.keys(rows[0]);
  const widths = keys.map((key) => Math.max(key.length, ...rows.map((row) => String(row[key]).length)));
  const line = (cells) => cells.map((cell, i) => String(cell).padEnd(widths[i])).join("  ");
  return [line(keys), ...rows.map((row) => line(keys.map((key) => row[key])))].join("\n");
}
