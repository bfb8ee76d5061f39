// A run through the whole panel: the drive written as a scenario, and a
// scenario played through the train's meters by the page's core, the
// plug-in's own code: each meter with its settings and table, in order,
// keys and the host's arrays as meterctl replay feeds them.
import assert from "node:assert/strict";
import { test } from "node:test";
import { DRIVE_DEFAULTS, Playback, driveScenario, makeRun, runMeters } from "../../tools/dial/run.js";
import { newCore } from "./core.mjs";

// The drive's rows as numbers: {speed, current, bc, mr, er, bp}.
function driveRows(drive, rate) {
  const [header, ...lines] = driveScenario(drive, rate).trim().split("\n");
  const names = header.split(",");
  return lines.map((line) => Object.fromEntries(line.split(",").map((cell, i) => [names[i], Number(cell)])));
}

test("a drive: standing, accelerating to the top speed, holding it, braking to a stop, standing", () => {
  const drive = { topSpeed: 60, acceleration: 3, hold: 5, braking: 4, current: 300 };
  const rate = 30;
  const rows = driveRows(drive, rate);
  // 2 s standing, 20 s up, 5 s held, 15 s down, 2 s standing.
  assert.equal(rows.length, 44 * rate + 1);
  const at = (seconds) => rows[Math.round(seconds * rate)];
  const cases = [
    [1, { speed: 0, current: 0, bc: 0 }], [12, { speed: 30, current: 300, bc: 0 }], [25, { speed: 60, current: 60 }],
    [34.5, { speed: 30, current: -150 }], [41.9, { speed: 0.4, current: 0 }], [43, { speed: 0, current: 0 }],
  ];
  for (const [seconds, expected] of cases) {
    for (const [name, value] of Object.entries(expected)) {
      assert.ok(Math.abs(at(seconds)[name] - value) < 1e-6, `${name} at ${seconds} s: ${at(seconds)[name]}`);
    }
  }
  // The brake cylinder fills towards 100 kPa per km/h/s of braking, the
  // brake pipe and the equalising reservoir drop with it, the main
  // reservoir stays.
  assert.ok(Math.abs(at(40).bc - 400) < 1 && Math.abs(at(43).bc - 400) < 0.01, `${at(40).bc}`);
  assert.ok(at(27.5).bc > 100 && at(27.5).bc < 300, `filling: ${at(27.5).bc}`);
  for (const row of rows) {
    assert.ok(Math.abs(row.bp - (490 - row.bc / 2.5)) < 0.002 && row.er === row.bp && row.mr === 800);
  }
  assert.equal(driveRows({}, 60).length, driveRows(DRIVE_DEFAULTS, 60).length, "the defaults");
});

test("a scenario plays through every meter in order, each with its table, input and slot", async () => {
  const core = await newCore();
  core.setPoints([[0, 0], [100, 250]]);  // the page's table: the meter calibrated
  core.setMeters(runMeters({
    developMode: 0, outputPanel: 20, input: { text: "SPEED" },
    otherMeters: [
      // Amperes to slot 21; slot 20 (the first meter's) read again into 22.
      { developMode: 0, outputPanel: 21, input: { text: "AMABS" }, points: [[0, 10], [1000, 1010]] },
      { developMode: 0, outputPanel: 22, input: { text: "PANEL20" }, points: [[0, 0], [250, 25]] },
      // A meter in developer mode: keys 8 and 10 step its hand-set value by 1 and 10.
      { developMode: 1, outputPanel: 23, input: { text: "SPEED" }, points: [[0, 0], [1, 1]] },
    ],
  }));
  const text = "speed,current,keys,panel40\n10,-200,8,7\n,,10 10,\n55.5,,,\n";
  const made = makeRun(core, { name: "s.csv", text }, { framesPerRow: 2, slots: [20, 21, 22, 23, 40, 41], framesPerSecond: 60 });
  assert.ok(made.playback instanceof Playback);
  const { playback } = made;
  assert.equal(playback.frames, 6);
  assert.equal(playback.duration, 0.1);
  const frames = [...Array(playback.frames).keys()].map((frame) => Object.fromEntries(playback.valuesAt(frame, new Map())));
  const expected = [
    // speed 10 km/h writes 25; 200 A writes 210; the third meter reads 25 and writes 2; the keys press once.
    { "slot:20": 25, "slot:21": 210, "slot:22": 2, "slot:23": 1, "slot:40": 7, "slot:41": 0 },
    { "slot:20": 25, "slot:21": 210, "slot:22": 2, "slot:23": 1 },
    { "slot:20": 25, "slot:21": 210, "slot:22": 2, "slot:23": 21 },
    { "slot:20": 25, "slot:21": 210, "slot:22": 2, "slot:23": 21 },
    { "slot:20": 138, "slot:21": 210, "slot:22": 13, "slot:23": 21, "slot:40": 7 },
    { "slot:20": 138, "slot:21": 210, "slot:22": 13, "slot:23": 21 },
  ];
  expected.forEach((values, frame) => {
    for (const [key, value] of Object.entries(values)) assert.equal(frames[frame][key], value, `${key} at frame ${frame}`);
  });
  assert.equal(frames[4]["slot:20"], core.panelValue(55.5), "the plug-in's curve and truncation");
  assert.equal(frames[4]["quantity:kmph"], 55.5);
  assert.equal(frames[0]["quantity:am"], -200);
  assert.deepEqual(playback.vehicleAt(0), { speed: 10, current: -200, bc: 0, mr: 0, er: 0, bp: 0 });
  assert.equal(playback.frameAt(0), 0);
  assert.equal(playback.frameAt(1 / 60), 1);
  assert.equal(playback.frameAt(5), 5, "held at the last frame");

  // The page's table as it is when the run is made.
  core.setPoints([[0, 0], [100, 100]]);
  const again = makeRun(core, { name: "s.csv", text }, { slots: [20], framesPerSecond: 60 }).playback;
  assert.equal(again.valuesAt(2, new Map()).get("slot:20"), 55);
});

test("a scenario that cannot be played says why, as meterctl replay does", async () => {
  const core = await newCore();
  core.setMeters(runMeters({ developMode: 0, outputPanel: 20, input: { text: "SPEED" } }));
  const cases = [
    ["speed,wheel\n1,2\n", "s.csv:1: unknown column \"wheel\" (speed, current, bc, mr, er, bp, panelN, soundN, keys)"],
    ["speed,speed\n", "s.csv:1: column \"speed\" is named twice"],
    ["keys\n16\n", "s.csv:2: cell 1: key 16 is not one the simulator sends (its plug-in keys are 0-15)"],
    ["# nothing\n", "s.csv: no header line naming the columns"],
  ];
  for (const [text, error] of cases) {
    assert.deepEqual(makeRun(core, { name: "s.csv", text }, { slots: [20], framesPerSecond: 60 }), { error }, text);
  }
  assert.deepEqual(makeRun(core, { name: "s.csv", text: "speed\n" }, { slots: [20], framesPerSecond: 60 }),
    { empty: true });
});
