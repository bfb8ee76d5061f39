// The needle as the page draws it: at the angle the page's geometry gives
// for the value the plug-in writes (meterctl eval), and the needle image with
// its transparent colour.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, test } = require("node:test");
const h = require("./harness");

const { panelFile, table, settings } = h.EXAMPLE;
const needle = h.dialNeedle(panelFile, "ats20");

let browser;
let needleGeometry;
let geometry;
before(async () => {
  browser = await h.launch();
  needleGeometry = await h.pageGeometry();
  geometry = needleGeometry(needle);
});
after(async () => {
  await browser.close();
});

// A small deterministic generator, so that a failure can be replayed.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

test("for every table point and for random inputs the angle is the geometry's for meterctl eval's value", async () => {
  const page = await h.openDial(browser, "needle-angles", [panelFile, "--table", table, "--settings", settings]);
  const next = random(20);
  const inputs = [0, 10, 20, 40, 60, 80, 100, 120, 140, 160];
  for (let i = 0; i < 60; ++i) inputs.push(Number((next() * 200 - 20).toPrecision(1 + Math.floor(next() * 9))));
  // Inputs that float32 rounding moves, and inputs just beside the points.
  inputs.push(16.09344, 0.1, 159.99999, 39.999999, 40.000001, 1e-7, -5);
  const values = h.evalTable(table, inputs);
  for (const [i, input] of inputs.entries()) {
    await h.setInput(page, input);
    const shown = await h.readout(page);
    assert.equal(shown.panelValue, values[i], `panel value for input ${input}`);
    assert.equal(shown.angle, geometry.angleForPanelValue(values[i]), `angle for input ${input}`);
  }
  await h.setInput(page, 100);
  await h.screenshot(page, "needle-at-100");
  assert.deepEqual(page.errors, []);
});

test("with backstop the angle is held between the two angles", async () => {
  const folder = h.scratch("backstop");
  for (const image of ["panel.png", "needle.png"]) {
    fs.copyFileSync(path.join(h.TRAIN, image), path.join(folder, image));
  }
  const backstopPanel = path.join(folder, "panel2.cfg");
  const example = fs.readFileSync(panelFile, "utf8");
  fs.writeFileSync(backstopPanel, example.replace("Maximum = 250\n", "Maximum = 250\nBackstop = true\n"));
  const steep = h.tableFile(folder, "steep.csv", ["0,-50", "100,300"]);
  const held = needleGeometry(h.dialNeedle(backstopPanel, "ats20"));
  assert.equal(held.needle.backstop, true);
  const page = await h.openDial(browser, "needle-backstop", [backstopPanel, "--table", steep, "--settings", settings]);
  const inputs = [0, 10, 14.28, 50, 83.33, 90, 100];
  const values = h.evalTable(steep, inputs);
  for (const [i, input] of inputs.entries()) {
    await h.setInput(page, input);
    const shown = await h.readout(page);
    assert.equal(shown.angle, held.angleForPanelValue(values[i]), `angle for input ${input}`);
    assert.ok(shown.angle >= needle.initialAngle && shown.angle <= needle.lastAngle);
  }
});

test("the needle image's transparent colour shows the background through it", async () => {
  const page = await h.openDial(browser, "needle-transparent", [panelFile, "--table", table, "--settings", settings]);
  const scale = needle.radius / needle.origin[1];
  const view = await h.viewOf(page);
  // A point of the needle image, in the page, with the needle at this angle.
  const imagePoint = ([ix, iy], angle) => {
    const a = (angle * Math.PI) / 180;
    const dx = (ix - needle.origin[0]) * scale;
    const dy = (iy - needle.origin[1]) * scale;
    const x = needle.location[0] + dx * Math.cos(a) - dy * Math.sin(a);
    const y = needle.location[1] + dx * Math.sin(a) + dy * Math.cos(a);
    return [view.x + x * view.scale, view.y + y * view.scale];
  };
  // In examples/train/needle.png, 24x200 with its pivot at (12, 176): blue
  // (#0000FF) beside the shaft, red along it.
  const transparentPoints = [[2, 40], [21, 100], [3, 150], [22, 20]];
  const opaquePoints = [[12, 60], [12, 120]];

  await h.setInput(page, 40);  // the needle at -35.64 degrees
  const angle = (await h.readout(page)).angle;
  await h.settled(page);  // the example's needle swings to its angle
  const withNeedle = h.decodePng(await page.screenshot({ path: path.join(h.OUT, "needle-transparent-over-the-dial.png") }));
  await h.setInput(page, 140);  // far away, over the other side of the dial
  await h.settled(page);
  const without = h.decodePng(await page.screenshot({ path: path.join(h.OUT, "needle-moved-away-from-there.png") }));

  for (const point of transparentPoints) {
    const at = imagePoint(point, angle);
    assert.deepEqual(withNeedle.at(at), without.at(at), `the background at needle pixel ${point}`);
    const [r, g, b] = withNeedle.at(at);
    assert.ok(!(b > 150 && r < 90 && g < 90), `no blue at needle pixel ${point}: ${[r, g, b]}`);
  }
  for (const point of opaquePoints) {
    const at = imagePoint(point, angle);
    const [r, g, b] = withNeedle.at(at);
    assert.ok(r > 150 && g < 110 && b < 110, `the red needle at needle pixel ${point}: ${[r, g, b]}`);
    assert.notDeepEqual(without.at(at), withNeedle.at(at));
  }
  // No pixel along the whole needle image is left blue.
  let blue = 0;
  for (let iy = 0; iy < 200; iy += 2) {
    for (let ix = 0; ix < 24; ix += 2) {
      const [r, g, b] = withNeedle.at(imagePoint([ix + 0.5, iy + 0.5], angle));
      if (b > 150 && r < 90 && g < 90) ++blue;
    }
  }
  assert.equal(blue, 0, "blue pixels where the needle image lies");
});

test("without a usable needle image the needle is a plain line and a warning says why", async () => {
  const folder = h.scratch("plain-line");
  // The other needle keeps its image: only the shown one lacks its own.
  for (const image of ["panel.png", "needle.png"]) {
    fs.copyFileSync(path.join(h.TRAIN, image), path.join(folder, image));
  }
  const plainPanel = path.join(folder, "panel2.cfg");
  const example = fs.readFileSync(panelFile, "utf8");
  fs.writeFileSync(plainPanel, example.replace("DaytimeImage = needle.png", "DaytimeImage = missing.png"));
  const page = await h.openDial(browser, "needle-plain-line", [plainPanel, "--table", table, "--settings", settings]);
  await h.setInput(page, 60);
  const shown = await h.readout(page);
  assert.equal(shown.angle, geometry.angleForPanelValue(130));
  assert.deepEqual((await h.warnings(page)).map((warning) => warning.replace(/ \(say .*\)/, "")), [
    "One panel unit turns the needle 1.08°, so it moves in visible steps. A wider Minimum..Maximum in the panel " +
      "file gives steps of 0.5° or less.",
    `${plainPanel}:16: the needle's image: cannot find "missing.png" in the folder of ${plainPanel} ` +
      "(in any letter case); the cab shows nothing for it; the page draws a line instead",
  ]);
  await h.settled(page);
  const shot = h.decodePng(await page.screenshot({ path: path.join(h.OUT, "needle-plain-line.png") }));
  // White (the needle's colour) halfway along the line.
  const [r, g, b] = shot.at(await h.toPage(page, geometry.pointOnDial(shown.angle, needle.radius / 2)));
  assert.ok(r > 230 && g > 230 && b > 230, `the line at half its length: ${[r, g, b]}`);
});
