// Synthetic dials for the mark finder, drawn without a canvas: radial marks,
// circles and numerals (a 5x7 pixel font, scaled) into an RGBA buffer, each
// pixel covered by 4x4 samples as a browser's smoothing would. Angles are
// degrees clockwise from 12 o'clock, as the panel file's.
import { needleGeometry } from "../../tools/dial/geometry.js";

export const FONT = {
  "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
  "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
  "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
  "3": ["11111", "00010", "00100", "00010", "00001", "10001", "01110"],
  "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
  "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
  "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
  "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
  "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
  "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
  "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
};

// Whether the point (dx, dy) from the pivot is ink of a shape:
// {mark: {angle, inner, outer, width}}, {dot: {angle, radius, diameter}},
// {wedge: {angle, tip, base, width}} (from its point at radius tip to its
// base width wide at radius base), {ring: {radius, width}} or {text:
// {angle, radius, height, chars, radial}}: a numeral centred at that angle
// and radius, upright on the page or (radial) turned so that its top faces
// outwards.
function inShape(shape, dx, dy) {
  const radius = Math.hypot(dx, dy);
  if (shape.ring) return Math.abs(radius - shape.ring.radius) <= shape.ring.width / 2;
  const { angle } = shape.mark ?? shape.text ?? shape.dot ?? shape.wedge;
  const a = (angle * Math.PI) / 180;
  const along = dx * Math.sin(a) - dy * Math.cos(a);  // outwards
  const side = dx * Math.cos(a) + dy * Math.sin(a);   // clockwise
  if (shape.mark) {
    const { inner, outer, width } = shape.mark;
    return Math.abs(side) <= width / 2 && along >= inner && along <= outer;
  }
  if (shape.dot) return Math.hypot(along - shape.dot.radius, side) <= shape.dot.diameter / 2;
  if (shape.wedge) {
    // Its point at tip, widening to width at base.
    const { tip, base, width } = shape.wedge;
    const share = (along - tip) / (base - tip);
    return share >= 0 && share <= 1 && Math.abs(side) <= (share * width) / 2;
  }
  const { radius: at, height, chars, radial } = shape.text;
  const cell = height / 7;
  const textWidth = cell * (6 * chars.length - 1);
  // The numeral's own frame: x to the right, y downwards, from its top left.
  let x;
  let y;
  if (radial) {
    x = side + textWidth / 2;
    y = at - along + height / 2;
  } else {
    x = dx - at * Math.sin(a) + textWidth / 2;
    y = dy + at * Math.cos(a) + height / 2;
  }
  if (x < 0 || y < 0 || x >= textWidth || y >= height) return false;
  const column = Math.floor(x / cell);
  const glyph = FONT[chars[Math.floor(column / 6)]];
  return column % 6 < 5 && glyph[Math.floor(y / cell)][column % 6] === "1";
}

export function drawDial({ size, pivot, face, ink, shapes }) {
  // Each shape inks the samples within its box, 4x4 to a pixel.
  const n = size * 4;
  const ink4 = new Uint8Array(n * n);
  for (const shape of shapes) {
    let centre = [0, 0];
    let extent;
    if (shape.ring) {
      extent = shape.ring.radius + shape.ring.width;
    } else if (shape.dot || shape.wedge) {
      const { angle, radius, diameter, tip, base, width } = shape.dot ?? shape.wedge;
      const a = (angle * Math.PI) / 180;
      const middle = shape.dot ? radius : (tip + base) / 2;
      centre = [middle * Math.sin(a), -middle * Math.cos(a)];
      extent = shape.dot ? diameter : Math.abs(base - tip) / 2 + width;
    } else {
      const { angle, radius, inner, outer, width, height, chars } = shape.mark ?? shape.text;
      const a = (angle * Math.PI) / 180;
      const middle = shape.mark ? (inner + outer) / 2 : radius;
      centre = [middle * Math.sin(a), -middle * Math.cos(a)];
      extent = shape.mark ? (outer - inner) / 2 + width : height * chars.length;
    }
    const x0 = Math.max(0, Math.floor((pivot[0] + centre[0] - extent) * 4));
    const x1 = Math.min(n - 1, Math.ceil((pivot[0] + centre[0] + extent) * 4));
    const y0 = Math.max(0, Math.floor((pivot[1] + centre[1] - extent) * 4));
    const y1 = Math.min(n - 1, Math.ceil((pivot[1] + centre[1] + extent) * 4));
    for (let y = y0; y <= y1; ++y) {
      for (let x = x0; x <= x1; ++x) {
        if (inShape(shape, (x + 0.5) / 4 - pivot[0], (y + 0.5) / 4 - pivot[1])) ink4[y * n + x] = 1;
      }
    }
  }
  const rgba = new Uint8ClampedArray(size * size * 4);
  for (let y = 0; y < size; ++y) {
    for (let x = 0; x < size; ++x) {
      let covered = 0;
      for (let sy = 0; sy < 4; ++sy) for (let sx = 0; sx < 4; ++sx) covered += ink4[(4 * y + sy) * n + 4 * x + sx];
      const t = covered / 16;
      rgba.set([...face.map((f, i) => Math.round(f + (ink[i] - f) * t)), 255], 4 * (y * size + x));
    }
  }
  return rgba;
}

// The radius at which a numeral's centre leaves a gap of clear pixels
// between it and the circle at edge (inside it, or outside when outside).
function numeralAt(angle, edge, gap, height, chars, radial, outside = false) {
  const a = (angle * Math.PI) / 180;
  const width = (height / 7) * (6 * chars.length - 1);
  const half = radial ? height / 2 : (Math.abs(Math.sin(a)) * width + Math.abs(Math.cos(a)) * height) / 2;
  return { text: { angle, radius: outside ? edge + gap + half : edge - gap - half, height, chars, radial } };
}

const WHITE = [240, 240, 236];
const BLACK = [14, 14, 16];
const CREAM = [232, 226, 210];

// Each dial: its needle (as the panel file gives it), how it is drawn, and
// the marks drawn, {angle, major}.
function dial(name, needle, { face, ink, marks, extra = [] }) {
  const shapes = [...marks.map(({ angle, inner, outer, width }) => ({ mark: { angle, inner, outer, width } })), ...extra];
  return {
    name, needle, geometry: needleGeometry(needle), face, ink, shapes,
    marks: marks.map(({ angle, major }) => ({ angle, major })),
  };
}

const base = { location: [160, 160], origin: [6, 100], radius: 100, minimum: 0, maximum: 1000, backstop: false };

// White marks on black, twelve alike, numerals as large as the marks are
// long turned along the radius, two pixels inside the marks.
const radialNumerals = dial("white on black, radial numerals",
  { ...base, initialAngle: -110, lastAngle: 110 }, {
    face: BLACK, ink: WHITE,
    marks: Array.from({ length: 12 }, (_, i) => ({ angle: -110 + 20 * i, inner: 110, outer: 130, width: 3, major: true })),
    extra: Array.from({ length: 12 }, (_, i) => numeralAt(-110 + 20 * i, 110, 2, 14, String(i), true)),
  });

// A counter-clockwise ammeter, -40 to 40 A: 17 marks, the nine long ones
// numbered with upright numerals just inside them.
const ammeter = dial("counter-clockwise ammeter",
  { ...base, initialAngle: 120, lastAngle: -120 }, {
    face: CREAM, ink: [30, 30, 40],
    marks: Array.from({ length: 17 }, (_, i) => {
      const major = i % 2 === 0;
      return { angle: 120 - 15 * i, inner: major ? 112 : 120, outer: 130, width: major ? 3 : 2, major };
    }),
    extra: Array.from({ length: 9 }, (_, i) => numeralAt(120 - 30 * i, 112, 2, 14, String(-40 + 10 * i), false)),
  });

// A scale that crowds towards its upper end (a square-root law), with a
// circle along the marks' outer ends and numerals inside.
const unevenAngles = Array.from({ length: 11 }, (_, i) => -120 + 240 * Math.sqrt(i / 10));
const uneven = dial("unevenly spaced, with a circle", { ...base, initialAngle: -120, lastAngle: 120 }, {
  face: WHITE, ink: [20, 20, 20],
  marks: unevenAngles.map((angle) => ({ angle, inner: 112, outer: 130, width: 2.5, major: true })),
  extra: [{ ring: { radius: 130, width: 1.5 } },
    ...[0, 4, 10].map((i) => numeralAt(unevenAngles[i], 112, 3, 14, String(i), false))],
});

// Light marks of two lengths on a dark face, a coloured band across the
// short marks and numerals at the long ones.
const twoLengths = dial("major and minor, light on dark", { ...base, initialAngle: -100, lastAngle: 100 }, {
  face: [40, 44, 52], ink: [235, 235, 225],
  marks: Array.from({ length: 21 }, (_, i) => {
    const major = i % 5 === 0;
    return { angle: -100 + 10 * i, inner: major ? 108 : 120, outer: 130, width: major ? 3 : 1.5, major };
  }),
  extra: [{ ring: { radius: 125, width: 3 } },
    ...Array.from({ length: 5 }, (_, i) => numeralAt(-100 + 50 * i, 108, 2, 15, String(25 * i), true))],
});

// A 270-degree sweep, the marks standing on a circle at their inner ends
// and the numerals outside them.
const wide = dial("270-degree sweep, numerals outside", { ...base, location: [170, 170], initialAngle: -135, lastAngle: 135 }, {
  face: CREAM, ink: [10, 10, 60],
  marks: Array.from({ length: 28 }, (_, i) => {
    const major = i % 3 === 0;
    return { angle: -135 + 10 * i, inner: 100, outer: major ? 118 : 108, width: major ? 3 : 2, major };
  }),
  extra: [{ ring: { radius: 100, width: 2 } },
    ...Array.from({ length: 10 }, (_, i) => numeralAt(-135 + 30 * i, 118, 3, 14, String(i), false, true))],
});

// Bold numerals pressed against the inner ends of the long marks, joined
// to them.
const touching = dial("numerals touching the marks", { ...base, initialAngle: -120, lastAngle: 120 }, {
  face: WHITE, ink: [30, 20, 20],
  marks: Array.from({ length: 13 }, (_, i) => {
    const major = i % 2 === 0;
    return { angle: -120 + 20 * i, inner: major ? 110 : 120, outer: 130, width: major ? 3 : 2, major };
  }),
  extra: Array.from({ length: 7 }, (_, i) => numeralAt(-120 + 40 * i, 110, -1, 16, String(20 * i), false)),
});

export const DIALS = [radialNumerals, ammeter, uneven, twoLengths, wide, touching];
export const SIZE = 340;
