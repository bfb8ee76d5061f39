// Finding the marks: short radial strokes, darker (or lighter) than the
// dial face, on a ring around the pivot. The face is resampled in polar
// form, one row per pixel of radius; a mark is then a short run of
// contrasting pixels along a row's column, a few columns wide, and the marks
// of one scale share an end (the outer one as a rule).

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
// row), as {angle, inner, outer, across}: ascending angles, radii and
// width in background pixels.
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

  // Polar samples over the needle's range and a little beyond: at most
  // half a pixel apart along the outermost row.
  const margin = 10;
  const fullTurn = angleHigh - angleLow + 2 * margin >= 360;
  const start = fullTurn ? angleLow : angleLow - margin;
  const sweep = fullTurn ? 360 : angleHigh - angleLow + 2 * margin;
  const columns = Math.min(16384, Math.ceil(((sweep * Math.PI) / 180) * rMax * 2));
  const step = sweep / columns;
  const rowStep = Math.max(1, (rMax - rMin) / 600);
  const rows = Math.floor((rMax - rMin) / rowStep);
  const polar = new Float32Array(rows * columns);
  const sines = new Float64Array(columns);
  const cosines = new Float64Array(columns);
  for (let c = 0; c < columns; ++c) {
    const a = ((start + (c + 0.5) * step) * Math.PI) / 180;
    sines[c] = Math.sin(a);
    cosines[c] = Math.cos(a);
  }
  for (let r = 0; r < rows; ++r) {
    const radius = rMin + r * rowStep;
    for (let c = 0; c < columns; ++c) {
      polar[r * columns + c] = sample(px + radius * sines[c], py - radius * cosines[c]);
    }
  }

  // Contrast against each row's median: a ring is one colour around, the
  // marks a small part of it.
  const rowMedian = new Float32Array(rows);
  for (let r = 0; r < rows; ++r) {
    const row = Array.from(polar.subarray(r * columns, (r + 1) * columns)).filter((v) => !Number.isNaN(v));
    row.sort((a, b) => a - b);
    rowMedian[r] = row.length ? row[row.length >> 1] : NaN;
  }
  const attempts = [1, -1].map((polarity) => marksOfPolarity(polarity));
  const best = attempts[0].length >= attempts[1].length ? attempts[0] : attempts[1];
  return best;

  function marksOfPolarity(polarity) {
    const contrast = new Float32Array(rows * columns);
    const values = [];
    for (let r = 0; r < rows; ++r) {
      for (let c = 0; c < columns; ++c) {
        const v = polarity * (rowMedian[r] - polar[r * columns + c]);
        contrast[r * columns + c] = Number.isNaN(v) ? 0 : v;
        if (v > 0) values.push(v);
      }
    }
    if (values.length === 0) return [];
    values.sort((a, b) => a - b);
    const threshold = Math.max(30, 0.4 * values[Math.floor(values.length * 0.999)]);
    // A row mostly above the threshold is a circle line (the scale's arc,
    // a rim), not marks: left out, so that marks touching it stand alone.
    for (let r = 0; r < rows; ++r) {
      let above = 0;
      for (let c = 0; c < columns; ++c) if (contrast[r * columns + c] > threshold) ++above;
      if (above > columns * 0.4) contrast.fill(0, r * columns, (r + 1) * columns);
    }
    // Runs along each column, joined across neighbouring columns.
    const minRun = Math.max(4, (needleLength * 0.035) / rowStep);
    const maxRun = (needleLength * 0.45) / rowStep;
    const strokes = [];
    let open = [];
    for (let c = 0; c < columns; ++c) {
      const runs = [];
      for (let r = 0; r < rows; ) {
        if (contrast[r * columns + c] <= threshold) {
          ++r;
          continue;
        }
        const first = r;
        let weight = 0;
        while (r < rows && contrast[r * columns + c] > threshold) weight += contrast[r++ * columns + c];
        if (r - first >= minRun && r - first <= maxRun) runs.push({ first, last: r - 1, weight });
      }
      const next = [];
      for (const run of runs) {
        const stroke = open.find((s) => run.first <= s.last + 1 && run.last >= s.first - 1 && s.column === c - 1) ??
          { columns: 0, weight: 0, angleSum: 0, firsts: [], lasts: [] };
        if (stroke.columns === 0) strokes.push(stroke);
        stroke.column = c;
        stroke.columns += 1;
        stroke.weight += run.weight;
        stroke.angleSum += run.weight * (start + (c + 0.5) * step);
        stroke.firsts.push(run.first);
        stroke.lasts.push(run.last);
        stroke.first = run.first;
        stroke.last = run.last;
        next.push(stroke);
      }
      open = next;
    }
    const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];
    const candidates = strokes.map((stroke) => {
      const inner = rMin + median(stroke.firsts) * rowStep;
      const outer = rMin + median(stroke.lasts) * rowStep;
      const across = ((stroke.columns * step * Math.PI) / 180) * ((inner + outer) / 2);
      return { angle: stroke.angleSum / stroke.weight, inner, outer, across };
    }).filter((mark) => mark.across >= 1 && mark.across <= Math.max(3, needleLength * 0.08) &&
      mark.across * 1.5 <= mark.outer - mark.inner);
    if (candidates.length < 2) return [];
    // The marks of a scale end on one circle: keep those that share the
    // best-supported end.
    const tolerance = Math.max(2, needleLength * 0.015);
    const support = (end) => {
      let best = { count: 0, radius: 0 };
      for (const mark of candidates) {
        const count = candidates.filter((other) => Math.abs(other[end] - mark[end]) <= tolerance).length;
        if (count > best.count) best = { count, radius: mark[end] };
      }
      return best;
    };
    const outer = support("outer");
    const inner = support("inner");
    const end = outer.count >= inner.count ? "outer" : "inner";
    const radius = (end === "outer" ? outer : inner).radius;
    return candidates.filter((mark) => Math.abs(mark[end] - radius) <= tolerance)
      .sort((a, b) => a.angle - b.angle);
  }
}
