// The damped needle: a step response with the overshoot and period of the
// second-order system, none when critically or over damped, and the same
// swing whatever the frames' timing.
import assert from "node:assert/strict";
import { test } from "node:test";
import { STEP, Swing, dampedStep, stepOvershoot, swings } from "../../tools/dial/damping.js";

// The positions of a step from 0 to 1, one per STEP, for seconds.
function stepResponse(naturalFreq, dampingRatio, seconds) {
  const swing = new Swing({ naturalFreq, dampingRatio }, 0);
  swing.setTarget(1);
  const positions = [];
  for (let i = 0; i < Math.round(seconds / STEP); ++i) {
    swing.step();
    positions.push(swing.position);
  }
  return positions;
}

test("an underdamped step overshoots by exp(-pi zeta / sqrt(1 - zeta^2)) at the damped half period", () => {
  for (const [omega, zeta] of [[10, 0.1], [6, 0.3], [20, 0.5], [3, 0.7]]) {
    const positions = stepResponse(omega, zeta, 10);
    const peak = Math.max(...positions);
    const expected = stepOvershoot(zeta);
    // The frames sample the peak: within what a step's time can miss of it.
    assert.ok(Math.abs(peak - 1 - expected) < 0.01 * expected + 1e-3,
      `omega ${omega}, zeta ${zeta}: overshoot ${peak - 1}, expected ${expected}`);
    const peakTime = (positions.indexOf(peak) + 1) * STEP;
    const halfPeriod = Math.PI / (omega * Math.sqrt(1 - zeta * zeta));
    assert.ok(Math.abs(peakTime - halfPeriod) <= STEP, `omega ${omega}, zeta ${zeta}: peak at ${peakTime}`);
    assert.equal(positions.at(-1), 1, "comes to rest on the target");
  }
  assert.ok(Math.abs(stepOvershoot(0.5) - 0.16303353482158) < 1e-12);
});

test("critically and over damped steps rise without overshoot and settle", () => {
  for (const zeta of [1, 1.5, 4]) {
    const positions = stepResponse(8, zeta, 12);
    positions.forEach((position, i) => {
      assert.ok(position <= 1, `zeta ${zeta}: ${position} beyond the target`);
      if (i > 0) assert.ok(position >= positions[i - 1], `zeta ${zeta}: falls back at step ${i}`);
    });
    assert.equal(positions.at(-1), 1);
  }
  // Critical damping against its closed form: 1 - (1 + omega t) e^(-omega t).
  const positions = stepResponse(8, 1, 1);
  const t = 30 * STEP;
  assert.ok(Math.abs(positions[29] - (1 - (1 + 8 * t) * Math.exp(-8 * t))) < 1e-12);
});

test("each step is exact: one long step lands where many short ones do", () => {
  for (const zeta of [0, 0.2, 1, 2.5]) {
    let state = { position: -3, velocity: 4 };
    for (let i = 0; i < 100; ++i) state = dampedStep(state, 5, 7, zeta, 0.01);
    const once = dampedStep({ position: -3, velocity: 4 }, 5, 7, zeta, 1);
    assert.ok(Math.abs(state.position - once.position) < 1e-9, `zeta ${zeta}: position`);
    assert.ok(Math.abs(state.velocity - once.velocity) < 1e-9, `zeta ${zeta}: velocity`);
  }
});

test("display time is cut into fixed steps, so frame timing does not change the swing", () => {
  const uneven = new Swing({ naturalFreq: 10, dampingRatio: 0.2 }, 0);
  const even = new Swing({ naturalFreq: 10, dampingRatio: 0.2 }, 0);
  uneven.setTarget(100);
  even.setTarget(100);
  for (const seconds of [0.007, 0.031, 0.016, 0.05, 0.012, 0.0167]) uneven.advance(seconds);
  const steps = Math.floor(0.1327 / STEP);
  even.step(steps);
  assert.equal(uneven.position, even.position);
  assert.ok(uneven.position > 0 && uneven.position !== 100);
});

test("without both keys, or with values that cannot swing, the needle jumps", () => {
  for (const needle of [{}, { naturalFreq: 10 }, { dampingRatio: 0.5 }, { naturalFreq: 0, dampingRatio: 0.5 },
    { naturalFreq: 10, dampingRatio: -0.1 }, { naturalFreq: null, dampingRatio: null }]) {
    assert.equal(swings(needle), false, JSON.stringify(needle));
    const swing = new Swing(needle, 0);
    swing.setTarget(40);
    assert.equal(swing.position, 40);
    swing.step(5);
    swing.advance(1);
    assert.equal(swing.position, 40, "stepping a needle that jumps leaves it where it is");
    assert.ok(swing.resting);
  }
  assert.equal(swings({ naturalFreq: 10, dampingRatio: 0 }), true, "undamped: swings for ever");
});
