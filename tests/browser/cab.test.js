// The panel's face as the cab draws it: every needle (a twin gauge shows
// both), the background's transparent colour, Layer order, the night
// images, a digital gauge fed by the slot, a needle without an image, and
// the damped needle's swing past its mark.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, test } = require("node:test");
const h = require("./harness");

let browser;
let folder;
before(async () => {
  browser = await h.launch();
  folder = h.scratch("cab");
  await drawImages(folder);
  fs.writeFileSync(path.join(folder, "t.csv"), "0,0\n100,100\n");
});
after(async () => {
  await browser.close();
});

// Solid-colour PNGs drawn in the browser: {name: [width, height, draw]}.
async function drawImages(into) {
  const page = await browser.newPage();
  const images = await page.evaluate(() => {
    const make = (width, height, draw) => {
      const canvas = document.createElement("canvas");
      canvas.width = width;
      canvas.height = height;
      draw(canvas.getContext("2d"));
      return canvas.toDataURL("image/png").split(",")[1];
    };
    // A needle 10x100 pointing up, its pivot at the bottom, in a blue frame
    // (the default transparent colour).
    const needle = (color) => make(10, 100, (c) => {
      c.fillStyle = "#0000ff";
      c.fillRect(0, 0, 10, 100);
      c.fillStyle = color;
      c.fillRect(2, 0, 6, 100);
    });
    const frames = ["#ff0000", "#00ff00", "#0000f0", "#ffff00", "#ff00f0"];
    return {
      // Dark grey, with a magenta window along the top.
      "panel.png": make(400, 300, (c) => {
        c.fillStyle = "#404040";
        c.fillRect(0, 0, 400, 300);
        c.fillStyle = "#ff00ff";
        c.fillRect(0, 0, 400, 60);
      }),
      "red.png": needle("#ff0000"),
      "green.png": needle("#00ff00"),
      "darkgreen.png": needle("#006000"),
      "yellow.png": needle("#ffff00"),
      "cyan.png": needle("#00ffff"),
      // Five frames 20 pixels tall, one colour each.
      "digits.png": make(30, 100, (c) => frames.forEach((color, i) => {
        c.fillStyle = color;
        c.fillRect(0, i * 20, 30, 20);
      })),
    };
  });
  await page.close();
  for (const [name, base64] of Object.entries(images)) {
    fs.writeFileSync(path.join(into, name), Buffer.from(base64, "base64"));
  }
}

const PANEL = [
  "[This]", "DaytimeImage = panel.png", "TransparentColor = 255, 0, 255",
  // The calibrated needle, damped.
  "[Needle]", "Subject = ats20", "Location = 100, 200", "DaytimeImage = red.png", "Origin = 5, 100",
  "InitialAngle = -90", "LastAngle = 90", "Minimum = 0", "Maximum = 100", "NaturalFreq = 10", "DampingRatio = 0.3",
  // Its twin, fed by another slot, drawn at a value of its own.
  "[Needle2]", "Subject = ats21", "Location = 300, 200", "DaytimeImage = green.png", "NighttimeImage = darkgreen.png",
  "Origin = 5, 100", "InitialAngle = -90", "LastAngle = 90", "Minimum = 0", "Maximum = 100",
  // Two needles on one pivot: the higher Layer on top, whatever the file order.
  "[Needle3]", "Subject = ats22", "Location = 200, 160", "DaytimeImage = yellow.png", "Origin = 5, 100",
  "InitialAngle = 0", "LastAngle = 90", "Layer = 2",
  "[Needle4]", "Subject = ats23", "Location = 200, 160", "DaytimeImage = cyan.png", "Origin = 5, 100",
  "InitialAngle = 0", "LastAngle = 90", "Layer = -1",
  "[Needle5]", "Subject = ats24", "Location = 380, 280", "DaytimeImage = gone.png",
  "[DigitalGauge]", "Subject = ats20", "Location = 20, 240", "DaytimeImage = digits.png", "Interval = 20",
  "",
].join("\n");

async function openCab(name, panelText = PANEL) {
  const panelFile = path.join(folder, `${name}.cfg`);
  fs.writeFileSync(panelFile, panelText);
  return h.openDial(browser, name, [panelFile, "--table", path.join(folder, "t.csv"), "--settings",
    h.EXAMPLE.settings]);
}

// The page's pixel at a background point, from a screenshot.
async function pixels(page, name) {
  const png = h.decodePng(fs.readFileSync(await h.screenshot(page, name)));
  const view = await h.viewOf(page);
  return (point) => png.at([view.x + point[0] * view.scale, view.y + point[1] * view.scale]);
}

// Shows the whole panel (the fit frames the calibrated needle only).
async function showPanel(page) {
  await page.evaluate(() => {
    const canvas = document.getElementById("dial");
    canvas.dispatchEvent(new KeyboardEvent("keydown", { key: "-", bubbles: true }));
  });
  for (let i = 0; i < 3; ++i) await page.click("#zoom-out");
  await page.evaluate(() => window.dialClock.hold());
}

const near = (actual, expected, what) => assert.ok(actual.every((c, i) => Math.abs(c - expected[i]) <= 40),
  `${what}: ${actual} is not ${expected}`);

test("every needle, the background's windows, Layer order, the digital gauge and the night images", async () => {
  const page = await openCab("cab-face");
  await showPanel(page);
  await h.setInput(page, 3);
  await page.evaluate(() => window.dialClock.step(600));
  let at = await pixels(page, "cab-face");
  // The twin at its minimum points left, the calibrated needle at 3 of 100
  // points left too, a little up.
  near(at([300 - 60, 200]), [0, 255, 0], "the twin needle");
  near(at(onDial([100, 200], -90 + 1.8 * 3, 60)), [255, 0, 0], "the calibrated needle");
  // The window shows the checkerboard, not magenta; the panel stays grey.
  const squares = [[200, 24], [216, 24]].map(at);
  for (const shown of squares) assert.ok(shown[0] < shown[2] + 5 && shown[0] >= 0x80, `a window square is ${shown}`);
  assert.ok(squares[1][0] - squares[0][0] > 30, `neighbouring squares ${squares[0]} and ${squares[1]}`);
  near(at([200, 280]), [0x40, 0x40, 0x40], "the panel");
  // Layer 2 over layer -1, though written first.
  near(at([200, 110]), [255, 255, 0], "the upper layer's needle");
  // The slot writes 3: the fourth frame of the strip.
  near(at([35, 250]), [255, 255, 0], "the digital gauge's frame 3");
  const listed = await page.$$eval("#cab-needles li", (items) => items.map((item) => item.textContent));
  assert.ok(listed.some((line) => /line \d+, ats24 .*the cab shows nothing/.test(line)), listed.join("\n"));
  assert.ok(listed.some((line) => /\[DigitalGauge\].*ats20/.test(line)), listed.join("\n"));

  // The twin's own value: 50 of 100 points it up; night darkens it.
  const box = page.locator("#cab-needles li", { hasText: "ats21" }).locator("input");
  await box.fill("50");
  await page.evaluate(() => window.dialClock.step(1));
  at = await pixels(page, "cab-twin-at-50");
  near(at([300, 140]), [0, 255, 0], "the twin at 50");
  await page.check("#cab-night");
  at = await pixels(page, "cab-night");
  near(at([300, 140]), [0, 0x60, 0], "the twin's night image");

  // Beyond the strip's frames the gauge shows nothing: the panel.
  await h.setInput(page, 7);
  await page.evaluate(() => window.dialClock.step(600));
  at = await pixels(page, "cab-gauge-beyond");
  near(at([35, 250]), [0x40, 0x40, 0x40], "no frame 7");
  assert.deepEqual(page.errors, []);
});

function onDial([x, y], angle, radius) {
  const a = (angle * Math.PI) / 180;
  return [x + radius * Math.sin(a), y - radius * Math.cos(a)];
}

test("a damped needle swings past its mark by the second-order overshoot, then rests on it", async () => {
  const page = await openCab("cab-swing");
  await showPanel(page);
  await h.setInput(page, 0);
  await page.evaluate(() => window.dialClock.step(600));
  await h.setInput(page, 100);
  const angles = await page.evaluate(() => Array.from({ length: 300 }, () => window.dialClock.step(1)));
  const peak = Math.max(...angles);
  const zeta = 0.3;
  const overshoot = 180 * Math.exp((-Math.PI * zeta) / Math.sqrt(1 - zeta * zeta));
  assert.ok(Math.abs(peak - 90 - overshoot) < 0.01 * overshoot, `peak ${peak}, expected ${90 + overshoot}`);
  assert.equal(angles.at(-1), 90, "rests on its angle");
  assert.equal(await h.readout(page).then((shown) => shown.angle), 90, "the readout gives where it rests");

  // The frame at the peak shows the needle there.
  await h.setInput(page, 0);
  await page.evaluate(() => window.dialClock.step(600));
  await h.setInput(page, 100);
  const peakStep = angles.indexOf(peak) + 1;
  await page.evaluate((steps) => window.dialClock.step(steps), peakStep);
  const at = await pixels(page, "cab-swing-peak");
  near(at(onDial([100, 200], peak, 70)), [255, 0, 0], "the needle at its peak");
  near(at(onDial([100, 200], 90, 70)), [0x40, 0x40, 0x40], "nothing at its rest yet");
  assert.deepEqual(page.errors, []);
});
