// The needle's geometry: the simulator's angle for a panel value, with and
// without the backstop, and points around the pivot.
import assert from "node:assert/strict";
import { test } from "node:test";
import { needleGeometry } from "../../tools/dial/geometry.js";

const needle = { location: [700, 384], origin: [12, 176], radius: 170, initialAngle: -135, lastAngle: 135,
  minimum: 0, maximum: 250, backstop: false };

test("panel values turn the needle linearly between the two angles, and back", () => {
  const g = needleGeometry(needle);
  for (const [value, angle] of [[0, -135], [250, 135], [125, 0], [130, 5.4], [-50, -189], [300, 189]]) {
    assert.ok(Math.abs(g.angleForPanelValue(value) - angle) < 1e-9, `value ${value}`);
    assert.ok(Math.abs(g.panelValueForAngle(angle) - value) < 1e-9, `angle ${angle}`);
  }
  assert.equal(g.degreesPerUnit, 1.08);
  assert.deepEqual([g.valueOutside(-1), g.valueOutside(0), g.valueOutside(250), g.valueOutside(251)],
    [true, false, false, true]);
});

test("a mark is outside the needle's angles when the whole panel value it is given lies beyond Minimum..Maximum",
  () => {
    // 1.08 degrees a unit: half a unit is 0.54 degrees.
    const cases = [
      [-135, false], [135, false], [0, false],
      // The example's end marks as the finder finds them in the picture.
      [-135.00362731681744, false], [135.00362702078456, false],
      [-135.5, false], [-135.6, true], [135.6, true], [-180, true], [180, true],
    ];
    for (const [angle, outside] of cases) assert.equal(needleGeometry(needle).markOutside(angle), outside, `${angle}`);
    // Turning the other way, and with Minimum above Maximum.
    const reversed = needleGeometry({ ...needle, initialAngle: 135, lastAngle: -135 });
    assert.deepEqual([135.001, -135.001, 136].map((angle) => reversed.markOutside(angle)), [false, false, true]);
    const falling = needleGeometry({ ...needle, minimum: 250, maximum: 0 });
    assert.deepEqual([-135.001, 135.001, -136].map((angle) => falling.markOutside(angle)), [false, false, true]);
  });

test("with the backstop a clockwise needle is held at its ends", () => {
  const held = needleGeometry({ ...needle, backstop: true });
  assert.equal(held.angleForPanelValue(-50), -135);
  assert.equal(held.angleForPanelValue(300), 135);
  assert.equal(held.angleForPanelValue(125), 0);
});

test("with the backstop a counter-clockwise needle shows InitialAngle above Minimum, LastAngle from it down", () => {
  // The simulator's stop clamps the angle, not the value: below
  // InitialAngle it is InitialAngle, else above LastAngle it is LastAngle.
  const reversed = needleGeometry({ ...needle, initialAngle: 120, lastAngle: -120, backstop: true });
  const cases = [[-50, -120], [0, -120], [0.001, 120], [125, 120], [250, 120], [1000, 120]];
  for (const [value, angle] of cases) assert.equal(reversed.angleForPanelValue(value), angle, `value ${value}`);
  const free = needleGeometry({ ...needle, initialAngle: 120, lastAngle: -120 });
  assert.equal(free.angleForPanelValue(125), 0);
});

test("a point's angle is taken in the turn of the needle's range", () => {
  const g = needleGeometry(needle);
  for (const angle of [90, -90, 0, 135, -170]) {
    const [x, y] = g.pointOnDial(angle, 100);
    assert.ok(Math.abs(g.angleOfPoint(x, y, 0) - angle) < 1e-9, `angle ${angle}`);
    assert.ok(Math.abs(g.distanceFromPivot(x, y) - 100) < 1e-9);
  }
  // A dial from 225 to 495 degrees: the same point is read at 450, not 90.
  const turned = needleGeometry({ ...needle, initialAngle: 225, lastAngle: 495 });
  const [x, y] = turned.pointOnDial(90, 100);
  assert.ok(Math.abs(turned.angleOfPoint(x, y, 300) - 450) < 1e-9);
  // The needle's length: the radius, else the image's pivot row.
  assert.equal(g.length, 170);
  assert.equal(needleGeometry({ ...needle, radius: null }).length, 176);
});
