// "Find the marks": the angles proposed for the example dial's marks and for
// a dial of light marks of two lengths on a dark face, and confirming them.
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

function assertAngles(found, expected, tolerance) {
  assert.equal(found.length, expected.length, `found ${found.map((a) => a.toFixed(2))}`);
  found.forEach((angle, i) => {
    assert.ok(Math.abs(angle - expected[i]) <= tolerance, `mark ${i}: found ${angle}, drawn at ${expected[i]}`);
  });
}

test("on the example dial every mark, major and minor, is found where the needle rests for it", async () => {
  const page = await h.openDial(browser, "find-marks-example", [panelFile, "--settings", settings]);
  const needle = h.panelNeedle(panelFile, "ats20");
  const speeds = Array.from({ length: 17 }, (_, i) => 10 * i);
  const values = h.evalTable(table, speeds);
  const found = await findMarks(page);
  assertAngles(found, values.map((value) => h.simulatorAngle(needle, value)), 0.1);
  await h.screenshot(page, "find-marks-example");

  // Confirming each with its label (Enter moves on) gives the table, and
  // a point for every minor mark that keeps the needle where the table has it.
  for (const speed of speeds) {
    await page.keyboard.type(String(speed));
    await page.keyboard.press("Enter");
  }
  assert.deepEqual(await h.pagePoints(page), speeds.map((speed, i) => [speed, values[i]]));
  assert.deepEqual(page.errors, []);
});

test("marks the table already has a point for come labelled; a click far from the scale marks nothing", async () => {
  const page = await h.openDial(browser, "find-marks-with-table", [panelFile, "--table", table, "--settings", settings]);
  await findMarks(page);
  const rows = await page.$$eval("#found-list li input", (inputs) =>
    inputs.map((input) => ({ value: input.value, disabled: input.disabled })));
  const speeds = Array.from({ length: 17 }, (_, i) => 10 * i);
  const inTable = new Set([0, 10, 20, 40, 60, 80, 100, 120, 140, 160]);
  assert.deepEqual(rows, speeds.map((speed) => inTable.has(speed) ? { value: String(speed), disabled: true }
    : { value: "", disabled: false }));
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")),
    await page.$$eval("#found-list li input", (inputs) => inputs[3].getAttribute("aria-label")),
    "the first mark without a point, 30 km/h, takes the focus");

  const needle = h.panelNeedle(panelFile, "ats20");
  // Beyond 1.6 needle lengths (172 px), yet on the canvas once zoomed out.
  await page.click("#zoom-out");
  await page.click("#zoom-out");
  const [x, y] = await h.toPage(page, h.onDial(needle, 90, 290));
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
  fs.copyFileSync(path.join(h.EXAMPLES, "dial", "needle.png"), path.join(folder, "needle.png"));
  const gaugePanel = path.join(folder, "panel2.cfg");
  fs.writeFileSync(gaugePanel, [
    "[This]", "DaytimeImage = gauge.png", "",
    "[Needle]", "Subject = ats20", "Location = 380, 250", "DaytimeImage = needle.png", "TransparentColor = #0000FF",
    "Origin = 12, 176", "Radius = 124", "InitialAngle = -100", "LastAngle = 100", "Minimum = 0", "Maximum = 1000", "",
  ].join("\r\n"));
  const page = await h.openDial(browser, "find-marks-light", [gaugePanel, "--settings", settings]);
  assertAngles(await findMarks(page), angles, 0.1);
  await h.screenshot(page, "find-marks-light");
  assert.deepEqual(page.errors, []);
});
