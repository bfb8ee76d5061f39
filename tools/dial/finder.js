// Finding the marks: short radial strokes, wedges or dots, darker (or
// lighter) than the dial face, at one radius around the pivot. The face is
// resampled in polar form, one row per pixel of radius, one column per
// half pixel along the outermost row; a radial stroke is then a narrow
// upright bar. Each row is compared with its own neighbourhood (a top-hat
// along the row), so that a circle, a coloured band or a shaded face drops
// out and only what is narrow along the circle stands out. The contrasting
// pixels are grouped into connected parts: a mark is a part longer along
// the radius than wide, straight, filled, upright and alone beside itself;
// or a filled wedge narrowing along the radius; or a filled round dot. A
// numeral is a compact blob of strokes in several directions, and where
// one of its strokes is radial the numeral's other strokes or digits stand
// beside it; a mark a numeral touches keeps its narrow stem. The marks of
// a scale then share an end (the outer one as a rule) or, dots, their
// centre's radius, which leaves out the odd numeral "1"; the longest (or
// largest) of them are the major marks. A face may carry a second scale
// at another radius (km/h outside, mph inside): the marks left once the
// first is taken make it when they are enough.

// The part of a width x height background the finder looks at, around the
// pivot: {left, top, width, height}, or null when it holds no face.
export function finderWindow(geometry, width, height) {
  const [px, py] = geometry.needle.location;
  const rMax = geometry.length * 1.4;
  const left = Math.max(0, Math.floor(px - rMax));
  const top = Math.max(0, Math.floor(py - rMax));
  const right = Math.min(width, Math.ceil(px + rMax + 1));
  const bottom = Math.min(height, Math.ceil(py + rMax + 1));
  if (right - left < 2 || bottom - top < 2) return null;
  return { left, top, width: right - left, height: bottom - top };
}

import { needleGeometry } from "./geometry.js";

// The largest needle, in pixels, the finder looks at a face for: a dial
// drawn larger is looked at shrunk to that size, where its marks and
// numerals are still drawn large enough, so that the time it takes stays
// bounded.
const LARGEST_NEEDLE = 250;

// How the finder looks at a width x height background: {window,
// geometry, scale}, the face shrunk by scale (1 for a needle up to
// LARGEST_NEEDLE pixels long), the window around the pivot in shrunk
// pixels and the needle's geometry there; null when the window holds no
// face. A mark found there is the background's once its radii and width
// are multiplied by scale.
export function finderView(geometry, width, height) {
  const scale = Math.max(1, geometry.length / LARGEST_NEEDLE);
  const shrunk = scale === 1 ? geometry : needleGeometry({
    ...geometry.needle, location: geometry.needle.location.map((value) => value / scale), radius: geometry.length / scale,
  });
  const window = finderWindow(shrunk, Math.floor(width / scale), Math.floor(height / scale));
  return window && { window, geometry: shrunk, scale };
}

// A mark found in a shrunk view, in the background's pixels.
export function unshrunk(mark, scale) {
  return { ...mark, inner: mark.inner * scale, outer: mark.outer * scale, across: mark.across * scale };
}

// The marks in the window's RGBA pixels (rgba: 4 bytes a pixel, row by
// row), as {angle, inner, outer, across, major}: radii and width in
// background pixels. The major marks come first, then the minor ones, each
// in the needle's order from InitialAngle to LastAngle; marks beyond the
// needle's range are left out. Of two scales, the one with more marks.
export function findMarks(rgba, window, geometry) {
  return findScales(rgba, window, geometry).scales[0] ?? [];
}

// The scales in the window's RGBA pixels: {polarity, scales}, polarity 1
// for marks darker than the face and -1 for lighter, scales one or two
// lists of marks as findMarks gives them, the one with more marks first.
export function findScales(rgba, window, geometry) {
  const grid = polarGrid(geometry);
  if (grid === null) return { polarity: 1, scales: [] };
  const polar = polarImage(grid, luminanceOf(rgba, window.width * window.height), window, geometry.needle.location);
  const sizes = markSizes(geometry.length);
  // Marks may be darker or lighter than the face: the reading whose scale
  // stands out more (its marks' length) wins, the darker one on a tie. (The
  // face between a light numeral's strokes makes dark bits too.)
  const strength = (scales) => Math.max(0, ...scales.map(extent));
  const [dark, light] = [1, -1].map((polarity) => scalesOfPolarity(polar, polarity, sizes, geometry));
  const polarity = strength(dark) >= strength(light) ? 1 : -1;
  return { polarity, scales: (polarity === 1 ? dark : light).map((marks) => ordered(marks, geometry.needle)) };
}

// Brightness as the eye weighs the channels, one value a pixel: marks and
// face differ in lightness more reliably than in hue.
function luminanceOf(rgba, pixels) {
  const luminance = new Float32Array(pixels);
  for (let i = 0; i < luminance.length; ++i) {
    luminance[i] = 0.299 * rgba[4 * i] + 0.587 * rgba[4 * i + 1] + 0.114 * rgba[4 * i + 2];
  }
  return luminance;
}

// The layout of the polar image: rows of radius from rMin to rMax, columns
// of angle over the needle's range and a little beyond, so that a mark at
// either end is seen whole. Null when the radii leave fewer than two rows.
function polarGrid(geometry) {
  const { angleLow, angleHigh } = geometry;
  const rMin = Math.max(4, geometry.length * 0.3);
  const rMax = geometry.length * 1.4;
  const margin = 10;
  const fullTurn = angleHigh - angleLow + 2 * margin >= 360;
  const start = fullTurn ? angleLow : angleLow - margin;
  const sweep = fullTurn ? 360 : angleHigh - angleLow + 2 * margin;
  // Half a pixel a column along the outermost row, so that the narrowest
  // mark there still spans two columns.
  const columns = Math.min(16384, Math.ceil(((sweep * Math.PI) / 180) * rMax * 2));
  const step = sweep / columns;
  const rowStep = Math.max(1, (rMax - rMin) / 600);
  const rows = Math.floor((rMax - rMin) / rowStep);
  if (rows < 2) return null;
  const radiusOf = (r) => rMin + r * rowStep;
  return {
    rows,
    columns,
    rowStep,
    radiusOf,
    angleOf: (c) => start + (c + 0.5) * step,
    // Background pixels per column along row r.
    columnWidth: (r) => ((step * Math.PI) / 180) * radiusOf(r),
  };
}

// The grid filled with the face's luminance (one value a pixel of the
// window {left, top, width, height}) around the pivot, as {...grid,
// values}: row r, column c at values[r * columns + c]. Each sample is
// interpolated between the four nearest pixel centres, so that the polar
// samples move smoothly.
function polarImage(grid, luminance, { left, top, width, height }, [px, py]) {
  const { rows, columns, radiusOf, angleOf } = grid;
  const values = new Float32Array(rows * columns);
  const sines = new Float64Array(columns);
  const cosines = new Float64Array(columns);
  for (let c = 0; c < columns; ++c) {
    const a = (angleOf(c) * Math.PI) / 180;
    sines[c] = Math.sin(a);
    cosines[c] = Math.cos(a);
  }
  const inside = new Uint8Array(columns);
  for (let r = 0; r < rows; ++r) {
    const radius = radiusOf(r);
    const row = values.subarray(r * columns, (r + 1) * columns);
    let sum = 0;
    let count = 0;
    for (let c = 0; c < columns; ++c) {
      const fx = px + radius * sines[c] - left - 0.5;
      const fy = py - radius * cosines[c] - top - 0.5;
      const x0 = Math.floor(fx);
      const y0 = Math.floor(fy);
      inside[c] = x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height ? 1 : 0;
      if (!inside[c]) continue;
      const tx = fx - x0;
      const ty = fy - y0;
      const i = y0 * width + x0;
      row[c] = (luminance[i] * (1 - tx) + luminance[i + 1] * tx) * (1 - ty) +
        (luminance[i + width] * (1 - tx) + luminance[i + width + 1] * tx) * ty;
      sum += row[c];
      ++count;
    }
    // Beyond the image: the row's mean, which stands out from nothing.
    const fill = count ? sum / count : 0;
    for (let c = 0; c < columns; ++c) if (!inside[c]) row[c] = fill;
  }
  return { ...grid, values };
}

// The sizes a mark may have, in background pixels, scaled by the needle's
// length, which sets the scale the dial is drawn at.
function markSizes(needleLength) {
  return {
    widest: Math.max(3, needleLength * 0.08),
    shortest: Math.max(4, needleLength * 0.035),
    longest: needleLength * 0.45,
    smallestDot: Math.max(3, needleLength * 0.02),
    largestDot: Math.max(6, needleLength * 0.1),
  };
}

// The scales' marks for one polarity (1: darker than the face, -1:
// lighter), unordered: [] when they make no scale, one list, or two when
// the marks left beside the first scale make a second.
function scalesOfPolarity(polar, polarity, sizes, geometry) {
  const contrast = standingOut(polar, polarity, sizes.widest);
  const threshold = contrastThreshold(contrast);
  if (threshold === null) return [];
  const mask = new Uint8Array(polar.rows * polar.columns);
  for (let i = 0; i < mask.length; ++i) mask[i] = contrast[i] > threshold ? 1 : 0;
  bridgeCircles(mask, polar, polarity, threshold);
  const { labels, parts } = connectedParts(mask, polar.rows, polar.columns);
  const candidates = [];
  parts.forEach((pixels, i) => {
    const mark = markOfPart(pixels, i + 1, { polar, sizes, contrast, labels });
    if (mark) candidates.push(mark);
  });
  const first = scaleMarks(candidates, geometry);
  if (first.length === 0) return [];
  const tolerance = Math.max(2, geometry.length * 0.015);
  const split = splitAtCircle(first, tolerance, Math.max(3 * tolerance, geometry.length * 0.05));
  if (split) return split.map(withoutFlags).sort((a, b) => b.length - a.length);
  // A second scale apart from the first: the marks left make one, as many
  // as a scale has and not mere bits of numerals beside the first's.
  const taken = new Set(first.map((mark) => mark.part));
  const second = scaleMarks(candidates.filter((mark) => !taken.has(mark.part)), geometry);
  const band = (marks) => [Math.min(...marks.map((mark) => mark.inner)), Math.max(...marks.map((mark) => mark.outer))];
  const apart = () => {
    const [a, b] = [band(first), band(second)];
    const overlap = Math.min(a[1], b[1]) - Math.max(a[0], b[0]);
    return overlap < 0.5 * Math.min(a[1] - a[0], b[1] - b[0]);
  };
  const scales = second.length >= 0.4 * first.length && extent(second) >= 0.25 * extent(first) && apart() &&
    isScaleLike(second, first) ? [first, second] : [first];
  return scales.map(withoutFlags).sort((a, b) => b.length - a.length);
}

// Whether marks make a scale of their own beside (or out of) the marks of
// another: six at least, over half the other's angles at least, and
// spaced as a scale's marks are, no gap between neighbours more than
// three times their usual gap (the bits of numerals lie here and there).
function isScaleLike(marks, other) {
  if (marks.length < 6) return false;
  const angles = marks.map((mark) => mark.angle).sort((a, b) => a - b);
  const span = (list) => Math.max(...list) - Math.min(...list);
  if (span(angles) < 0.5 * span(other.map((mark) => mark.angle))) return false;
  const gaps = angles.slice(1).map((angle, i) => angle - angles[i]).sort((a, b) => a - b);
  return gaps[gaps.length - 1] <= 3 * gaps[gaps.length >> 1];
}

// How much the marks stand out: their lengths along the radius, added.
function extent(marks) {
  return marks.reduce((sum, mark) => sum + (mark.outer - mark.inner + 1), 0);
}

// The marks as findScales gives them, without what only the finder uses.
function withoutFlags(marks) {
  return marks.map(({ angle, inner, outer, across, major }) => ({ angle, inner, outer, across, major }));
}

// Two scales on either side of one circle (km/h outward from it, mph
// inward), as [outer, inner], when the marks of a scale found as one fall
// into those that start at one radius and those that end at another a
// little within it (the circle's width, up to gap, between them), each
// like a scale; a mark of one scale in line with a mark of the other
// crosses the circle as one stroke, and is cut there into both. Null when
// the marks make one scale.
function splitAtCircle(marks, tolerance, gap) {
  const starts = [...new Set(marks.map((mark) => Math.round(mark.inner)))];
  const stops = [...new Set(marks.map((mark) => Math.round(mark.outer)))];
  for (const start of starts) {
    for (const stop of stops.filter((radius) => radius <= start && radius >= start - gap)) {
      const outward = marks.filter((mark) => Math.abs(mark.inner - start) <= tolerance);
      const inward = marks.filter((mark) => Math.abs(mark.outer - stop) <= tolerance);
      const crossing = marks.filter((mark) => mark.inner < stop - tolerance && mark.outer > start + tolerance);
      const others = marks.length - outward.length - inward.length - crossing.length;
      if (outward.some((mark) => inward.includes(mark)) ||
        crossing.length > 0.5 * Math.min(outward.length, inward.length) || others > 0.1 * marks.length) continue;
      // (classified flags each anew.)
      const scales = [
        classified([...outward, ...crossing.map((mark) => ({ ...mark, inner: start,
          angle: mark.angleBetween?.(start, mark.outer) ?? mark.angle }))]),
        classified([...inward, ...crossing.map((mark) => ({ ...mark, outer: stop,
          angle: mark.angleBetween?.(mark.inner, stop) ?? mark.angle }))]),
      ];
      if (isScaleLike(scales[0], marks) && isScaleLike(scales[1], marks)) return scales;
    }
  }
  return null;
}

// Top-hat along each row: how far a pixel stands out (darker for polarity
// 1, lighter for -1) from the brightest (darkest) level that fills the
// stretch around it. A circle, a coloured band or a shaded face is wide
// along the row and drops out; only what is narrow along the circle stays.
function standingOut(polar, polarity, widest) {
  const { rows, columns, values } = polar;
  const contrast = new Float32Array(rows * columns);
  const signed = new Float32Array(columns);
  const low = new Float32Array(columns);
  const opened = new Float32Array(columns);
  const queue = new Int32Array(columns);
  for (let r = 0; r < rows; ++r) {
    // The stretch each pixel is compared with: twice the widest mark on
    // either side, in this row's columns.
    const reach = Math.max(2, Math.ceil((2 * widest) / polar.columnWidth(r)));
    for (let c = 0; c < columns; ++c) signed[c] = -polarity * values[r * columns + c];
    // An opening: the smallest value in each window, then the largest of
    // those; what it removes is narrower than the window.
    slidingExtreme(signed, low, reach, Math.min, queue);
    slidingExtreme(low, opened, reach, Math.max, queue);
    for (let c = 0; c < columns; ++c) contrast[r * columns + c] = signed[c] - opened[c];
  }
  return contrast;
}

// The contrast a pixel needs to count: a floor against the face's own
// grain, or a share of the strongest contrast (the strongest thousandth
// left out as stray), so that a bold scale's antialiased edges stay out of
// the mask. Null when nothing stands out at all.
function contrastThreshold(contrast) {
  const positive = new Float32Array(contrast.length);
  let count = 0;
  for (let i = 0; i < contrast.length; ++i) if (contrast[i] > 0) positive[count++] = contrast[i];
  if (count === 0) return null;
  return Math.max(30, 0.4 * nthSmallest(positive.subarray(0, count), Math.floor(count * 0.999)));
}

// The value that sorting values would put at index k (0-based), found by
// selection, which reorders values.
export function nthSmallest(values, k) {
  let low = 0;
  let high = values.length - 1;
  while (high > low) {
    const pivot = values[(low + high) >> 1];
    let i = low;
    let j = high;
    while (i <= j) {
      while (values[i] < pivot) ++i;
      while (values[j] > pivot) --j;
      if (i <= j) {
        const swap = values[i];
        values[i] = values[j];
        values[j] = swap;
        ++i;
        --j;
      }
    }
    if (k <= j) high = j;
    else if (k >= i) low = i;
    else break;
  }
  return values[k];
}

// A circle through the marks, of their colour, leaves a gap in each: its
// rows (lines standing out from the face all round) are bridged in the mask
// where a mark goes on at both sides.
function bridgeCircles(mask, polar, polarity, threshold) {
  const { rows, columns, values } = polar;
  const rowLevels = [];
  const row = new Float32Array(columns);
  for (let r = 0; r < rows; ++r) {
    for (let c = 0; c < columns; ++c) row[c] = -polarity * values[r * columns + c];
    rowLevels.push(nthSmallest(row, columns >> 1));
  }
  const faceLevel = [...rowLevels].sort((a, b) => a - b)[rows >> 1];
  const line = rowLevels.map((level) => level - faceLevel > threshold / 2);
  for (let c = 0; c < columns; ++c) {
    for (let r = 1; r < rows; ++r) {
      if (!line[r] || mask[r * columns + c] || !mask[(r - 1) * columns + c]) continue;
      let end = r;
      while (end < rows && line[end] && !mask[end * columns + c]) ++end;
      if (end < rows && mask[end * columns + c]) for (let k = r; k < end; ++k) mask[k * columns + c] = 1;
    }
  }
}

// The 8-connected parts of the mask: labels holds each pixel's part,
// numbered from 1 (0 outside the mask), parts each part's pixel indices.
function connectedParts(mask, rows, columns) {
  const labels = new Int32Array(rows * columns);
  const parts = [];
  const stack = [];
  for (let seed = 0; seed < mask.length; ++seed) {
    if (!mask[seed] || labels[seed]) continue;
    const pixels = [];
    parts.push(pixels);
    labels[seed] = parts.length;
    stack.push(seed);
    while (stack.length) {
      const i = stack.pop();
      pixels.push(i);
      const r = Math.floor(i / columns);
      const c = i - r * columns;
      for (let dr = -1; dr <= 1; ++dr) {
        for (let dc = -1; dc <= 1; ++dc) {
          const rr = r + dr;
          const cc = c + dc;
          if (rr < 0 || rr >= rows || cc < 0 || cc >= columns) continue;
          const j = rr * columns + cc;
          if (mask[j] && !labels[j]) {
            labels[j] = parts.length;
            stack.push(j);
          }
        }
      }
    }
  }
  return { labels, parts };
}

// A part's measures row by row, for rows first..first + n - 1: the columns
// it spans (lo..hi), its pixel count, and its contrast and contrast moment
// along the row (whose ratio is the row's centre), and its widths in
// background pixels.
function partMeasures(pixels, id, first, n, contrast, polar) {
  const { columns } = polar;
  const lo = new Int32Array(n).fill(columns);
  const hi = new Int32Array(n).fill(-1);
  const count = new Int32Array(n);
  const weight = new Float64Array(n);
  const moment = new Float64Array(n);
  for (const i of pixels) {
    const r = Math.floor(i / columns);
    const c = i - r * columns;
    const k = r - first;
    if (c < lo[k]) lo[k] = c;
    if (c > hi[k]) hi[k] = c;
    count[k] += 1;
    weight[k] += contrast[i];
    moment[k] += contrast[i] * c;
  }
  const widths = Array.from({ length: n }, (_, k) => (hi[k] - lo[k] + 1) * polar.columnWidth(first + k));
  return { id, first, n, lo, hi, count, weight, moment, widths };
}

// The median of widths[from..to].
function median(widths, from, to) {
  return widths.slice(from, to + 1).sort((a, b) => a - b)[(to - from + 1) >> 1];
}

// The width beyond which a row bulges out of a stroke of width across.
function bulgeOf(across) {
  return 1.5 * across + 1.5;
}

// The mark a connected part (number id) of the polar mask makes, or null
// when it is not a straight, filled stroke along the radius, alone. env:
// {polar, sizes, contrast, labels}.
function markOfPart(pixels, id, env) {
  const { polar, sizes } = env;
  let first = polar.rows;
  let last = -1;
  for (const i of pixels) {
    const r = Math.floor(i / polar.columns);
    if (r < first) first = r;
    if (r > last) last = r;
  }
  // Too short along the radius even for a dot: no need to measure it
  // further.
  if ((last - first + 1) * polar.rowStep < Math.min(sizes.shortest, sizes.smallestDot)) return null;
  const part = partMeasures(pixels, id, first, last - first + 1, env.contrast, polar);
  const { n, widths } = part;
  // A bulge is no part of a mark: a circle the mark stands on, or a
  // numeral's serif, is trimmed from its ends.
  const trim = Math.max(2, Math.ceil(0.15 * n));
  const whole = median(widths, 0, n - 1);
  let from = 0;
  let to = n - 1;
  while (from < trim && widths[from] > bulgeOf(whole)) ++from;
  while (n - 1 - to < trim && to > from && widths[to] > bulgeOf(whole)) --to;
  const mark = strokeOf(part, from, to, env) ?? stemOf(part, trim, env) ?? wedgeOf(part, env) ?? dotOf(part, env);
  return mark && { ...mark, part: id };
}

// A wedge: a filled, upright part whose width grows steadily from a narrow
// end (at most half its widest row) to its widest row at the other end,
// as long as a mark and at least two thirds as long as wide, as wide as a
// dot and no wider than a mark, alone.
function wedgeOf(part, env) {
  const { polar, sizes } = env;
  const { n, widths } = part;
  const length = n * polar.rowStep;
  const widest = Math.max(...widths);
  if (length < sizes.shortest || length > sizes.longest || length < (2 / 3) * widest ||
    widest < sizes.smallestDot || widest > sizes.widest * 1.5) return null;
  const growing = widths[n - 1] >= widths[0];
  const at = (k) => widths[growing ? k : n - 1 - k];
  // The base's last row may be cut thin by the smoothing: the broad end
  // is the widest of the last two rows.
  const broad = Math.max(at(n - 1), at(n - 2));
  if (at(0) > 0.5 * broad || broad < 0.8 * widest) return null;
  // Steadily: never narrower than a pixel below the row before (but for
  // that last row), and about half as wide half-way.
  for (let k = 1; k < n - 1; ++k) if (at(k) < at(k - 1) - 1) return null;
  const half = at(Math.floor((n - 1) / 2));
  if (half < 0.25 * widest || half > 0.8 * widest) return null;
  return shapeMark(part, median(widths, 0, n - 1), env);
}

// A dot: a filled, upright part about as long along the radius as across,
// of a dot's size, widest around its middle and narrower at both ends (a
// disk, or a square with its corners smoothed), alone.
function dotOf(part, env) {
  const { polar, sizes } = env;
  const { n, widths } = part;
  const length = n * polar.rowStep;
  const widest = Math.max(...widths);
  if (length < sizes.smallestDot || length > sizes.largestDot || widest < sizes.smallestDot ||
    widest > sizes.largestDot || length < 0.6 * widest || length > 1.7 * widest) return null;
  // One hump: widening to the widest row, then narrowing, within a pixel.
  const top = widths.indexOf(widest);
  for (let k = 1; k <= top; ++k) if (widths[k] < widths[k - 1] - 1) return null;
  for (let k = top + 1; k < n; ++k) if (widths[k] > widths[k - 1] + 1) return null;
  if (top < (n - 1) / 4 || top > (3 * (n - 1)) / 4) return null;
  return shapeMark(part, widest, env);
}

// The mark a wedge or a dot makes, {angle, inner, outer, across}, when it
// is filled, upright along its rows and alone; else null.
function shapeMark(part, across, { polar, labels }) {
  const { n } = part;
  if (!isFilled(part, 0, n - 1)) return null;
  const inner = polar.radiusOf(part.first);
  const outer = polar.radiusOf(part.first + n - 1);
  const centre = centreOf(part, 0, n - 1);
  if (!isUpright(part, 0, n - 1, centre, Math.max(across, outer - inner), polar)) return null;
  if (!isAlone(part, 0, n - 1, across, labels, polar)) return null;
  return { angle: polar.angleOf(centre), inner, outer, across, shape: true };
}

// A mark a numeral touches at one end: the narrow stem at the other end,
// flagged partial, since its length is not the mark's. Of the stems at the
// two ends the longer; null when neither is a mark.
function stemOf(part, trim, env) {
  const { n, widths } = part;
  let best = null;
  for (const outwards of [true, false]) {
    const end = outwards ? n - 1 : 0;
    const inwards = outwards ? -1 : 1;
    const half = outwards ? median(widths, n >> 1, n - 1) : median(widths, 0, n >> 1);
    let k = end;
    while (Math.abs(k - end) < trim && widths[k] > bulgeOf(half)) k += inwards;
    const stemEnd = k;
    while (k >= 0 && k < n && widths[k] <= bulgeOf(half)) k += inwards;
    if (k < 0 || k >= n) continue;  // the whole part: judged already
    const stem = strokeOf(part, Math.min(stemEnd, k - inwards), Math.max(stemEnd, k - inwards), env);
    if (stem && (best === null || stem.outer - stem.inner > best.outer - best.inner)) best = { ...stem, partial: true };
  }
  return best;
}

// The mark rows from..to of a part make, as {angle, inner, outer, across},
// or null when they fail any test of a mark: its size, no bulge, filled,
// upright, alone.
function strokeOf(part, from, to, { polar, sizes, labels }) {
  const across = median(part.widths, from, to);
  const inner = polar.radiusOf(part.first + from);
  const outer = polar.radiusOf(part.first + to);
  const length = outer - inner + polar.rowStep;
  if (length < sizes.shortest || length > sizes.longest || across > sizes.widest || across < 0.5 ||
    length < 2 * across) return null;
  if (part.widths.slice(from, to + 1).some((width) => width > bulgeOf(across))) return null;
  if (!isFilled(part, from, to)) return null;
  // Its angle and straightness from all but the end rows, where what it
  // touches joins it.
  const ends = to - from >= 8 ? 2 : 0;
  const centre = centreOf(part, from + ends, to - ends);
  if (!isUpright(part, from + ends, to - ends, centre, length, polar)) return null;
  if (!isAlone(part, from, to, across, labels, polar)) return null;
  // Its angle over part of its length, where it is cut in two.
  const angleBetween = (low, high) => {
    const rows = [low, high].map((radius) => Math.round((radius - polar.radiusOf(part.first)) / polar.rowStep));
    const [a, b] = [Math.max(from, rows[0]), Math.min(to, rows[1])];
    return b > a ? polar.angleOf(centreOf(part, a, b)) : polar.angleOf(centre);
  };
  return { angle: polar.angleOf(centre), inner, outer, across, angleBetween };
}

// Filled: the pixels cover most of the columns the rows span, where a
// numeral's curve or two of its strokes meeting at an angle leave gaps.
function isFilled(part, from, to) {
  let filled = 0;
  let spans = 0;
  for (let k = from; k <= to; ++k) {
    filled += part.count[k];
    spans += part.hi[k] - part.lo[k] + 1;
  }
  return filled >= 0.75 * spans;
}

// The contrast-weighted centre column of rows from..to.
function centreOf(part, from, to) {
  let totalWeight = 0;
  let totalMoment = 0;
  for (let k = from; k <= to; ++k) {
    totalWeight += part.weight[k];
    totalMoment += part.moment[k];
  }
  return totalMoment / totalWeight;
}

// Upright: the centre of each of rows from..to keeps to one angle, within
// a pixel and a half or a tenth of the stroke's length (a stroke drawn
// without smoothing zigzags by a pixel).
function isUpright(part, from, to, centre, length, polar) {
  for (let k = from; k <= to; ++k) {
    const off = Math.abs(part.moment[k] / part.weight[k] - centre) * polar.columnWidth(part.first + k);
    if (off > Math.max(1.5, 0.1 * length)) return false;
  }
  return true;
}

// Alone along its middle: nothing else stands out beside it within about
// its own width, where a numeral's stroke has the numeral's other strokes
// or the next digit.
function isAlone(part, from, to, across, labels, polar) {
  const { columns } = polar;
  const clear = Math.max(2.5, 1.5 * across);
  const cut = Math.max(Math.ceil(3 / polar.rowStep), Math.floor(0.2 * (to - from)));
  for (let k = from + cut; k <= to - cut; ++k) {
    const row = (part.first + k) * columns;
    const beside = Math.ceil(clear / polar.columnWidth(part.first + k));
    for (let c = Math.max(0, part.lo[k] - beside); c <= Math.min(columns - 1, part.hi[k] + beside); ++c) {
      if (labels[row + c] !== 0 && labels[row + c] !== part.id) return false;
    }
  }
  return true;
}

// The marks that make a scale: those sharing its best-supported end (or
// middle) and lying between its radii, within the needle's range; the
// major marks the longest of them.
function scaleMarks(found, geometry) {
  // A wedge or dot at the end of a stroke, in its line, is a piece of it
  // (where a circle crosses its end), no mark of its own.
  const strokes = found.filter((mark) => !mark.shape);
  const candidates = found.filter((mark) => !mark.shape || !strokes.some((stroke) =>
    (Math.abs(stroke.angle - mark.angle) * Math.PI * radiusAt(mark, "middle")) / 180 <=
      (stroke.across + mark.across) / 2 + 1 && mark.inner <= stroke.outer + 2 && mark.outer >= stroke.inner - 2));
  // Stems cut from a numeral vote for no end, and are taken only where
  // whole strokes agree.
  const whole = candidates.filter((mark) => !mark.partial);
  const voters = whole.length >= 2 ? whole : candidates;
  if (voters.length < 2) return [];
  const tolerance = Math.max(2, geometry.length * 0.015);
  const { end, radius } = sharedEnd(voters, tolerance);
  const onEnd = (mark) => Math.abs(radiusAt(mark, end) - radius) <= tolerance;
  const sharing = voters.filter(onEnd);
  if (sharing.length < 2) return [];
  const { from, to } = scaleBand(sharing, tolerance);
  const onScale = candidates.filter((mark) => mark.inner >= from && mark.outer <= to && (!mark.partial || onEnd(mark)));
  const marks = withinRange(onScale, geometry);
  if (marks.length < 2) return [];
  return classified(marks);
}

// A mark's radius at an end ("outer", "inner") or at its "middle".
function radiusAt(mark, end) {
  return end === "middle" ? (mark.inner + mark.outer) / 2 : mark[end];
}

// The scale's radius vote: the end ("outer" or "inner", or the "middle"
// of dots and of marks centred on a circle) and radius most marks share
// within tolerance, each weighed by its length (a scale's marks stand out
// more than the bits of numerals that happen to share a radius); the
// outer end, the usual one, wins a tie, then the inner end.
function sharedEnd(voters, tolerance) {
  let best = { support: 0, end: "outer", radius: 0 };
  for (const end of ["outer", "inner", "middle"]) {
    for (const mark of voters) {
      const support = extent(voters.filter((other) => Math.abs(radiusAt(other, end) - radiusAt(mark, end)) <= tolerance));
      if (support > best.support) best = { support, end, radius: radiusAt(mark, end) };
    }
  }
  return best;
}

// The radii {from, to} the scale's marks lie between. Marks centred on the
// scale's circle share no end with the longer ones, but lie within them:
// between the farthest ends that two of them share (one numeral joined to
// a mark stretches no more).
function scaleBand(sharing, tolerance) {
  const shared = (key, pick) => {
    const paired = sharing.filter((mark) =>
      sharing.some((other) => other !== mark && Math.abs(other[key] - mark[key]) <= tolerance));
    return pick(...(paired.length ? paired : sharing).map((mark) => mark[key]));
  };
  return { from: shared("inner", Math.min) - tolerance, to: shared("outer", Math.max) + tolerance };
}

// The marks the needle can point at: within its range, with a little slack
// for a mark at either stop, whose measured angle may be a little off.
function withinRange(marks, { angleLow, angleHigh }) {
  const slack = 1.5;
  return marks.filter((mark) => mark.angle >= angleLow - slack && mark.angle <= angleHigh + slack);
}

// The marks flagged major or minor, their partial flag dropped. Whole
// marks tell them apart, by length or else by width; a stem is major when
// nearer the major marks' length than the minor ones'. All are major when
// the marks make one group.
function classified(marks) {
  const length = (mark) => mark.outer - mark.inner;
  const full = marks.filter((mark) => !mark.partial);
  const majors = longestGroup(full, length, (v) => Math.max(2.5, 0.2 * v)) ??
    longestGroup(full, (mark) => mark.across, (v) => Math.max(1, 0.3 * v));
  const minors = full.filter((mark) => majors && !majors.has(mark));
  const split = majors ? (Math.min(...[...majors].map(length)) + Math.max(...minors.map(length))) / 2 : -Infinity;
  return marks.map((mark) => {
    const { partial, ...found } = mark;
    return { ...found, major: !majors || (partial ? length(mark) > split : majors.has(mark)) };
  });
}

// The needle's order, sorted in place: majors first, each group from
// InitialAngle on.
function ordered(marks, needle) {
  const sense = needle.initialAngle <= needle.lastAngle ? 1 : -1;
  return marks.sort((a, b) => (b.major - a.major) || sense * (a.angle - b.angle));
}

// The marks whose measure lies above the highest clear gap between
// measures, two at least, or null when the measures make one group.
function longestGroup(marks, measure, gapFor) {
  const sorted = [...marks].sort((a, b) => measure(b) - measure(a));
  for (let i = 2; i < sorted.length; ++i) {
    const above = measure(sorted[i - 1]);
    if (above - measure(sorted[i]) >= gapFor(above)) return new Set(sorted.slice(0, i));
  }
  return null;
}

// out[i] = pick(values[i - reach .. i + reach]), the window cut at the
// ends; pick is Math.min or Math.max. Monotone queue: each value enters and
// leaves once. queue: room for values.length indices, reused by callers
// that call often.
export function slidingExtreme(values, out, reach, pick, queue = new Int32Array(values.length)) {
  const n = values.length;
  const lowest = pick === Math.min;
  let head = 0;
  let tail = 0;
  let next = 0;
  for (let i = 0; i < n; ++i) {
    const end = Math.min(n - 1, i + reach);
    for (; next <= end; ++next) {
      const value = values[next];
      while (tail > head && (lowest ? value <= values[queue[tail - 1]] : value >= values[queue[tail - 1]])) --tail;
      queue[tail++] = next;
    }
    while (queue[head] < i - reach) ++head;
    out[i] = values[queue[head]];
  }
}
