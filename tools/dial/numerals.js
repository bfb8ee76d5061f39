// Reading the numerals printed beside a scale's major marks. The face's
// ink is what stands out from its neighbourhood (a top-hat, so that a
// shaded face or a gradient drops out), without the marks found and the
// circles along them; its connected parts near each other make a label,
// and the label nearest a major mark, on the side of the marks where the
// scale's labels lie, is that mark's. Each label is turned upright (the
// face's numerals stand upright, or turn with the radius, those of the
// lower half perhaps the other way up: the way that reads best over the
// whole scale wins), cut into characters, and each character compared with
// the digits' templates (glyphs.js); a minus and a point are told by their
// place and shape. What is read is then only kept where it agrees with the
// rest of the scale (scale_reading.js, readScaleLabels).

import { nthSmallest, slidingExtreme } from "./finder.js";
import { classify, croppedGlyph, glyphForm } from "./glyphs.js";
import { checkedLabels, dividedLabels, isSureRead } from "./scale_reading.js";

// The face's ink, for reading: {window, width, height, strength,
// threshold}, strength how far each pixel of the window stands out from
// the face around it, as ink of the marks' polarity (1 for ink darker than
// the face, -1 for lighter), threshold the strength that counts as ink.
// rgba: 4 bytes a pixel of the window {left, top, width, height} of the
// background.
export function faceInk(rgba, window, geometry, polarity) {
  const { width, height } = window;
  const n = width * height;
  const signed = new Float32Array(n);
  for (let i = 0; i < n; ++i) {
    const luminance = 0.299 * rgba[4 * i] + 0.587 * rgba[4 * i + 1] + 0.114 * rgba[4 * i + 2];
    signed[i] = -polarity * luminance;
  }
  // Softened a little, [1 2 1] both ways: a photographed face's grain
  // drops by more than the ink of a stroke a pixel wide.
  smooth(signed, width, height);
  // A square opening wider than a numeral's strokes: what it removes is the
  // ink, whatever the face's shading around it.
  const reach = Math.max(3, Math.ceil(geometry.length * 0.05));
  const eroded = extremeFilter(signed, width, height, reach, Math.min);
  const opened = extremeFilter(eroded, width, height, reach, Math.max);
  const strength = new Float32Array(n);
  for (let i = 0; i < n; ++i) strength[i] = signed[i] - opened[i];
  return { window, width, height, strength, threshold: inkThreshold(strength, window, geometry) };
}

// The ink's threshold: well above the face's own grain (its upper quarter,
// where noise or texture stands out a little everywhere), and a share of
// the strongest ink, so that antialiased edges and faint print stay out.
function inkThreshold(strength, { left, top, width, height }, geometry) {
  const [px, py] = geometry.needle.location;
  const step = Math.max(1, Math.floor(Math.sqrt((width * height) / 60000)));
  const values = new Float32Array(Math.ceil(width / step) * Math.ceil(height / step));
  const [low, high] = [geometry.length * 0.2, geometry.length * 1.4];
  let count = 0;
  for (let y = 0; y < height; y += step) {
    const dy = y + top + 0.5 - py;
    for (let x = 0; x < width; x += step) {
      const dx = x + left + 0.5 - px;
      const r2 = dx * dx + dy * dy;
      if (r2 >= low * low && r2 <= high * high) values[count++] = strength[y * width + x];
    }
  }
  if (count === 0) return Infinity;
  const sampled = values.subarray(0, count);
  const grain = nthSmallest(sampled, Math.floor(count * 0.75));
  const strong = nthSmallest(sampled, Math.floor(count * 0.997));
  return Math.max(12, 3 * grain, 0.4 * strong);
}

// values smoothed in place by [1 2 1] / 4 along the rows, then the
// columns, the edges repeated.
function smooth(values, width, height) {
  const line = new Float32Array(Math.max(width, height));
  const pass = (count, stride, lines, lineStride) => {
    for (let k = 0; k < lines; ++k) {
      const base = k * lineStride;
      for (let i = 0; i < count; ++i) line[i] = values[base + i * stride];
      for (let i = 0; i < count; ++i) {
        const before = line[Math.max(0, i - 1)];
        const after = line[Math.min(count - 1, i + 1)];
        values[base + i * stride] = (before + 2 * line[i] + after) / 4;
      }
    }
  };
  pass(width, 1, height, width);
  pass(height, width, width, 1);
}

// The minimum or maximum (pick) over a square of side 2 * reach + 1 around
// each pixel, the square cut at the edges.
function extremeFilter(values, width, height, reach, pick) {
  const rows = new Float32Array(values.length);
  const line = new Float32Array(Math.max(width, height));
  const out = new Float32Array(Math.max(width, height));
  const queue = new Int32Array(Math.max(width, height));
  for (let y = 0; y < height; ++y) {
    slidingExtreme(values.subarray(y * width, (y + 1) * width), rows.subarray(y * width, (y + 1) * width), reach, pick, queue);
  }
  const result = new Float32Array(values.length);
  for (let x = 0; x < width; ++x) {
    for (let y = 0; y < height; ++y) line[y] = rows[y * width + x];
    slidingExtreme(line.subarray(0, height), out, reach, pick, queue);
    for (let y = 0; y < height; ++y) result[y * width + x] = out[y];
  }
  return result;
}

// The ink's mask, without the marks (every scale's: a numeral is no mark)
// and without the circles drawn along the scale.
function labelMask(ink, geometry, marks) {
  const { window, width, height, strength, threshold } = ink;
  const mask = new Uint8Array(width * height);
  for (let i = 0; i < mask.length; ++i) mask[i] = strength[i] > threshold ? 1 : 0;
  const [px, py] = geometry.needle.location;
  for (const mark of marks) {
    const a = (mark.angle * Math.PI) / 180;
    const [ux, uy] = [Math.sin(a), -Math.cos(a)];
    const half = mark.across / 2 + 1.5;
    const from = mark.inner - 1.5;
    const to = mark.outer + 1.5;
    const corners = [[from, -half], [from, half], [to, -half], [to, half]].map(([along, side]) =>
      [px + along * ux - side * uy - window.left, py + along * uy + side * ux - window.top]);
    const x0 = Math.max(0, Math.floor(Math.min(...corners.map((c) => c[0]))));
    const x1 = Math.min(width - 1, Math.ceil(Math.max(...corners.map((c) => c[0]))));
    const y0 = Math.max(0, Math.floor(Math.min(...corners.map((c) => c[1]))));
    const y1 = Math.min(height - 1, Math.ceil(Math.max(...corners.map((c) => c[1]))));
    for (let y = y0; y <= y1; ++y) {
      for (let x = x0; x <= x1; ++x) {
        const dx = x + window.left + 0.5 - px;
        const dy = y + window.top + 0.5 - py;
        const along = dx * ux + dy * uy;
        const side = dx * -uy + dy * ux;
        if (along >= from && along <= to && Math.abs(side) <= half) mask[y * width + x] = 0;
      }
    }
  }
  clearCircles(mask, ink, geometry);
  return mask;
}

// Clears the circles: radii at which ink runs along most of the scale's
// angles, a few pixels wide at most (the numerals fill no circle).
function clearCircles(mask, { window, width }, geometry) {
  const [px, py] = geometry.needle.location;
  const bins = Math.ceil(geometry.length * 1.5) + 2;
  const counts = new Float64Array(bins);
  // The ink within the needle's range, by radius.
  const inked = [];
  for (let i = 0; i < mask.length; ++i) {
    if (!mask[i]) continue;
    const x = (i % width) + window.left + 0.5;
    const y = Math.floor(i / width) + window.top + 0.5;
    const angle = geometry.angleOfPoint(x, y, geometry.angleLow);
    if (angle < geometry.angleLow || angle > geometry.angleHigh) continue;
    const bin = Math.round(Math.hypot(x - px, y - py));
    if (bin >= bins) continue;
    counts[bin] += 1;
    inked.push(i, bin);
  }
  const sweep = ((geometry.angleHigh - geometry.angleLow) * Math.PI) / 180;
  const circle = new Uint8Array(bins);
  for (let r = 2; r < bins; ++r) circle[r] = counts[r] >= 0.6 * r * sweep ? 1 : 0;
  // Only thin runs of such radii, and a pixel either side: a wide run is a
  // filled band, whose numerals (if any) are in it.
  const thin = new Uint8Array(bins);
  for (let r = 0; r < bins;) {
    if (!circle[r]) {
      ++r;
      continue;
    }
    let end = r;
    while (end < bins && circle[end]) ++end;
    if (end - r <= Math.max(4, geometry.length * 0.03)) thin.fill(1, Math.max(0, r - 1), Math.min(bins, end + 1));
    r = end;
  }
  for (let k = 0; k < inked.length; k += 2) if (thin[inked[k + 1]]) mask[inked[k]] = 0;
}

// The 8-connected parts of the mask: [{pixels, left, top, right, bottom}],
// in window pixels.
function inkParts(mask, width, height) {
  const seen = new Uint8Array(mask.length);
  const parts = [];
  const stack = [];
  for (let seed = 0; seed < mask.length; ++seed) {
    if (!mask[seed] || seen[seed]) continue;
    const pixels = [];
    let left = width;
    let right = -1;
    let top = height;
    let bottom = -1;
    seen[seed] = 1;
    stack.push(seed);
    while (stack.length) {
      const i = stack.pop();
      pixels.push(i);
      const y = Math.floor(i / width);
      const x = i - y * width;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
      for (let dy = -1; dy <= 1; ++dy) {
        for (let dx = -1; dx <= 1; ++dx) {
          const xx = x + dx;
          const yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= width || yy >= height) continue;
          const j = yy * width + xx;
          if (mask[j] && !seen[j]) {
            seen[j] = 1;
            stack.push(j);
          }
        }
      }
    }
    parts.push({ pixels, left, top, right, bottom });
  }
  return parts;
}

// The parts of ink on the face that may belong to a numeral: not larger
// than a numeral, each with its centre (x, y, in background pixels), its
// angle and the radii it spans.
function faceParts(ink, geometry, marks, near) {
  const { width, height, window } = ink;
  const [px, py] = geometry.needle.location;
  const mask = labelMask(ink, geometry, marks);
  const largest = geometry.length * 0.4;
  return inkParts(mask, width, height).filter((part) =>
    part.pixels.length >= 2 && Math.max(part.right - part.left, part.bottom - part.top) + 1 <= largest).map((part) => {
    let sx = 0;
    let sy = 0;
    let low = Infinity;
    let high = -Infinity;
    for (const i of part.pixels) {
      const x = (i % width) + 0.5 + window.left;
      const y = Math.floor(i / width) + 0.5 + window.top;
      sx += x;
      sy += y;
      const r = Math.hypot(x - px, y - py);
      low = Math.min(low, r);
      high = Math.max(high, r);
    }
    const x = sx / part.pixels.length;
    const y = sy / part.pixels.length;
    return { ...part, x, y, angle: geometry.angleOfPoint(x, y, near), low: low - 0.5, high: high + 0.5,
      size: Math.max(part.right - part.left, part.bottom - part.top) + 1 };
  });
}

// The label beside each major mark of a scale (marks in the needle's
// order), or null. Each part of ink belongs to the mark whose radial line
// it is nearest; of a mark's parts, the one nearest the mark's end on
// either side starts its label there, and the parts standing close to the
// label (closer than about a third of their size: the numeral's other
// characters) join it. The side (inside or outside the marks) is the one
// where most majors have a label, and labels stand at one distance from
// their marks: those off it are some other print; and a part beyond
// another scale's band of marks ([inner, outer] in otherBands) is that
// scale's. Returns [label | null], a label {pixels, left, top, right,
// bottom (window pixels), x, y, size, distance}, and the side:
// {labels, side}.
function labelsBesideMarks(parts, majors, geometry, otherBands) {
  if (majors.length === 0) return { labels: [], side: null };
  // A mark's cell reaches half-way to its neighbours, and as far beyond
  // the scale's ends as the next mark stands.
  const cells = majors.map(() => []);
  const gapTo = (i, j) => (j >= 0 && j < majors.length ? Math.abs(majors[j].angle - majors[i].angle) / 2 : null);
  const sense = majors.length > 1 && majors[1].angle < majors[0].angle ? -1 : 1;
  for (const part of parts) {
    let best = 0;
    for (let i = 1; i < majors.length; ++i) {
      if (Math.abs(part.angle - majors[i].angle) < Math.abs(part.angle - majors[best].angle)) best = i;
    }
    const after = sense * (part.angle - majors[best].angle) >= 0;
    const half = (after ? gapTo(best, best + 1) : gapTo(best, best - 1)) ??
      2 * (gapTo(best, after ? best - 1 : best + 1) ?? 30);
    if (Math.abs(part.angle - majors[best].angle) <= half) cells[best].push(part);
  }
  const reach = geometry.length * 0.4;
  const slack = 0.03 * geometry.length + 2;
  const sides = { inside: [], outside: [] };
  majors.forEach((mark, i) => {
    for (const [side, distanceOf] of [["inside", (part) => mark.inner - part.high],
      ["outside", (part) => part.low - mark.outer]]) {
      // A part beyond another scale (or on it) is that scale's.
      const beyond = (part) => otherBands.some(([low, high]) => side === "inside" ?
        part.high <= high + slack && high <= mark.inner : part.low >= low - slack && low >= mark.outer);
      const candidates = cells[i].filter((part) => distanceOf(part) >= -slack && distanceOf(part) <= reach &&
        !beyond(part));
      candidates.sort((a, b) => distanceOf(a) - distanceOf(b));
      // The nearest part of a numeral's size starts the label (a speck
      // starts none).
      const first = candidates.find((part) => part.size >= 0.03 * geometry.length);
      sides[side].push(first ? grownLabel(first, candidates, distanceOf(first)) : null);
    }
  });
  const count = (list) => list.filter(Boolean).length;
  const side = count(sides.outside) > count(sides.inside) ? "outside" : "inside";
  const distances = sides[side].filter(Boolean).map((label) => label.distance).sort((a, b) => a - b);
  if (distances.length === 0) return { labels: majors.map(() => null), side: null };
  const typical = distances[distances.length >> 1];
  return { side, labels: sides[side].map((label) => (label && Math.abs(label.distance - typical) <=
    Math.max(0.5 * label.size, geometry.length * 0.05) ? label : null)) };
}

// The label that part starts among the candidates: the parts that stand
// close to it, and to those, and so on.
function grownLabel(first, candidates, distance) {
  const members = [first];
  const near = (a, b) => {
    const gapX = Math.max(0, Math.max(a.left, b.left) - Math.min(a.right, b.right) - 1);
    const gapY = Math.max(0, Math.max(a.top, b.top) - Math.min(a.bottom, b.bottom) - 1);
    return Math.hypot(gapX, gapY) <= 0.4 * Math.max(a.size, b.size) + 1;
  };
  for (let grown = true; grown;) {
    grown = false;
    for (const part of candidates) {
      if (!members.includes(part) && members.some((member) => near(member, part))) {
        members.push(part);
        grown = true;
      }
    }
  }
  const pixels = members.flatMap((part) => part.pixels);
  const total = members.reduce((sum, part) => sum + part.pixels.length, 0);
  const left = Math.min(...members.map((part) => part.left));
  const top = Math.min(...members.map((part) => part.top));
  const right = Math.max(...members.map((part) => part.right));
  const bottom = Math.max(...members.map((part) => part.bottom));
  return {
    pixels, left, top, right, bottom, distance,
    x: members.reduce((sum, part) => sum + part.x * part.pixels.length, 0) / total,
    y: members.reduce((sum, part) => sum + part.y * part.pixels.length, 0) / total,
    size: Math.max(right - left, bottom - top) + 1,
  };
}

// A label seen upright after turning it by turn degrees (clockwise): its
// ink resampled into a patch of its own, {width, height, coverage, scale}
// (scale patch pixels a background pixel, more for a small label).
function uprightPatch(label, ink, turn) {
  const { width, strength, window } = ink;
  // The label's ink and its antialiased edge, a pixel around it, in a box
  // of its own.
  const boxLeft = label.left - 1;
  const boxTop = label.top - 1;
  const boxWidth = label.right - label.left + 3;
  const boxHeight = label.bottom - label.top + 3;
  const member = new Uint8Array(boxWidth * boxHeight);
  for (const i of label.pixels) {
    const x = (i % width) - boxLeft;
    const y = Math.floor(i / width) - boxTop;
    for (let dy = -1; dy <= 1; ++dy) member.fill(1, (y + dy) * boxWidth + x - 1, (y + dy) * boxWidth + x + 2);
  }
  const levels = label.pixels.map((i) => strength[i]).sort((a, b) => a - b);
  const level = levels[Math.floor(levels.length * 0.85)] || 1;
  const coverageAt = (x, y) => {
    const bx = x - boxLeft;
    const by = y - boxTop;
    if (bx < 0 || by < 0 || bx >= boxWidth || by >= boxHeight || !member[by * boxWidth + bx]) return 0;
    return Math.min(1, Math.max(0, strength[y * width + x] / level));
  };
  const a = (turn * Math.PI) / 180;
  const [ux, uy] = [Math.cos(a), Math.sin(a)];
  const [vx, vy] = [-Math.sin(a), Math.cos(a)];
  const cx = label.x - window.left;
  const cy = label.y - window.top;
  let uLow = Infinity;
  let uHigh = -Infinity;
  let vLow = Infinity;
  let vHigh = -Infinity;
  for (const i of label.pixels) {
    const dx = (i % width) + 0.5 - cx;
    const dy = Math.floor(i / width) + 0.5 - cy;
    const u = dx * ux + dy * uy;
    const v = dx * vx + dy * vy;
    uLow = Math.min(uLow, u);
    uHigh = Math.max(uHigh, u);
    vLow = Math.min(vLow, v);
    vHigh = Math.max(vHigh, v);
  }
  const textHeight = vHigh - vLow + 1;
  const scale = textHeight < 12 ? 3 : textHeight < 24 ? 2 : 1;
  const margin = 2;
  const pw = Math.ceil((uHigh - uLow + 1 + 2 * margin) * scale);
  const ph = Math.ceil((vHigh - vLow + 1 + 2 * margin) * scale);
  const coverage = new Float32Array(pw * ph);
  for (let j = 0; j < ph; ++j) {
    for (let k = 0; k < pw; ++k) {
      const u = uLow - margin + (k + 0.5) / scale;
      const v = vLow - margin + (j + 0.5) / scale;
      const fx = cx + u * ux + v * vx - 0.5;
      const fy = cy + u * uy + v * vy - 0.5;
      const x0 = Math.floor(fx);
      const y0 = Math.floor(fy);
      const tx = fx - x0;
      const ty = fy - y0;
      coverage[j * pw + k] = (coverageAt(x0, y0) * (1 - tx) + coverageAt(x0 + 1, y0) * tx) * (1 - ty) +
        (coverageAt(x0, y0 + 1) * (1 - tx) + coverageAt(x0 + 1, y0 + 1) * tx) * ty;
    }
  }
  return { width: pw, height: ph, coverage, scale };
}

// The characters of an upright patch, left to right: its parts of ink
// (coverage from 0.4), those stacked over one another joined, as glyphs
// with their boxes {left, right, top, bottom, area, glyph}.
function characters(patch) {
  const { width, height, coverage } = patch;
  const mask = new Uint8Array(width * height);
  for (let i = 0; i < mask.length; ++i) mask[i] = coverage[i] >= 0.4 ? 1 : 0;
  const parts = inkParts(mask, width, height);
  parts.sort((a, b) => a.left - b.left);
  const joined = [];
  for (const part of parts) {
    const last = joined[joined.length - 1];
    const overlap = last ? Math.min(last.right, part.right) - Math.max(last.left, part.left) + 1 : 0;
    if (last && overlap >= 0.6 * Math.min(last.right - last.left + 1, part.right - part.left + 1)) {
      last.pixels.push(...part.pixels);
      last.left = Math.min(last.left, part.left);
      last.right = Math.max(last.right, part.right);
      last.top = Math.min(last.top, part.top);
      last.bottom = Math.max(last.bottom, part.bottom);
    } else {
      joined.push({ ...part, pixels: [...part.pixels] });
    }
  }
  return joined.map((part) => {
    // The character's own ink: its pixels and their antialiased edge, a
    // pixel around them.
    const left = Math.max(0, part.left - 1);
    const top = Math.max(0, part.top - 1);
    const w = Math.min(width - 1, part.right + 1) - left + 1;
    const h = Math.min(height - 1, part.bottom + 1) - top + 1;
    const own = new Uint8Array(w * h);
    for (const i of part.pixels) {
      const x = (i % width) - left;
      const y = Math.floor(i / width) - top;
      for (let dy = -1; dy <= 1; ++dy) {
        if (y + dy >= 0 && y + dy < h) own.fill(1, (y + dy) * w + Math.max(0, x - 1), (y + dy) * w + Math.min(w, x + 2));
      }
    }
    const crop = new Float32Array(w * h);
    for (let y = 0; y < h; ++y) {
      for (let x = 0; x < w; ++x) if (own[y * w + x]) crop[y * w + x] = coverage[(y + top) * width + x + left];
    }
    return { left: part.left, right: part.right, top: part.top, bottom: part.bottom, area: part.pixels.length,
      glyph: croppedGlyph({ width: w, height: h, coverage: crop }) };
  });
}

// A label read upright: {text, glyphs}, text its characters ("?" for a
// digit not known), glyphs one per character: a digit {char, score,
// margin, scores} (classify), a minus or a point {char}. Null when its
// characters make no number: a part that is no digit, minus or point, or
// digits of unlike heights.
function readPatch(patch, templates) {
  const parts = characters(patch).filter((part) => part.glyph !== null);
  if (parts.length === 0) return null;
  const tallest = Math.max(...parts.map((part) => part.bottom - part.top + 1));
  const digits = parts.filter((part) => part.bottom - part.top + 1 >= 0.6 * tallest);
  if (digits.length === 0 || digits.length > 6) return null;
  const top = median(digits.map((part) => part.top));
  const bottom = median(digits.map((part) => part.bottom));
  const band = bottom - top + 1;
  if (digits.some((part) => Math.abs(part.bottom - part.top + 1 - band) > 0.2 * band + 1)) return null;
  const glyphs = [];
  for (const part of parts) {
    const w = part.right - part.left + 1;
    const h = part.bottom - part.top + 1;
    const middle = (part.top + part.bottom) / 2;
    if (digits.includes(part)) {
      // A digit wider than it is tall is digits joined, or no digit.
      const read = w > 1.1 * h ? splitDigits(part.glyph, templates) : [classify(glyphForm(part.glyph), templates)];
      if (read === null || read.includes(null)) return null;
      glyphs.push(...read);
      continue;
    }
    const filled = part.area / (w * h);
    const isMinus = h <= 0.3 * band && w >= 0.3 * band && w <= 1.2 * band && w >= 1.8 * h && filled >= 0.6 &&
      middle >= top + 0.3 * band && middle <= top + 0.7 * band && glyphs.length === 0;
    const isPoint = h <= 0.35 * band && w <= 0.35 * band && w >= 0.5 * h && h >= 0.5 * w && filled >= 0.5 &&
      middle >= top + 0.7 * band && glyphs.length > 0 && "score" in glyphs[glyphs.length - 1];
    if (isMinus) glyphs.push({ char: "-" });
    else if (isPoint) glyphs.push({ char: "." });
    else if (part.area < 0.02 * band * band) continue;  // a speck
    else return null;
  }
  return { text: glyphs.map((glyph) => glyph.char ?? "?").join(""), glyphs };
}

// The digits a glyph of two or three digits joined makes: cut where least
// ink crosses near each even division, into as many pieces as read best
// (each a digit as classify gives it, sure or not); null when no cut gives
// pieces of a digit's height that look like digits at all.
function splitDigits(glyph, templates) {
  const { width, height, coverage } = glyph;
  const columns = new Float64Array(width);
  for (let y = 0; y < height; ++y) for (let x = 0; x < width; ++x) columns[x] += coverage[y * width + x];
  let best = null;
  for (const count of [2, 3]) {
    const cuts = [0];
    for (let j = 1; j < count; ++j) {
      const centre = (width * j) / count;
      const spread = (0.25 * width) / count;
      let at = Math.round(centre);
      for (let x = Math.ceil(centre - spread); x <= Math.floor(centre + spread); ++x) {
        if (x > 0 && x < width && columns[x] < columns[at]) at = x;
      }
      cuts.push(at);
    }
    cuts.push(width);
    const pieces = [];
    for (let j = 0; j < count; ++j) {
      const from = cuts[j];
      const to = cuts[j + 1];
      const piece = new Float32Array((to - from) * height);
      for (let y = 0; y < height; ++y) piece.set(coverage.subarray(y * width + from, y * width + to), y * (to - from));
      const cropped = croppedGlyph({ width: to - from, height, coverage: piece });
      const result = cropped && cropped.height >= 0.8 * height ? classify(glyphForm(cropped), templates) : null;
      if (result === null || result.score < 0.6) break;
      pieces.push(result);
    }
    if (pieces.length !== count) continue;
    const worst = Math.min(...pieces.map((piece) => piece.score));
    if (best === null || worst > best.worst) best = { worst, pieces };
  }
  return best?.pieces ?? null;
}

function median(values) {
  return [...values].sort((a, b) => a - b)[values.length >> 1];
}

// The ways a scale's numerals may stand: upright, turned with the radius
// (their tops outwards), or so turned with those on the lower half of the
// face turned the other way up.
const ORIENTATIONS = {
  upright: () => 0,
  radial: (angle) => angle,
  radialTurned: (angle) => (Math.cos((angle * Math.PI) / 180) < -0.2 ? angle + 180 : angle),
};

// What is read beside each major mark of a scale (majors in the needle's
// order): {reads: [{text, glyphs, box} | null], orientation, side}, box
// the label's ink in background pixels {left, top, right, bottom}; the
// orientation the one that reads the most labels surely, then the best;
// side "inside" or "outside" the marks, null when no label was found.
export function readBesideMarks(ink, geometry, majors, allMarks, templates) {
  const parts = faceParts(ink, geometry, allMarks, majors[0]?.angle ?? 0);
  const others = otherScales(majors, allMarks);
  const { labels: beside, side } = labelsBesideMarks(parts, majors, geometry, others);
  let best = null;
  for (const [name, turnOf] of Object.entries(ORIENTATIONS)) {
    let count = 0;
    let total = 0;
    const reads = beside.map((label, i) => {
      if (label === null) return null;
      const read = readPatch(uprightPatch(label, ink, turnOf(majors[i].angle)), templates);
      if (read === null) return null;
      const scores = read.glyphs.filter((glyph) => "score" in glyph).map((glyph) => glyph.score);
      if (isSureRead(read)) ++count;
      total += Math.min(...scores);
      return { ...read, box: boxOf(label, ink.window) };
    });
    if (best === null || count > best.count || (count === best.count && total > best.total + 1e-9)) {
      best = { count, total, reads, orientation: name };
    }
  }
  return { reads: best.reads, orientation: best.orientation, side };
}

// The bands [inner, outer] of the marks of other scales than the one the
// majors belong to: the marks among allMarks at other radii, as a second
// scale's are.
function otherScales(majors, allMarks) {
  const inner = Math.min(...majors.map((mark) => mark.inner));
  const outer = Math.max(...majors.map((mark) => mark.outer));
  const others = allMarks.filter((mark) => mark.outer <= inner + 1 || mark.inner >= outer - 1);
  const below = others.filter((mark) => mark.outer <= inner + 1);
  const above = others.filter((mark) => mark.inner >= outer - 1);
  return [below, above].filter((list) => list.length >= 3).map((list) =>
    [Math.min(...list.map((mark) => mark.inner)), Math.max(...list.map((mark) => mark.outer))]);
}

// The labels of a scale's marks read from the face: {labels, orientation,
// side}, labels [{label, how, box}] in the order of marks (label null
// where none is taken; how "read", "checked" or "divided", scale_reading.js;
// box where its numeral is, or null), orientation and side as
// readBesideMarks gives them. allMarks: every scale's marks; sense: 1 when
// the needle turns clockwise from InitialAngle.
export function readScaleLabels(ink, geometry, marks, allMarks, templates, sense) {
  const inOrder = [...marks].sort((a, b) => sense * (a.angle - b.angle));
  const majors = inOrder.filter((mark) => mark.major);
  const { reads, orientation, side } = readBesideMarks(ink, geometry, majors, allMarks, templates);
  const { labels: checked, linear } = checkedLabels(majors.map((mark, i) => ({ angle: mark.angle, read: reads[i] })));
  // Even division labels the marks between two labelled ones, minor
  // ones, and major ones only where the scale's numbers rise evenly (a
  // logarithmic scale's do not) and the face shows nothing else there (a
  // sure read the scale disowned).
  const found = new Map(majors.map((mark, i) => [mark, { ...checked[i], box: reads[i]?.box ?? null,
    kept: checked[i] === null && (!linear || (reads[i] !== null && isSureRead(reads[i]))) }]));
  const { labels, divided } = dividedLabels(inOrder.map((mark) => ({
    angle: mark.angle, label: found.get(mark)?.text ?? null, kept: found.get(mark)?.kept ?? false,
  })));
  const byMark = new Map(inOrder.map((mark, i) => [mark, {
    label: labels[i], how: divided.has(i) ? "divided" : labels[i] === null ? null : found.get(mark).how,
    box: found.get(mark)?.box ?? null,
  }]));
  return { labels: marks.map((mark) => byMark.get(mark)), orientation, side };
}

function boxOf(label, window) {
  return { left: label.left + window.left, top: label.top + window.top, right: label.right + window.left + 1,
    bottom: label.bottom + window.top + 1 };
}
