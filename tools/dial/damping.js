// A needle with NaturalFreq and DampingRatio swings as the simulator steps
// it. The needle keeps a swing: a start angle, a target angle, the angular
// velocity it started with and the time since the swing began. Every frame
// it shows the second-order response x'' + 2 zeta omega x' + omega^2
// (x - target) = 0 from the start at that time (omega the natural
// frequency in radians per second, zeta the damping ratio). Only when that
// time exceeds 1/omega does a new swing begin: from the angle last shown,
// with the response's velocity at that time, towards the angle of the
// frame's value, and the time taken modulo 1/omega. A new value is thus
// followed only at the next restart, and the swing depends on the frame
// rate: a step from -120 to 0 degrees with NaturalFreq 10 and DampingRatio
// 0.3 peaks near 34.5 degrees at 30 frames a second, 39.6 at 60 and 42.5 at
// 144. A frame adds its duration clamped to 0..1 s. A needle damped (both
// keys given; the reader takes negative values as positive) starts at angle
// 0; NaturalFreq 0 holds it there.

export const FRAME_RATES = [30, 60, 144];
export const DEFAULT_FRAME_RATE = 60;

// Whether a needle swings rather than jumps: both keys given.
export function swings(needle) {
  return Number.isFinite(needle.naturalFreq) && Number.isFinite(needle.dampingRatio);
}

// The position and velocity dt seconds on, from position and velocity,
// towards target: the closed-form response.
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

// How near its target a swing counts as at rest: the page then stops
// drawing frames for it.
const REST_ANGLE = 1e-4;
const REST_VELOCITY = 1e-3;

// One needle's swing, a frame at a time. A needle without damping shows
// the angle of each frame.
export class Swing {
  constructor(needle) {
    this.damped = swings(needle);
    this.omega = Math.abs(needle.naturalFreq);
    this.zeta = Math.abs(needle.dampingRatio);
    this.reset();
  }

  // Back to the start of a run: a damped needle at angle 0, at rest.
  reset() {
    this.start = 0;
    this.velocity = 0;
    this.target = 0;
    this.elapsed = 0;
    this.shown = 0;
  }

  // At rest on angle, a swing just begun there.
  restAt(angle) {
    this.reset();
    if (!this.damped || this.omega === 0) return;
    this.start = angle;
    this.target = angle;
    this.shown = angle;
  }

  // Where the needle shows itself now.
  get position() {
    return this.shown;
  }

  // One frame of seconds; angle is where the frame's value puts the needle.
  frame(seconds, angle) {
    if (!this.damped) {
      this.shown = angle;
      return;
    }
    if (this.omega === 0) return;
    const period = 1 / this.omega;
    this.elapsed += Math.min(Math.max(seconds, 0), 1);
    if (this.elapsed > period) {
      const { velocity } = this.response(this.elapsed);
      this.start = this.shown;
      this.velocity = velocity;
      this.target = angle;
      this.elapsed %= period;
    }
    this.shown = this.response(this.elapsed).position;
  }

  response(time) {
    return dampedStep({ position: this.start, velocity: this.velocity }, this.target, this.omega, this.zeta, time);
  }

  // Whether more frames of this angle leave the needle where it is; a
  // swing that has all but died out settles on its target.
  resting(angle) {
    if (!this.damped) return this.shown === angle;
    if (this.omega === 0) return true;
    if (this.target !== angle || Math.abs(this.shown - angle) > REST_ANGLE) return false;
    if (Math.abs(this.response(this.elapsed).velocity) > REST_VELOCITY) return false;
    this.start = angle;
    this.velocity = 0;
    this.shown = angle;
    return true;
  }
}

// The angles a needle shows frame by frame at frames a second, for seconds,
// from rest on from (a swing just begun there) when its value turns to one
// at angle to: what the simulator shows of a step.
export function stepSwing(needle, from, to, framesPerSecond, seconds) {
  const swing = new Swing(needle);
  swing.restAt(from);
  const angles = [];
  for (let i = 0; i < Math.round(seconds * framesPerSecond); ++i) {
    swing.frame(1 / framesPerSecond, to);
    angles.push(swing.position);
  }
  return angles;
}
