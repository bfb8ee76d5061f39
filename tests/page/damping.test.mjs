// The damped needle as the simulator steps it: the closed-form response, a
// new swing only every 1/NaturalFreq seconds with the velocity carried
// over, so that the overshoot depends on the frame rate (the figures of a
// step from -120 to 0 degrees); frame times clamped to 0..1 s; NaturalFreq
// 0 holding the needle at angle 0, where every damped needle starts.
import assert from "node:assert/strict";
import { test } from "node:test";
import { DEFAULT_FRAME_RATE, FRAME_RATES, Swing, dampedStep, stepSwing, swings } from "../../tools/dial/damping.js";

const needle = { naturalFreq: 10, dampingRatio: 0.3 };

test("a step from -120 to 0 degrees at NaturalFreq 10, DampingRatio 0.3 peaks 34.5, 39.6, 42.5 at 30, 60, 144", () => {
  assert.deepEqual(FRAME_RATES, [30, 60, 144]);
  assert.equal(DEFAULT_FRAME_RATE, 60);
  for (const [rate, peak] of [[30, 34.54], [60, 39.63], [144, 42.51]]) {
    const angles = stepSwing(needle, -120, 0, rate, 3);
    const highest = Math.max(...angles);
    assert.ok(Math.abs(highest - peak) < 0.01, `${rate} frames a second: peak ${highest}, expected ${peak}`);
    assert.ok(Math.abs(angles.at(-1)) < 0.05, `${rate}: settles at 0, not ${angles.at(-1)}`);
  }
  // Integrated every frame, the same needle would overshoot by the
  // second-order system's 44.6: the restarts take some of the swing.
  const continuous = 120 * Math.exp((-Math.PI * 0.3) / Math.sqrt(1 - 0.09));
  assert.ok(Math.abs(continuous - 44.67) < 0.01);
});

test("a new value is followed only at the next restart, 1/NaturalFreq seconds after the last", () => {
  // NaturalFreq 3: a restart a third of a second apart; at 60 frames a
  // second the 21st frame is the first past it.
  const angles = stepSwing({ naturalFreq: 3, dampingRatio: 0.5 }, 0, 90, 60, 1);
  assert.deepEqual(angles.slice(0, 20), new Array(20).fill(0), "still until the restart");
  assert.ok(angles[20] > 0 && angles[20] < 1, `moving from the 21st frame: ${angles[20]}`);
  // The second restart carries the velocity over: no jerk in the angle.
  const steps = angles.slice(1).map((angle, i) => angle - angles[i]);
  for (let i = 22; i < 45; ++i) assert.ok(Math.abs(steps[i] - steps[i - 1]) < 0.35, `frame ${i}: ${steps[i]}`);
});

test("a frame adds its time clamped to 0..1 s", () => {
  const cases = [[5, 1], [1, 1], [-2, 0], [0.25, 0.25]];
  for (const [seconds, counted] of cases) {
    const swing = new Swing(needle);
    const reference = new Swing(needle);
    swing.restAt(-120);
    reference.restAt(-120);
    // Two frames: the first starts the swing towards 0, the second shows it.
    swing.frame(0.2, 0);
    reference.frame(0.2, 0);
    swing.frame(seconds, 0);
    reference.frame(counted, 0);
    assert.equal(swing.position, reference.position, `${seconds} s`);
  }
});

test("a damped needle starts at angle 0; NaturalFreq 0 holds it there; one key alone jumps", () => {
  const damped = new Swing(needle);
  assert.equal(damped.position, 0);
  damped.frame(1 / 60, 90);
  assert.equal(damped.position, 0, "not before the first restart");
  const frozen = new Swing({ naturalFreq: 0, dampingRatio: 0.5 });
  for (let i = 0; i < 600; ++i) frozen.frame(1 / 60, 90);
  assert.equal(frozen.position, 0);
  assert.ok(frozen.resting(90), "a frozen needle never moves again");
  for (const keys of [{}, { naturalFreq: 10 }, { dampingRatio: 0.5 }, { naturalFreq: null, dampingRatio: null }]) {
    assert.equal(swings(keys), false, JSON.stringify(keys));
    const swing = new Swing(keys);
    swing.frame(1 / 60, 40);
    assert.equal(swing.position, 40, JSON.stringify(keys));
    assert.ok(swing.resting(40));
  }
  // Negative keys count as positive.
  const negative = stepSwing({ naturalFreq: -10, dampingRatio: -0.3 }, -120, 0, 60, 3);
  assert.deepEqual(negative, stepSwing(needle, -120, 0, 60, 3));
});

test("a swing comes to rest on its angle; critically and over damped ones without passing it", () => {
  for (const dampingRatio of [0.3, 1, 1.5, 4]) {
    const swing = new Swing({ naturalFreq: 8, dampingRatio });
    let rested = -1;
    for (let i = 0; i < 60 * 30 && rested < 0; ++i) {
      swing.frame(1 / 60, 100);
      if (dampingRatio >= 1) assert.ok(swing.position <= 100, `ratio ${dampingRatio}: ${swing.position} passes 100`);
      if (swing.resting(100)) rested = i;
    }
    assert.ok(rested > 0, `ratio ${dampingRatio} comes to rest`);
    assert.equal(swing.position, 100);
  }
});

test("each response is exact: one long step lands where many short ones do", () => {
  for (const zeta of [0, 0.2, 1, 2.5]) {
    let state = { position: -3, velocity: 4 };
    for (let i = 0; i < 100; ++i) state = dampedStep(state, 5, 7, zeta, 0.01);
    const once = dampedStep({ position: -3, velocity: 4 }, 5, 7, zeta, 1);
    assert.ok(Math.abs(state.position - once.position) < 1e-9, `zeta ${zeta}: position`);
    assert.ok(Math.abs(state.velocity - once.velocity) < 1e-9, `zeta ${zeta}: velocity`);
  }
});
