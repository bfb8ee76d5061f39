// Finding the marks: short radial strokes, darker (or lighter) than the
// dial face, at one radius around the pivot. The face is resampled in polar
// form, one row per pixel of radius, one column per half pixel along the
// outermost row; a radial stroke is then a narrow upright bar. Each row is
// compared with its own neighbourhood (a top-hat along the row), so that a
// circle, a coloured band or a shaded face drops out and only what is narrow
// along the circle stands out. The contrasting pixels are grouped into
// connected parts: a mark is a part longer along the radius than wide,
// straight, filled, upright and alone beside itself. A numeral is a compact
// blob of strokes in several directions, and where one of its strokes is
// radial the numeral's other strokes or digits stand beside it; a mark a
// numeral touches keeps its narrow stem. The marks of a scale then share an
// end (the outer one as a rule), which leaves out the odd numeral "1"; the
// longest of them are the major marks.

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

// The marks in the window's RGBA pixels (rgba: 4 bytes a pixel, row by
// row), as {angle, inner, outer, across, major}: radii and width in
// background pixels. The major marks come first, then the minor ones, each
// in the needle's order from InitialAngle to LastAngle; marks beyond the
// needle's range are left out.
export function findMarks(rgba, { left, top, width, height }, geometry) {
  const needleLength = geometry.length;
  const { angleLow, angleHigh } = geometry;
  const [px, py] = geometry.needle.location;
  const rMin = Math.max(4, needleLength * 0.3);
  const rMax = needleLength * 1.4;
  const luminance = new Float32Array(width * height);
  for (let i = 0; i < luminance.length; ++i) {
    luminance[i] = 0.299 * rgba[4 * i] + 0.587 * rgba[4 * i + 1] + 0.114 * rgba[4 * i + 2];
  }
  const sample = (x, y) => {
    const fx = x - left - 0.5;
    const fy = y - top - 0.5;
    const x0 = Math.floor(fx);
    const y0 = Math.floor(fy);
    if (x0 < 0 || y0 < 0 || x0 + 1 >= width || y0 + 1 >= height) return NaN;
    const tx = fx - x0;
    const ty = fy - y0;
    const i = y0 * width + x0;
    return (luminance[i] * (1 - tx) + luminance[i + 1] * tx) * (1 - ty) +
      (luminance[i + width] * (1 - tx) + luminance[i + width + 1] * tx) * ty;
  };

  // Polar samples over the needle's range and a little beyond, so that a
  // mark at either end is seen whole.
  const margin = 10;
  const fullTurn = angleHigh - angleLow + 2 * margin >= 360;
  const start = fullTurn ? angleLow : angleLow - margin;
  const sweep = fullTurn ? 360 : angleHigh - angleLow + 2 * margin;
  const columns = Math.min(16384, Math.ceil(((sweep * Math.PI) / 180) * rMax * 2));
  const step = sweep / columns;
  const rowStep = Math.max(1, (rMax - rMin) / 600);
  const rows = Math.floor((rMax - rMin) / rowStep);
  if (rows < 2) return [];
  const radiusOf = (r) => rMin + r * rowStep;
  const angleOf = (c) => start + (c + 0.5) * step;
  // Background pixels per column along row r.
  const columnWidth = (r) => ((step * Math.PI) / 180) * radiusOf(r);
  const polar = new Float32Array(rows * columns);
  const sines = new Float64Array(columns);
  const cosines = new Float64Array(columns);
  for (let c = 0; c < columns; ++c) {
    const a = (angleOf(c) * Math.PI) / 180;
    sines[c] = Math.sin(a);
    cosines[c] = Math.cos(a);
  }
  for (let r = 0; r < rows; ++r) {
    const radius = radiusOf(r);
    const row = polar.subarray(r * columns, (r + 1) * columns);
    let sum = 0;
    let count = 0;
    for (let c = 0; c < columns; ++c) {
      row[c] = sample(px + radius * sines[c], py - radius * cosines[c]);
      if (!Number.isNaN(row[c])) {
        sum += row[c];
        ++count;
      }
    }
    // Beyond the image: the row's mean, which stands out from nothing.
    const fill = count ? sum / count : 0;
    for (let c = 0; c < columns; ++c) if (Number.isNaN(row[c])) row[c] = fill;
  }

  // The widest mark looked for, and the stretch of a row each pixel is
  // compared with: twice that on either side.
  const widest = Math.max(3, needleLength * 0.08);
  const shortest = Math.max(4, needleLength * 0.035);
  const longest = needleLength * 0.45;
  const reach = new Int32Array(rows);
  for (let r = 0; r < rows; ++r) reach[r] = Math.max(2, Math.ceil((2 * widest) / columnWidth(r)));

  const attempts = [1, -1].map((polarity) => marksOfPolarity(polarity));
  const best = attempts[0].length >= attempts[1].length ? attempts[0] : attempts[1];
  return ordered(best);

  // The needle's order: majors first, each group from InitialAngle on.
  function ordered(marks) {
    const sense = geometry.needle.initialAngle <= geometry.needle.lastAngle ? 1 : -1;
    return marks.sort((a, b) => (b.major - a.major) || sense * (a.angle - b.angle));
  }

  function marksOfPolarity(polarity) {
    // Top-hat along each row: how far a pixel stands out (darker for
    // polarity 1, lighter for -1) from the brightest (darkest) level that
    // fills the stretch around it.
    const contrast = new Float32Array(rows * columns);
    const signed = new Float32Array(columns);
    const low = new Float32Array(columns);
    for (let r = 0; r < rows; ++r) {
      for (let c = 0; c < columns; ++c) signed[c] = -polarity * polar[r * columns + c];
      // An opening: the smallest value in each window, then the largest of
      // those; what it removes is narrower than the window.
      slidingExtreme(signed, low, reach[r], Math.min);
      const opened = new Float32Array(columns);
      slidingExtreme(low, opened, reach[r], Math.max);
      for (let c = 0; c < columns; ++c) contrast[r * columns + c] = signed[c] - opened[c];
    }
    const values = contrast.filter((v) => v > 0).sort();
    if (values.length === 0) return [];
    const threshold = Math.max(30, 0.4 * values[Math.floor(values.length * 0.999)]);
    const mask = new Uint8Array(rows * columns);
    for (let i = 0; i < mask.length; ++i) mask[i] = contrast[i] > threshold ? 1 : 0;
    // A circle through the marks, of their colour, leaves a gap in each:
    // its rows (lines standing out from the face all round) are bridged
    // where a mark goes on at both sides.
    const rowLevels = [];
    for (let r = 0; r < rows; ++r) {
      const row = polar.subarray(r * columns, (r + 1) * columns).map((v) => -polarity * v).sort();
      rowLevels.push(row[row.length >> 1]);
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

    // The connected parts of the mask, numbered from 1 in part.
    const part = new Int32Array(rows * columns);
    const parts = [];
    const stack = [];
    for (let seed = 0; seed < mask.length; ++seed) {
      if (!mask[seed] || part[seed]) continue;
      const pixels = [];
      parts.push(pixels);
      part[seed] = parts.length;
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
            if (mask[j] && !part[j]) {
              part[j] = parts.length;
              stack.push(j);
            }
          }
        }
      }
    }
    const candidates = [];
    parts.forEach((pixels, i) => {
      const mark = radialStroke(pixels, contrast, part, i + 1);
      if (mark) candidates.push(mark);
    });
    return scaleMarks(candidates);
  }

  // The mark a connected part (number id) of the polar mask makes, or null
  // when it is not a straight, filled stroke along the radius, alone.
  function radialStroke(pixels, contrast, part, id) {
    let first = rows;
    let last = -1;
    for (const i of pixels) {
      const r = Math.floor(i / columns);
      if (r < first) first = r;
      if (r > last) last = r;
    }
    if ((last - first + 1) * rowStep < shortest) return null;
    const n = last - first + 1;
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
    // Widths along the stroke, in background pixels.
    const widths = Array.from({ length: n }, (_, k) => (hi[k] - lo[k] + 1) * columnWidth(first + k));
    const median = (from, to) => widths.slice(from, to + 1).sort((a, b) => a - b)[(to - from + 1) >> 1];
    // A bulge is no part of a mark: a circle the mark stands on, or a
    // numeral's serif, is trimmed from its ends.
    const bulgeOf = (across) => 1.5 * across + 1.5;
    const trim = Math.max(2, Math.ceil(0.15 * n));
    const whole = median(0, n - 1);
    let from = 0;
    let to = n - 1;
    while (from < trim && widths[from] > bulgeOf(whole)) ++from;
    while (n - 1 - to < trim && to > from && widths[to] > bulgeOf(whole)) --to;
    const mark = stroke(from, to);
    if (mark) return mark;
    // A mark a numeral touches at one end: the narrow stem at the other
    // end, flagged partial, since its length is not the mark's.
    let best = null;
    for (const outwards of [true, false]) {
      const end = outwards ? n - 1 : 0;
      const inwards = outwards ? -1 : 1;
      const half = outwards ? median(n >> 1, n - 1) : median(0, n >> 1);
      let k = end;
      while (Math.abs(k - end) < trim && widths[k] > bulgeOf(half)) k += inwards;
      const stemEnd = k;
      while (k >= 0 && k < n && widths[k] <= bulgeOf(half)) k += inwards;
      if (k < 0 || k >= n) continue;  // the whole part: judged above
      const stem = stroke(Math.min(stemEnd, k - inwards), Math.max(stemEnd, k - inwards));
      if (stem && (best === null || stem.outer - stem.inner > best.outer - best.inner)) best = { ...stem, partial: true };
    }
    return best;

    // The mark rows from..to make, or null.
    function stroke(from, to) {
      const across = median(from, to);
      const inner = radiusOf(first + from);
      const outer = radiusOf(first + to);
      const length = outer - inner + rowStep;
      if (length < shortest || length > longest || across > widest || across < 1 || length < 2 * across) return null;
      // Its angle and straightness from all but the end rows, where what
      // it touches joins it.
      const ends = to - from >= 8 ? 2 : 0;
      let filled = 0;
      let spans = 0;
      let totalWeight = 0;
      let totalMoment = 0;
      for (let k = from; k <= to; ++k) {
        if (widths[k] > bulgeOf(across)) return null;
        filled += count[k];
        spans += hi[k] - lo[k] + 1;
        if (k < from + ends || k > to - ends) continue;
        totalWeight += weight[k];
        totalMoment += moment[k];
      }
      if (filled < 0.75 * spans) return null;
      // Upright: its centre keeps to one angle from end to end, within a
      // pixel and a half or a tenth of its length (a stroke drawn without
      // smoothing zigzags by a pixel).
      const centre = totalMoment / totalWeight;
      for (let k = from + ends; k <= to - ends; ++k) {
        if (Math.abs(moment[k] / weight[k] - centre) * columnWidth(first + k) > Math.max(1.5, 0.1 * length)) return null;
      }
      // Alone along its middle: nothing else stands out beside it within
      // about its own width, where a numeral's stroke has the numeral's
      // other strokes or the next digit.
      const clear = Math.max(2.5, 1.5 * across);
      const cut = Math.max(Math.ceil(3 / rowStep), Math.floor(0.2 * (to - from)));
      for (let k = from + cut; k <= to - cut; ++k) {
        const row = (first + k) * columns;
        const beside = Math.ceil(clear / columnWidth(first + k));
        for (let c = Math.max(0, lo[k] - beside); c <= Math.min(columns - 1, hi[k] + beside); ++c) {
          if (part[row + c] !== 0 && part[row + c] !== id) return null;
        }
      }
      return { angle: angleOf(centre), inner, outer, across };
    }
  }

  // The strokes that make a scale: those sharing its best-supported end
  // and lying between its radii, within the needle's range; the major marks
  // the longest of them.
  function scaleMarks(candidates) {
    // Stems cut from a numeral vote for no end, and are taken only where
    // whole strokes agree.
    const whole = candidates.filter((mark) => !mark.partial);
    const voters = whole.length >= 2 ? whole : candidates;
    if (voters.length < 2) return [];
    const tolerance = Math.max(2, needleLength * 0.015);
    const support = (end) => {
      let best = { count: 0, radius: 0 };
      for (const mark of voters) {
        const count = voters.filter((other) => Math.abs(other[end] - mark[end]) <= tolerance).length;
        if (count > best.count) best = { count, radius: mark[end] };
      }
      return best;
    };
    const outer = support("outer");
    const inner = support("inner");
    const end = outer.count >= inner.count ? "outer" : "inner";
    const radius = (end === "outer" ? outer : inner).radius;
    const onEnd = (mark) => Math.abs(mark[end] - radius) <= tolerance;
    const sharing = voters.filter(onEnd);
    if (sharing.length < 2) return [];
    // Marks centred on the scale's circle share no end with the longer
    // ones, but lie within them: between the farthest ends that two of
    // them share (one numeral joined to a mark stretches no more).
    const shared = (key, pick) => {
      const paired = sharing.filter((mark) =>
        sharing.some((other) => other !== mark && Math.abs(other[key] - mark[key]) <= tolerance));
      return pick(...(paired.length ? paired : sharing).map((mark) => mark[key]));
    };
    const from = shared("inner", Math.min) - tolerance;
    const to = shared("outer", Math.max) + tolerance;
    const slack = 1.5;
    const marks = candidates.filter((mark) => mark.inner >= from && mark.outer <= to && (!mark.partial || onEnd(mark)) &&
      mark.angle >= angleLow - slack && mark.angle <= angleHigh + slack);
    if (marks.length < 2) return [];
    // Major and minor told apart by the whole marks; a stem is major when
    // nearer the major marks' length than the minor ones'.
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
// leaves once.
function slidingExtreme(values, out, reach, pick) {
  const n = values.length;
  const queue = new Int32Array(n);
  let head = 0;
  let tail = 0;
  let next = 0;
  for (let i = 0; i < n; ++i) {
    const end = Math.min(n - 1, i + reach);
    for (; next <= end; ++next) {
      while (tail > head && pick(values[queue[tail - 1]], values[next]) === values[next]) --tail;
      queue[tail++] = next;
    }
    while (queue[head] < i - reach) ++head;
    out[i] = values[queue[head]];
  }
}
