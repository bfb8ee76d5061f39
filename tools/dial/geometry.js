// The needle's geometry, as the simulator computes it: panel values to
// angles and back, and points of the background around the pivot. Angles
// are degrees clockwise from 12 o'clock.

export function needleGeometry(needle) {
  const angleLow = Math.min(needle.initialAngle, needle.lastAngle);
  const angleHigh = Math.max(needle.initialAngle, needle.lastAngle);
  const angleSpan = needle.lastAngle - needle.initialAngle;
  const valueSpan = needle.maximum - needle.minimum;
  const [px, py] = needle.location;
  // The needle's length in background pixels: the image's top edge lands at
  // the radius when one is given, else at origin.y. (A needle drawn as a
  // line may come without an origin.)
  const origin = needle.origin ?? [0, 0];
  const length = needle.radius ?? (origin[1] || 100);
  const imageScale = needle.radius != null && origin[1] !== 0 ? needle.radius / origin[1] : 1;

  // The angle for a panel value without the backstop's hold.
  const freeAngle = (value) => needle.initialAngle + ((value - needle.minimum) * angleSpan) / valueSpan;

  return {
    needle,
    angleLow,
    angleHigh,
    length,
    origin,
    imageScale,
    // Degrees the needle turns per panel unit (Infinity when Minimum and
    // Maximum are one).
    degreesPerUnit: Math.abs(angleSpan / valueSpan),

    angleForPanelValue(value) {
      const angle = freeAngle(value);
      // The simulator's stop holds the angle below LastAngle, then above
      // InitialAngle: the two ends of a clockwise needle, but a needle that
      // turns counter-clockwise (InitialAngle above LastAngle) stays at
      // InitialAngle whatever its value, and the page shows it so.
      return needle.backstop ? Math.max(Math.min(angle, needle.lastAngle), needle.initialAngle) : angle;
    },

    // The panel value (not yet whole) that turns the needle to this angle.
    panelValueForAngle: (angle) => needle.minimum + ((angle - needle.initialAngle) * valueSpan) / angleSpan,

    // Whether the needle's own angle for an angle or a value lies beyond
    // the two angles, where the scale has no mark.
    angleOutside: (angle) => angle < angleLow - 1e-9 || angle > angleHigh + 1e-9,
    valueOutside(value) {
      const angle = freeAngle(value);
      return angle < angleLow - 1e-9 || angle > angleHigh + 1e-9;
    },

    // The angle of a background point seen from the pivot, in the turn
    // nearest the needle's range (a dial may start at -135 or at 225); of
    // two turns within the range, the one nearer the angle near.
    angleOfPoint(x, y, near) {
      const raw = (Math.atan2(x - px, py - y) * 180) / Math.PI;
      let best = raw;
      let bestDistance = Infinity;
      for (let turn = -3; turn <= 3; ++turn) {
        const candidate = raw + 360 * turn;
        const distance = candidate < angleLow ? angleLow - candidate : candidate > angleHigh ? candidate - angleHigh : 0;
        const nearer = Math.abs(candidate - near) < Math.abs(best - near);
        if (distance < bestDistance || (distance === 0 && nearer)) {
          best = candidate;
          bestDistance = distance;
        }
      }
      return best;
    },

    pointOnDial(angle, radius) {
      const a = (angle * Math.PI) / 180;
      return [px + radius * Math.sin(a), py - radius * Math.cos(a)];
    },

    distanceFromPivot: (x, y) => Math.hypot(x - px, y - py),
  };
}
