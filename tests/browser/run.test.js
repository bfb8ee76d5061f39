// The cab in motion: a run played through a train of two meters and a panel
// of several elements. At each time the slider is set to, every element
// shows what its subject gives: each meter's slot as meterctl eval computes
// it with that meter's table, the simulator's own quantities as the drive
// has them, and the damped needle where the simulator's stepping puts it;
// the drive saved as a scenario replays through meterctl as the page
// played it. Play and pause, a scenario file with rows of several frames,
// the frame rate, a scenario that cannot be played, back to the input.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, test } = require("node:test");
const h = require("./harness");
const { RUN_PANEL, writeRunTrain } = require("./train_fixture.js");

let browser;
let train;
before(async () => {
  browser = await h.launch();
  train = h.scratch("run-train");
  await writeRunTrain(browser, train);
});
after(async () => {
  await browser.close();
});

// Each element's line: ats20, ats21, kmph, bc, the units, the tens, the
// sector, the window.
const [NEEDLE, CURRENT, KMPH, BC, UNITS, TENS, SECTOR, WINDOW] = RUN_PANEL.map((line, i) => [line, i + 1])
  .filter(([line]) => line.startsWith("[") && line !== "[This]").map(([, number]) => number);

const SPEED = { table: () => path.join(train, "plugins", "speed.csv"), settings: () => path.join(train, "plugins",
  "speed.ini") };
const DRIVE = { topSpeed: 60, acceleration: 3, hold: 2, braking: 4, current: 300 };

async function openTrain(name) {
  const page = await h.openDial(browser, name, [train]);
  for (let i = 0; i < 2; ++i) await page.click("#zoom-out");
  return page;
}

async function setDrive(page, drive) {
  const ids = { topSpeed: "drive-top-speed", acceleration: "drive-acceleration", hold: "drive-hold",
    braking: "drive-braking", current: "drive-current" };
  for (const [name, value] of Object.entries(drive)) await page.fill(`#${ids[name]}`, String(value));
}

// The run shown at a time, as the author sets it with the slider.
async function seek(page, seconds) {
  await page.fill("#run-time", String(seconds));
  await page.dispatchEvent("#run-time", "input");
}

// Waits for the run's status to match (a file is read in the background).
async function statusMatches(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(document.getElementById("run-status").textContent),
    pattern.source).catch(() => {});
  assert.match(await page.textContent("#run-status"), pattern);
}

// The elements' values and angles by line.
async function shown(page) {
  const elements = await page.evaluate(() => window.dialClock.elements());
  return Object.fromEntries(elements.filter((e) => e.line).map((e) => [e.line, e]));
}

test("a drive plays through both meters and every element, the damped needle stepped as in the cab", async () => {
  const { driveScenario } = await import("../../tools/dial/run.js");
  const { Swing } = await import("../../tools/dial/damping.js");
  const page = await openTrain("run-drive");
  await page.evaluate(() => window.dialClock.hold());
  await setDrive(page, DRIVE);
  await page.click("#run-play");
  // The drive's rows, and what each meter writes for them (meterctl eval).
  const [header, ...lines] = driveScenario(DRIVE, 60).trim().split("\n");
  const names = header.split(",");
  const rows = lines.map((line) => Object.fromEntries(line.split(",").map((cell, i) => [names[i], Number(cell)])));
  assert.equal(rows.length, 41 * 60 + 1, "2 s standing, 20 s up, 2 s held, 15 s down, 2 s standing");
  assert.equal(await page.textContent("#run-status"),
    `A drive of 41 s: ${rows.length} frames at 60 frames a second through 2 meter(s).`);
  const slot20 = h.evalTable(SPEED.table(), rows.map((row) => row.speed));
  const slot21 = h.evalTable(path.join(train, "plugins", "current.csv"), rows.map((row) => Math.abs(row.current)));
  // The damped needle as the simulator steps it, from angle 0 at the start.
  const swing = new Swing({ naturalFreq: 8, dampingRatio: 0.6 });
  const angles = slot20.map((value) => {
    swing.frame(1 / 60, -135 + (value * 270) / 200);
    return swing.position;
  });
  for (const seconds of [0, 1.5, 9, 22.3, 24.9, 31, 41]) {
    await seek(page, seconds);
    const frame = Math.floor(seconds * 60 + 1e-9);
    assert.equal(Number(await page.getAttribute("#run-time", "data-frame")), frame);
    const at = await shown(page);
    const row = rows[frame];
    const what = `at ${seconds} s (${row.speed} km/h, ${row.current} A)`;
    assert.ok(Math.abs(at[NEEDLE].angle - angles[frame]) < 1e-9, `${what}: the damped needle ${at[NEEDLE].angle}`);
    assert.equal(at[CURRENT].value, slot21[frame], `${what}: ats21`);
    assert.equal(at[CURRENT].angle, -90 + 1.8 * slot21[frame], `${what}: ats21's angle`);
    assert.ok(Math.abs(at[KMPH].value - row.speed) < 1e-3, `${what}: kmph`);
    assert.ok(Math.abs(at[BC].value - row.bc) < 1e-3, `${what}: bc`);
    assert.equal(at[UNITS].value, slot20[frame] % 10, `${what}: the units`);
    assert.equal(at[TENS].value, slot20[frame] >= 10 ? Math.floor(slot20[frame] / 10) % 10 : 10, `${what}: the tens`);
    assert.equal(at[SECTOR].value, slot21[frame], `${what}: the sector`);
    assert.equal(at[WINDOW].value, slot20[frame], `${what}: the window`);
    if (seconds === 22.3) await h.screenshot(page, "run-drive");
  }
  // Back to an earlier time: the frames again from the start.
  await seek(page, 9);
  assert.ok(Math.abs((await shown(page))[NEEDLE].angle - angles[540]) < 1e-9);

  // The drive as a scenario file: meterctl replay plays it through the
  // meter as the page did.
  const download = page.waitForEvent("download");
  await page.click("#run-save");
  const file = path.join(h.scratch("run-drive-saved"), "drive.csv");
  await (await download).saveAs(file);
  const replayed = h.meterctl(["replay", file, "--table", SPEED.table(), "--settings", SPEED.settings()])
    .trim().split("\n").slice(1).map((line) => Number(line.split(",")[1]));
  assert.deepEqual(replayed, slot20);
  assert.deepEqual(page.errors, []);
});

test("play and pause, a scenario of rows lasting frames, the frame rate, and back to the input", async () => {
  const page = await openTrain("run-player");
  await setDrive(page, DRIVE);
  await page.selectOption("#run-speed", "4");
  await page.click("#run-play");
  await page.waitForFunction(() => Number(document.getElementById("run-time").dataset.frame) > 30);
  assert.equal(await page.textContent("#run-play"), "Pause");
  await page.click("#run-play");
  const paused = await page.getAttribute("#run-time", "data-frame");
  await page.waitForTimeout(300);
  assert.equal(await page.getAttribute("#run-time", "data-frame"), paused, "paused");
  assert.equal(await page.textContent("#run-play"), "Play");

  await page.evaluate(() => window.dialClock.hold());
  const scenario = path.join(h.scratch("run-scenario"), "pull-away.csv");
  fs.writeFileSync(scenario, "# three rows\nspeed,current\n0,0\n40,250\n100,500\n");
  await page.click("#run-file");
  assert.equal(await page.textContent("#run-status"), "Choose a scenario file first.");
  await page.fill("#scenario-row-frames", "30");
  await page.setInputFiles("#scenario-input", scenario);
  await statusMatches(page, /pull-away\.csv: 1\.5 s, 90 frames at 60 frames a second/);
  const cases = [[0.2, 0, 0], [0.6, 90, 50], [1.49, 200, 100]];
  for (const [seconds, speedSlot, currentSlot] of cases) {
    await seek(page, seconds);
    const at = await shown(page);
    assert.equal(at[WINDOW].value, speedSlot, `ats20 at ${seconds} s`);
    assert.equal(at[CURRENT].value, currentSlot, `ats21 at ${seconds} s`);
  }
  await page.selectOption("#cab-fps", "144");
  assert.match(await page.textContent("#run-status"), /90 frames at 144 frames a second/);
  await page.click("#run-drive");
  assert.match(await page.textContent("#run-status"), new RegExp(`${41 * 144 + 1} frames at 144 frames a second`));

  const wrong = path.join(path.dirname(scenario), "wheel.csv");
  fs.writeFileSync(wrong, "speed,wheel\n1,2\n");
  await page.setInputFiles("#scenario-input", wrong);
  await statusMatches(page, /It cannot be played: wheel\.csv:1: unknown column "wheel"/);

  await page.click("#run-stop");
  await h.setInput(page, 40);
  const at = await shown(page);
  assert.equal(at[WINDOW].value, 90, "the input again");
  assert.equal(at[CURRENT].value, 0, "the author's value again");
  assert.deepEqual(page.errors, []);
});
