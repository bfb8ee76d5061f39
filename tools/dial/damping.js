// A needle with NaturalFreq and DampingRatio follows its value as a damped
// second-order system: x'' + 2 zeta omega x' + omega^2 (x - target) = 0,
// omega the natural frequency in radians per second. The page advances it
// in fixed steps of STEP seconds, whatever the display's frame rate, so that
// the same inputs always give the same swing; each step is the exact
// solution for a target held over the step, so the step's size does not
// change the overshoot.

export const STEP = 1 / 60;

// The most steps one frame catches up (a hidden tab stops the frames).
const MOST_STEPS_PER_FRAME = 60;

// Whether a needle swings rather than jumps: both keys given, omega above
// zero and the ratio not negative (which would swing ever wider).
export function swings(needle) {
  return Number.isFinite(needle.naturalFreq) && needle.naturalFreq > 0 && Number.isFinite(needle.dampingRatio) &&
    needle.dampingRatio >= 0;
}

// The position and velocity dt seconds on, from position x and velocity v,
// towards target.
export function dampedStep({ position, velocity }, target, omega, zeta, dt) {
  const e0 = position - target;
  const v0 = velocity;
  let e;
  let v;
  if (Math.abs(zeta - 1) < 1e-9) {
    const decay = Math.exp(-omega * dt);
    const b = v0 + omega * e0;
    e = decay * (e0 + b * dt);
    v = decay * (v0 - omega * b * dt);
  } else if (zeta < 1) {
    const omegaD = omega * Math.sqrt(1 - zeta * zeta);
    const decay = Math.exp(-zeta * omega * dt);
    const c = Math.cos(omegaD * dt);
    const s = Math.sin(omegaD * dt);
    e = decay * (e0 * c + ((v0 + zeta * omega * e0) / omegaD) * s);
    v = decay * (v0 * c - ((zeta * omega * v0 + omega * omega * e0) / omegaD) * s);
  } else {
    const root = Math.sqrt(zeta * zeta - 1);
    const r1 = -omega * (zeta - root);
    const r2 = -omega * (zeta + root);
    const a = (v0 - r2 * e0) / (r1 - r2);
    const b = e0 - a;
    const g1 = Math.exp(r1 * dt);
    const g2 = Math.exp(r2 * dt);
    e = a * g1 + b * g2;
    v = a * r1 * g1 + b * r2 * g2;
  }
  return { position: target + e, velocity: v };
}

// The first peak's overshoot of a step, as a fraction of the step, for an
// underdamped ratio (0 from 1 on).
export function stepOvershoot(zeta) {
  return zeta >= 1 ? 0 : Math.exp((-Math.PI * zeta) / Math.sqrt(1 - zeta * zeta));
}

// One needle's swing: set the target, advance by the time passed. A needle
// without damping jumps to its target.
export class Swing {
  constructor(needle, position) {
    this.omega = needle.naturalFreq;
    this.zeta = needle.dampingRatio;
    this.damped = swings(needle);
    this.target = position;
    this.state = { position, velocity: 0 };
    this.pending = 0;  // seconds not yet stepped
  }

  setTarget(target) {
    this.target = target;
    if (!this.damped) this.state = { position: target, velocity: 0 };
  }

  // At rest on a new target at once.
  jumpTo(target) {
    this.target = target;
    this.state = { position: target, velocity: 0 };
  }

  get position() {
    return this.state.position;
  }

  // At rest on its target (to a thousandth of a unit).
  get resting() {
    return Math.abs(this.state.position - this.target) < 1e-3 && Math.abs(this.state.velocity) < 1e-3;
  }

  // Advances whole steps; returns the number taken.
  step(count = 1) {
    if (!this.damped) return count;
    for (let i = 0; i < count; ++i) {
      this.state = dampedStep(this.state, this.target, this.omega, this.zeta, STEP);
    }
    if (this.resting) this.state = { position: this.target, velocity: 0 };
    return count;
  }

  // Advances by seconds of display time, in whole steps; the rest waits for
  // the next frame.
  advance(seconds) {
    this.pending += seconds;
    const count = Math.min(Math.floor(this.pending / STEP), MOST_STEPS_PER_FRAME);
    this.pending = count === MOST_STEPS_PER_FRAME ? 0 : this.pending - count * STEP;
    return this.step(count);
  }
}
