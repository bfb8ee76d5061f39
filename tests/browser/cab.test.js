// The panel's face as the cab draws it, pixel by pixel: every element at the
// value of its own subject ([Needle], [DigitalNumber] frames by digit,
// [DigitalGauge] sectors, [LinearGauge] windows), by day and by night, in
// Layer order with a negative layer behind the background's windows (blue
// unless said otherwise); the counter-clockwise needle's stop; the damped
// needle stepped as the simulator steps it at 30, 60 and 144 frames a
// second, and its keys changed on the page.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, test } = require("node:test");
const h = require("./harness");

let browser;
let folder;
// The strip's eleven frames, 0 to 9 and the blank 10.
const FRAMES = ["#ff0000", "#00ff00", "#0000f0", "#ffff00", "#ff00f0", "#00ffff", "#800000", "#008000", "#000080",
  "#808000", "#ffffff"];
before(async () => {
  browser = await h.launch();
  folder = h.scratch("cab");
  const needle = (color) => [10, 100, [["#0000ff", 0, 0, 10, 100], [color, 2, 0, 6, 100]]];
  await h.drawPngs(browser, folder, {
    // Dark grey with a window along the top, pure blue: the default key.
    "panel.png": [400, 300, [["#404040", 0, 0, 400, 300], ["#0000ff", 0, 0, 400, 60]]],
    "panel_n.png": [400, 300, [["#202020", 0, 0, 400, 300], ["#0000ff", 0, 0, 400, 60]]],
    "red.png": needle("#ff0000"), "green.png": needle("#00ff00"), "darkgreen.png": needle("#006000"),
    "cyan.png": needle("#00ffff"), "yellow.png": needle("#ffff00"), "magenta.png": needle("#ff00ff"),
    "digits.png": [30, 220, FRAMES.map((color, i) => [color, 0, i * 20, 30, 20])],
    // Yellow, then cyan: 80 wide, the window 40 of it (Width 40).
    "bar.png": [80, 20, [["#ffff00", 0, 0, 40, 20], ["#00ffff", 40, 0, 40, 20]]],
  });
  fs.writeFileSync(path.join(folder, "t.csv"), "0,0\n1000,1000\n");
  fs.writeFileSync(path.join(folder, "m.ini"), "[DATA]\r\nOutputPanel=20\r\nInputData=SPEED\r\n");
});
after(async () => {
  await browser.close();
});

// A needle's section; more keys first, so that they count (the first of a
// key given twice does).
const needleKeys = (subject, location, image, more = []) => ["[Needle]", ...more, `Subject = ${subject}`,
  `Location = ${location}`, `DaytimeImage = ${image}`, "Origin = 5, 100", "InitialAngle = -90", "LastAngle = 90",
  "Maximum = 100"];

const PANEL = [
  "[This]", "DaytimeImage = panel.png", "NighttimeImage = panel_n.png",
  ...needleKeys("ats20", "100, 200", "red.png"),
  ...needleKeys("ats21", "300, 200", "green.png", ["NighttimeImage = darkgreen.png"]),
  // Behind the background: seen only through the window.
  ...needleKeys("ats22", "200, 110", "cyan.png", ["Layer = -1", "InitialAngle = 0"]),
  // On one pivot: the higher Layer on top, whatever the file order.
  ...needleKeys("ats23", "360, 90", "yellow.png", ["Layer = 2", "InitialAngle = 0"]),
  ...needleKeys("ats23", "360, 90", "magenta.png", ["Layer = 1", "InitialAngle = 0"]),
  "[DigitalNumber]", "Subject = ats20d0", "Location = 20, 240", "DaytimeImage = digits.png", "Interval = 20",
  "[DigitalNumber]", "Subject = ats20d1", "Location = 52, 240", "DaytimeImage = digits.png", "Interval = 20",
  "[DigitalGauge]", "Subject = ats20", "Location = 200, 250", "Radius = 30", "Color = 255, 128, 0",
  "InitialAngle = -90", "LastAngle = 90", "Maximum = 100",
  "[LinearGauge]", "Subject = ats20", "Location = 300, 250", "DaytimeImage = bar.png", "Minimum = 0",
  "Maximum = 100", "Width = 40",
  "",
].join("\n");

async function openCab(name, panelText) {
  const panelFile = path.join(folder, `${name}.cfg`);
  fs.writeFileSync(panelFile, panelText);
  return h.openDial(browser, name, [panelFile, "--table", path.join(folder, "t.csv"), "--settings",
    path.join(folder, "m.ini")]);
}

// The page's pixel at a background point, from a screenshot.
async function pixels(page, name) {
  const png = h.decodePng(fs.readFileSync(await h.screenshot(page, name)));
  const view = await h.viewOf(page);
  return (point) => png.at([view.x + point[0] * view.scale, view.y + point[1] * view.scale]);
}

// Shows the whole panel (the fit frames the calibrated needle only) and
// holds the clock.
async function showPanel(page) {
  for (let i = 0; i < 3; ++i) await page.click("#zoom-out");
  await page.evaluate(() => window.dialClock.hold());
}

const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
const near = (actual, expected, what) => assert.ok(actual.every((c, i) => Math.abs(c - expected[i]) <= 40),
  `${what}: ${actual} is not ${expected}`);

function onDial([x, y], angle, radius) {
  const a = (angle * Math.PI) / 180;
  return [x + radius * Math.sin(a), y - radius * Math.cos(a)];
}

test("every element at its own value, by day and by night, in Layer order, through the background's windows", async () => {
  const page = await openCab("cab-face", PANEL);
  await showPanel(page);
  await page.locator('#cab-needles li[data-key="slot:22"] input').fill("30");
  await page.locator('#cab-needles li[data-key="slot:23"] input').fill("10");
  const grey = [0x40, 0x40, 0x40];
  for (const value of [37, 54, 100, 5]) {
    await h.setInput(page, value);
    await page.evaluate(() => window.dialClock.step(1));
    const at = await pixels(page, `cab-face-${value}`);
    const angle = -90 + 1.8 * value;
    near(at(onDial([100, 200], angle, 60)), [255, 0, 0], `${value}: the calibrated needle`);
    // The strip's frames: the units digit, and the tens (the blank frame 10
    // below 10).
    near(at([35, 250]), rgb(FRAMES[value % 10]), `${value}: the units' frame`);
    near(at([67, 250]), rgb(FRAMES[value >= 10 ? Math.floor(value / 10) % 10 : 10]), `${value}: the tens' frame`);
    // The sector from -90 degrees to the value's angle, nothing beyond.
    near(at(onDial([200, 250], (angle - 90) / 2, 22)), [255, 128, 0], `${value}: inside the sector`);
    near(at(onDial([200, 250], Math.min(angle + 25, 170), 22)), grey, `${value}: beyond the sector`);
    // The texture slides right by value / 100 of half its width, wrapping.
    const offset = (value / 100) * 0.5 * 80;
    for (const x of [5, 20, 37]) {
      const texture = (((x - offset) % 80) + 80) % 80;
      near(at([300 + x, 260]), texture < 40 ? [255, 255, 0] : [0, 255, 255], `${value}: the window at ${x}`);
    }
  }
  const at = await pixels(page, "cab-face");
  // The twin at its own value 0 points left.
  near(at([300 - 60, 200]), [0, 255, 0], "the twin needle at 0");
  // Pure blue is the window: the checkerboard of the world outside, and the
  // needle of layer -1 through it, hidden below it by the panel.
  const cyanNeedle = (radius) => onDial([200, 110], 30 * 0.9, radius);
  near(at(cyanNeedle(80)), [0, 255, 255], "the needle behind, through the window");
  near(at(cyanNeedle(25)), grey, "the needle behind, behind the panel");
  const squares = [[100, 24], [116, 24]].map(at);
  for (const shown of squares) assert.ok(shown[0] < shown[2] + 5 && shown[0] >= 0x80, `a window square is ${shown}`);
  assert.ok(Math.abs(squares[1][0] - squares[0][0]) > 30, `neighbouring squares ${squares[0]} and ${squares[1]}`);
  // Layer 2 over layer 1, though written first.
  near(at(onDial([360, 90], 9, 50)), [255, 255, 0], "the upper layer's needle");

  // Night: the night images over the day images; the others as they were.
  await page.check("#cab-night");
  const night = await pixels(page, "cab-face-night");
  near(night([200, 180]), [0x20, 0x20, 0x20], "the panel's night image");
  near(night([300 - 60, 200]), [0, 0x60, 0], "the twin's night image");
  near(night(onDial([100, 200], -90 + 1.8 * 5, 60)), [255, 0, 0], "the calibrated needle has no night image");
  near(night([35, 250]), rgb(FRAMES[5]), "the strip by night");
  assert.deepEqual(page.errors, []);
});

test("a counter-clockwise needle with Backstop: the angle clamped, InitialAngle above Minimum, LastAngle below", async () => {
  const page = await openCab("cab-stop", [
    "[This]", "DaytimeImage = panel.png",
    "[Needle]", "Subject = ats20", "Location = 200, 200", "DaytimeImage = red.png", "Origin = 5, 100",
    "InitialAngle = 60", "LastAngle = -60", "Minimum = 10", "Maximum = 110", "Backstop = true", "",
  ].join("\n"));
  await page.evaluate(() => window.dialClock.hold());
  const cases = [[0, -60], [10, -60], [11, 60], [60, 60], [110, 60], [500, 60]];
  for (const [value, angle] of cases) {
    await h.setInput(page, value);
    const [shown] = await page.evaluate(() => window.dialClock.elements().filter((e) => e.kind === "needle"));
    assert.equal(shown.angle, angle, `value ${value}`);
    assert.equal(Number(await page.getAttribute("#needle-angle", "data-angle")), angle, `readout at ${value}`);
  }
  await h.setInput(page, 60);
  let at = await pixels(page, "cab-stop-60");
  near(at(onDial([200, 200], 60, 70)), [255, 0, 0], "held at InitialAngle in the range");
  near(at(onDial([200, 200], 0, 70)), [0x40, 0x40, 0x40], "not where the value would put it");
  await h.setInput(page, 5);
  at = await pixels(page, "cab-stop-5");
  near(at(onDial([200, 200], -60, 70)), [255, 0, 0], "at LastAngle below Minimum");
  const warnings = await h.warnings(page);
  assert.ok(warnings.some((w) => w.includes("Backstop on a needle that turns counter-clockwise (InitialAngle 60 above " +
    "LastAngle -60): the simulator's stop shows InitialAngle for every value above Minimum and LastAngle for Minimum " +
    "and below, so the needle does not follow its value; swap InitialAngle with LastAngle and Minimum with Maximum, " +
    "or remove Backstop")), warnings.join("\n"));
});

const DAMPED = [
  "[This]", "DaytimeImage = panel.png",
  "[Needle]", "Subject = ats20", "Location = 200, 200", "DaytimeImage = red.png", "Origin = 5, 100",
  "InitialAngle = -120", "LastAngle = 0", "Minimum = 0", "Maximum = 100", "NaturalFreq = 10", "DampingRatio = 0.3", "",
].join("\n");

test("a damped needle's step from -120 to 0 peaks at 34.5, 39.6 and 42.5 degrees at 30, 60 and 144 frames", async () => {
  const page = await openCab("cab-swing", DAMPED);
  await showPanel(page);
  await h.setInput(page, 100);
  for (const [rate, peak] of [[30, 34.54], [60, 39.63], [144, 42.51]]) {
    await page.selectOption("#cab-fps", String(rate));
    // From rest at InitialAngle, a swing just begun, to the input's angle 0.
    await page.click("#damping-try");
    const angles = await page.evaluate((frames) => Array.from({ length: frames }, () => window.dialClock.step(1)),
      3 * rate);
    const highest = Math.max(...angles);
    assert.ok(Math.abs(highest - peak) < 0.01, `${rate} frames a second: peak ${highest}, expected ${peak}`);
    assert.equal(Number(await page.getAttribute("#damping-plot", "data-peak")).toFixed(2), peak.toFixed(2));
    assert.match(await page.textContent("#damping-summary"),
      new RegExp(`At ${rate} frames a second the needle swings ${peak.toFixed(1)}° past LastAngle`));
    assert.ok(Math.abs(angles.at(-1)) < 0.05, `${rate}: comes back to 0 (${angles.at(-1)})`);
    if (rate !== 60) continue;
    // The frame at the peak shows the needle there.
    await page.click("#damping-try");
    await page.evaluate((frames) => window.dialClock.step(frames), angles.indexOf(highest) + 1);
    const at = await pixels(page, "cab-swing-peak");
    near(at(onDial([200, 200], highest, 70)), [255, 0, 0], "the needle at its peak");
    near(at(onDial([200, 200], 0, 70)), [0x40, 0x40, 0x40], "nothing at its rest yet");
  }
  assert.deepEqual(page.errors, []);
});

test("the author's NaturalFreq and DampingRatio: the swing at once and the lines for the panel file", async () => {
  const page = await openCab("cab-keys", DAMPED);
  await page.evaluate(() => window.dialClock.hold());
  await h.setInput(page, 50);
  const angle = async (frames) => page.evaluate((count) => window.dialClock.step(count), frames);
  const lines = () => page.textContent("#damping-lines");
  const cases = [
    // [NaturalFreq, DampingRatio, lines, the angle 5 s after the change]
    ["0", "0.3", "NaturalFreq = 0\nDampingRatio = 0.3", 0, /freezes the needle at angle 0/],
    ["", "", "No NaturalFreq and no DampingRatio: the needle jumps to its value.", -60, /jumps/],
    ["4", "", "NaturalFreq = 4", -60, /only when both/],
    ["-4", "-0.7", "NaturalFreq = 4\nDampingRatio = 0.7", -60, /negative value as positive/],
    ["12.5", "1", "NaturalFreq = 12.5\nDampingRatio = 1", -60, /does not swing past LastAngle/],
  ];
  for (const [frequency, ratio, text, rest, summary] of cases) {
    await page.fill("#damping-frequency", frequency);
    await page.fill("#damping-ratio", ratio);
    assert.equal(await lines(), text, `${frequency}, ${ratio}`);
    assert.match(await page.textContent("#damping-summary"), summary, `${frequency}, ${ratio}`);
    assert.ok(Math.abs((await angle(300)) - rest) < 1e-3, `${frequency}, ${ratio}: at ${rest}`);
  }
  // A damped needle swings from InitialAngle when its keys change.
  await page.fill("#damping-frequency", "6");
  await page.fill("#damping-ratio", "0.2");
  assert.equal(await angle(1), -120);
  assert.ok((await angle(60)) > -120);
});
