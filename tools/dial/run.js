// A run of the train through the whole panel: a scenario (the file meterctl
// replay takes, or a drive the author sets, written as one) played through
// every meter of the train by the page's WebAssembly core, the plug-in's
// own code, one scenario row a frame; and the values each frame gives the
// panel's subjects.

import { QUANTITY_KEYS, quantityValue } from "./cab.js";

// The drive's settings and their defaults: speeds in km/h, accelerations in
// km/h a second, times in seconds, current in amperes.
export const DRIVE_DEFAULTS = { topSpeed: 80, acceleration: 3, hold: 10, braking: 3.5, current: 400 };

// The run's columns in the order the core records them.
const FIELDS = ["speed", "current", "bc", "mr", "er", "bp"];

// How the pressures follow the brake: kPa of the cylinder per km/h a second
// of braking, reached with a time constant of half a second; the brake
// pipe (and the equalising reservoir with it) drops by a 2.5th of the
// cylinder's pressure from 490 kPa; the main reservoir stays at 800 kPa.
const CYLINDER_PER_BRAKING = 100;
const CYLINDER_LAG = 0.5;
const PIPE_RELEASED = 490;
const MAIN_RESERVOIR = 800;
// The current: it rises and falls over half a second; a fifth of it holds
// the speed; braking regenerates half of it, down to 10 km/h.
const CURRENT_RAMP = 0.5;
const HOLDING_SHARE = 0.2;
const REGENERATED_SHARE = -0.5;
const REGENERATION_DOWN_TO = 10;
// The train stands this long at the start and after the stop.
const STANDING = 2;

// The drive as a scenario at frames a second: standing, accelerating to the
// top speed, holding it, braking to a stop, standing; one row a frame.
export function driveScenario(drive, framesPerSecond) {
  const { topSpeed, acceleration, hold, braking, current } = { ...DRIVE_DEFAULTS, ...drive };
  const rising = topSpeed / acceleration;
  const falling = topSpeed / braking;
  const phases = [STANDING, rising, hold, falling, STANDING];
  const ends = phases.map((_, i) => phases.slice(0, i + 1).reduce((a, b) => a + b, 0));
  const total = ends.at(-1);
  const dt = 1 / framesPerSecond;
  const lag = 1 - Math.exp(-dt / CYLINDER_LAG);
  const rows = ["speed,current,bc,mr,er,bp"];
  let cylinder = 0;
  for (let frame = 0; frame <= Math.round(total * framesPerSecond); ++frame) {
    const time = frame * dt;
    let speed = 0;
    let amperes = 0;
    let cylinderTarget = 0;
    if (time < ends[0]) {
      speed = 0;
    } else if (time < ends[1]) {
      const into = time - ends[0];
      speed = acceleration * into;
      amperes = current * Math.min(1, into / CURRENT_RAMP, (ends[1] - time) / CURRENT_RAMP + HOLDING_SHARE);
    } else if (time < ends[2]) {
      speed = topSpeed;
      amperes = current * HOLDING_SHARE;
    } else if (time < ends[3]) {
      speed = Math.max(0, topSpeed - braking * (time - ends[2]));
      cylinderTarget = braking * CYLINDER_PER_BRAKING;
      if (speed > REGENERATION_DOWN_TO) {
        amperes = current * REGENERATED_SHARE * Math.min(1, (time - ends[2]) / CURRENT_RAMP);
      }
    } else {
      cylinderTarget = braking * CYLINDER_PER_BRAKING;
    }
    cylinder += (cylinderTarget - cylinder) * lag;
    const pipe = PIPE_RELEASED - cylinder / 2.5;
    rows.push([speed, amperes, cylinder, MAIN_RESERVOIR, pipe, pipe].map((value) => value.toFixed(3)).join(","));
  }
  return `${rows.join("\n")}\n`;
}

// A run made by the core: its frames and what each gives.
export class Playback {
  // run: {frames, stride, values} from the core; slots: the slots it
  // reports, in its order.
  constructor(run, slots, framesPerSecond) {
    this.frames = run.frames;
    this.stride = run.stride;
    this.values = run.values;
    this.slots = slots;
    this.framesPerSecond = framesPerSecond;
    // The time of the last frame's end.
    this.duration = run.frames / framesPerSecond;
  }

  // The frame shown at a time in seconds.
  frameAt(time) {
    return Math.min(Math.max(Math.floor(time * this.framesPerSecond + 1e-9), 0), this.frames - 1);
  }

  // The vehicle's fields at a frame.
  vehicleAt(frame) {
    const at = frame * this.stride;
    return Object.fromEntries(FIELDS.map((name, i) => [name, this.values[at + i]]));
  }

  // Puts the frame's values into a map by subject key (cab.js): every slot
  // reported and the simulator's quantities.
  valuesAt(frame, into) {
    const at = frame * this.stride + FIELDS.length;
    this.slots.forEach((slot, i) => into.set(`slot:${slot}`, this.values[at + i]));
    const vehicle = this.vehicleAt(frame);
    for (const key of QUANTITY_KEYS) into.set(key, quantityValue(key, vehicle));
    return into;
  }
}

// The train's meters as the core plays them: the page's (its table the one
// being made) and the data's others.
export function runMeters(data) {
  return [
    { developMode: data.developMode, outputPanel: data.outputPanel, input: data.input.text, points: [],
      calibrated: true },
    ...(data.otherMeters ?? []).map((meter) => ({ developMode: meter.developMode, outputPanel: meter.outputPanel,
      input: meter.input.text, points: meter.points, calibrated: false })),
  ];
}

// Plays a scenario's text (named name in messages) through the core's
// meters, each row for framesPerRow frames: {playback}, or {error}, or
// {empty} when it has no frame.
export function makeRun(core, { name, text }, { framesPerRow = 1, slots, framesPerSecond }) {
  const run = core.runScenario(name, text, framesPerRow, slots);
  if (run.error) return { error: run.error };
  if (run.frames === 0) return { empty: true };
  return { playback: new Playback(run, slots, framesPerSecond) };
}
