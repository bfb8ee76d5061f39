// Glyphs: one character of a numeral, made into a small form that compares
// with others whatever its size, and the digits' templates it is compared
// with. A glyph is its ink coverage, cropped to its box: {width, height,
// coverage}, coverage a Float32Array of width * height values from 0 (face)
// to 1 (ink), row by row. Its form is that image scaled into a GRID x GRID
// square (its longer side filling it, centred), softened, with zero
// mean and unit length, so that two forms compare by their dot product;
// and its shape's topology: the holes it encloses and where.
//
// The templates are made where the page runs, never shipped: each digit
// drawn through the page's canvas in the usual typefaces of instrument
// faces (those the browser has), and drawn from the skeletons below, which
// need no canvas.

export const GRID = 16;
export const DIGITS = "0123456789";

// A hole counts from this share of the glyph's height squared: a speck of
// face inside a bold stroke is no hole.
const HOLE_SHARE = 0.006;

// The form of a glyph: {vector, holes, aspect, waist} (holesOf, waistOf).
// holes holds the holes of the glyph inked from a coverage of one half,
// and from 0.4 when they differ: a thin join the antialiasing weakens
// leaks a hole at one half, a narrow hole closes at 0.4.
export function glyphForm(glyph) {
  const holes = [holesOf(glyph, 0.5)];
  const joined = holesOf(glyph, 0.4);
  if (!sameHoles(joined, holes[0])) holes.push(joined);
  return { vector: gridVector(glyph), holes, aspect: glyph.width / glyph.height, waist: waistOf(glyph) };
}

// How far the glyph's outline draws in around its middle: the narrowest
// of its middle rows (a third of its height) as a share of its widest
// row, counting from its leftmost to its rightmost ink at one half. An 8
// draws in; a 0 with a dot or a bar inside does not.
export function waistOf({ width, height, coverage }) {
  const spans = [];
  for (let y = 0; y < height; ++y) {
    let left = -1;
    let right = -1;
    for (let x = 0; x < width; ++x) {
      if (coverage[y * width + x] < 0.5) continue;
      if (left < 0) left = x;
      right = x;
    }
    spans.push(left < 0 ? 0 : right - left + 1);
  }
  const widest = Math.max(...spans.slice(Math.floor(0.1 * height), Math.ceil(0.9 * height)), 1);
  const middle = spans.slice(Math.floor(0.35 * height), Math.ceil(0.65 * height));
  return middle.length ? Math.min(...middle) / widest : 1;
}

// The glyph scaled into the grid and softened: each cell the mean of the
// coverage it covers, then a [1 2 1] blur both ways; zero mean, unit
// length.
function gridVector({ width, height, coverage }) {
  const scale = GRID / Math.max(width, height);
  const xs = overlaps(width, scale, (GRID - width * scale) / 2);
  const ys = overlaps(height, scale, (GRID - height * scale) / 2);
  const cells = new Float32Array(GRID * GRID);
  for (let j = 0; j < ys.count; ++j) {
    const row = ys.pixels[j] * width;
    const cellRow = ys.cells[j] * GRID;
    for (let i = 0; i < xs.count; ++i) {
      cells[cellRow + xs.cells[i]] += coverage[row + xs.pixels[i]] * xs.shares[i] * ys.shares[j];
    }
  }
  const soft = blurred(blurred(cells, 1, 0), 0, 1);
  let mean = 0;
  for (const value of soft) mean += value;
  mean /= soft.length;
  let norm = 0;
  for (let i = 0; i < soft.length; ++i) {
    soft[i] -= mean;
    norm += soft[i] * soft[i];
  }
  norm = Math.sqrt(norm) || 1;
  for (let i = 0; i < soft.length; ++i) soft[i] /= norm;
  return soft;
}

// How the pixels of a line of length pixels, scaled by scale and moved by
// offset, fall into the grid's cells: {pixels, cells, shares, count}, entry
// k saying that pixels[k] covers shares[k] of cells[k]'s width.
function overlaps(length, scale, offset) {
  const size = length + GRID + 1;
  const result = { pixels: new Int32Array(size), cells: new Int32Array(size), shares: new Float32Array(size), count: 0 };
  for (let i = 0; i < length; ++i) {
    const from = offset + i * scale;
    const to = from + scale;
    for (let cell = Math.max(0, Math.floor(from)); cell < Math.min(GRID, Math.ceil(to)); ++cell) {
      const share = Math.min(to, cell + 1) - Math.max(from, cell);
      if (share <= 0) continue;
      result.pixels[result.count] = i;
      result.cells[result.count] = cell;
      result.shares[result.count] = share;
      ++result.count;
    }
  }
  return result;
}

// The grid blurred by [1 2 1] along (dx, dy), the edges repeated.
function blurred(cells, dx, dy) {
  const out = new Float32Array(cells.length);
  const clamp = (v) => Math.min(GRID - 1, Math.max(0, v));
  for (let y = 0; y < GRID; ++y) {
    for (let x = 0; x < GRID; ++x) {
      const before = cells[clamp(y - dy) * GRID + clamp(x - dx)];
      const after = cells[clamp(y + dy) * GRID + clamp(x + dx)];
      out[y * GRID + x] = (before + 2 * cells[y * GRID + x] + after) / 4;
    }
  }
  return out;
}

// The holes of a glyph inked where its coverage reaches ink: the
// 4-connected parts of face that do not reach its box's edge, large enough
// to count, as their centres {x, y} (shares of the width and the height
// from the top left), from the top down.
export function holesOf({ width, height, coverage }, ink = 0.5) {
  const w = width + 2;
  const h = height + 2;
  // Framed by a pixel of face, so that all outside face is one part.
  const face = new Uint8Array(w * h);
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      const inside = x > 0 && y > 0 && x <= width && y <= height;
      face[y * w + x] = inside && coverage[(y - 1) * width + (x - 1)] >= ink ? 0 : 1;
    }
  }
  const seen = new Uint8Array(w * h);
  const holes = [];
  const least = Math.max(1, HOLE_SHARE * height * height);
  const stack = [];
  for (let seed = 0; seed < face.length; ++seed) {
    if (!face[seed] || seen[seed]) continue;
    seen[seed] = 1;
    stack.push(seed);
    let count = 0;
    let sumX = 0;
    let sumY = 0;
    let outside = false;
    while (stack.length) {
      const i = stack.pop();
      const y = Math.floor(i / w);
      const x = i - y * w;
      ++count;
      sumX += x;
      sumY += y;
      if (x === 0 || y === 0 || x === w - 1 || y === h - 1) outside = true;
      for (const j of [i - 1, i + 1, i - w, i + w]) {
        if (j >= 0 && j < face.length && face[j] && !seen[j] && Math.abs((j % w) - x) <= 1) {
          seen[j] = 1;
          stack.push(j);
        }
      }
    }
    if (!outside && count >= least) holes.push({ x: (sumX / count - 0.5) / width, y: (sumY / count - 0.5) / height });
  }
  return holes.sort((a, b) => a.y - b.y);
}

// Whether two lists of holes are alike: as many, at like places.
function sameHoles(a, b) {
  return a.length === b.length && a.every(({ x, y }, i) => Math.abs(y - b[i].y) <= 0.22 && Math.abs(x - b[i].x) <= 0.07);
}

// Whether two forms may be the same character: as many holes, at like
// places, drawn in alike around the middle when there are two (an 8, or a
// 0 whose dot or bar splits its hole), and not far apart in shape.
function sameTopology(a, b) {
  const holes = a.holes.find((mine) => b.holes.some((theirs) => sameHoles(mine, theirs)));
  if (holes === undefined) return false;
  if (holes.length === 2 && Math.abs(a.waist - b.waist) > 0.12) return false;
  const ratio = a.aspect / b.aspect;
  return ratio > 0.55 && ratio < 1.8;
}

// The digit a form is most like among the templates ({char, form}), as
// {char, score, margin, scores}: scores the likeness (dot product) of the
// form to each digit's best template, score the best of them, margin its
// lead over the best template of another digit whose holes are the
// form's too. char is null when the best digit has no template with the
// form's holes nearly as like (a hole filled in or opened up by the
// drawing): the shape then says one thing and its holes another. Null
// without templates.
export function classify(form, templates) {
  const best = new Map();
  const alike = new Map();
  for (const template of templates) {
    const score = dot(form.vector, template.form.vector);
    if (!(best.get(template.char) >= score)) best.set(template.char, score);
    if (sameTopology(form, template.form) && !(alike.get(template.char) >= score)) alike.set(template.char, score);
  }
  if (best.size === 0) return null;
  const [char, score] = [...best].sort((x, y) => y[1] - x[1])[0];
  const others = [...alike].filter(([other]) => other !== char).sort((x, y) => y[1] - x[1]);
  return {
    char: alike.get(char) >= score - 0.03 ? char : null,
    score,
    margin: score - (others[0]?.[1] ?? 0),
    scores: Object.fromEntries(best),
  };
}

// The digits' skeletons in a box 0.62 wide and 1 high (y downwards): each a
// list of strokes, each stroke a list of [x, y] points, arcs given by
// their ellipse and their angles in degrees (0 rightwards, 90 downwards);
// drawn digits of round strokes, and seven-segment ones.
function arc(cx, cy, rx, ry, from, to) {
  const points = [];
  const steps = Math.max(2, Math.ceil(Math.abs(to - from) / 10));
  for (let i = 0; i <= steps; ++i) {
    const a = ((from + ((to - from) * i) / steps) * Math.PI) / 180;
    points.push([cx + rx * Math.cos(a), cy + ry * Math.sin(a)]);
  }
  return points;
}

const turned = (strokes) => strokes.map((stroke) => stroke.map(([x, y]) => [0.62 - x, 1 - y]));
const six = [arc(0.33, 0.56, 0.29, 0.46, 300, 175), arc(0.31, 0.7, 0.27, 0.28, 0, 360)];

const SKELETONS = [
  ["0", [arc(0.31, 0.5, 0.27, 0.48, 0, 360)]],
  // A zero crossed, or dotted, to tell it from the letter O.
  ["0", [arc(0.31, 0.5, 0.27, 0.48, 0, 360), [[0.1, 0.85], [0.52, 0.15]]]],
  ["0", [arc(0.31, 0.5, 0.27, 0.48, 0, 360), [[0.31, 0.38], [0.31, 0.62]]]],
  ["1", [[[0.12, 0.2], [0.36, 0.02], [0.36, 1]]]],
  ["1", [[[0.12, 0.2], [0.36, 0.02], [0.36, 1]], [[0.14, 1], [0.58, 1]]]],
  ["2", [[...arc(0.31, 0.27, 0.26, 0.25, 200, 380), [0.04, 1], [0.6, 1]]]],
  ["3", [arc(0.3, 0.26, 0.25, 0.24, 200, 450), arc(0.3, 0.74, 0.28, 0.26, 270, 520)]],
  ["3", [[[0.04, 0], [0.56, 0], [0.26, 0.42]], arc(0.3, 0.72, 0.28, 0.28, 250, 520)]],
  ["4", [[[0.46, 1], [0.46, 0], [0.02, 0.7], [0.6, 0.7]]]],
  ["4", [[[0.12, 0], [0.03, 0.66], [0.6, 0.66]], [[0.46, 0.3], [0.46, 1]]]],
  ["5", [[[0.56, 0], [0.1, 0], [0.06, 0.45]], [[0.06, 0.45], ...arc(0.3, 0.68, 0.27, 0.3, 235, 520)]]],
  ["6", six],
  ["7", [[[0.02, 0], [0.6, 0], [0.22, 1]]]],
  ["7", [[[0.02, 0], [0.6, 0], [0.6, 0.12], [0.28, 0.55], [0.24, 1]]]],
  ["8", [arc(0.31, 0.25, 0.23, 0.23, 0, 360), arc(0.31, 0.73, 0.28, 0.27, 0, 360)]],
  ["9", turned(six)],
  ...sevenSegments(),
];

// The digits as seven-segment displays draw them (and faces printed in
// their style), in a box 0.55 wide: the segments a to g clockwise from the
// top, g across the middle; 6, 7 and 9 as some displays draw them too.
function sevenSegments() {
  const w = 0.55;
  const segments = {
    a: [[0, 0], [w, 0]], b: [[w, 0], [w, 0.5]], c: [[w, 0.5], [w, 1]], d: [[0, 1], [w, 1]],
    e: [[0, 0.5], [0, 1]], f: [[0, 0], [0, 0.5]], g: [[0, 0.5], [w, 0.5]],
  };
  const lit = [["0", "abcdef"], ["1", "bc"], ["2", "abged"], ["3", "abgcd"], ["4", "fgbc"], ["5", "afgcd"],
    ["6", "afgedc"], ["6", "fgedc"], ["7", "abc"], ["7", "abcf"], ["8", "abcdefg"], ["9", "abcdfg"], ["9", "abcfg"]];
  return lit.map(([char, on]) => [char, [...on].map((segment) => segments[segment])]);
}

// A skeleton drawn with strokes of the given width (a share of the height)
// at the given height in pixels, each pixel covered as far as its centre
// lies inside the stroke, cropped to its ink.
function drawSkeleton(strokes, strokeWidth, height) {
  const half = (strokeWidth * height) / 2;
  const segments = strokes.flatMap((stroke) => stroke.slice(1).map((point, i) =>
    [stroke[i][0] * height, stroke[i][1] * height, point[0] * height, point[1] * height]));
  const pad = Math.ceil(half) + 1;
  const width = Math.ceil(0.62 * height) + 2 * pad;
  const full = height + 2 * pad;
  const distances = new Float32Array(width * full).fill(Infinity);
  // Each segment reaches the pixels within its box and the stroke's width.
  for (const segment of segments) {
    const x0 = Math.max(0, Math.floor(Math.min(segment[0], segment[2]) - half - 1 + pad));
    const x1 = Math.min(width - 1, Math.ceil(Math.max(segment[0], segment[2]) + half + 1 + pad));
    const y0 = Math.max(0, Math.floor(Math.min(segment[1], segment[3]) - half - 1 + pad));
    const y1 = Math.min(full - 1, Math.ceil(Math.max(segment[1], segment[3]) + half + 1 + pad));
    for (let y = y0; y <= y1; ++y) {
      for (let x = x0; x <= x1; ++x) {
        const distance = distanceToSegment(x + 0.5 - pad, y + 0.5 - pad, segment);
        if (distance < distances[y * width + x]) distances[y * width + x] = distance;
      }
    }
  }
  const coverage = distances.map((distance) => Math.min(1, Math.max(0, half + 0.5 - distance)));
  return croppedGlyph({ width, height: full, coverage });
}

function distanceToSegment(px, py, [x0, y0, x1, y1]) {
  const dx = x1 - x0;
  const dy = y1 - y0;
  const length2 = dx * dx + dy * dy;
  const t = length2 === 0 ? 0 : Math.min(1, Math.max(0, ((px - x0) * dx + (py - y0) * dy) / length2));
  const ex = px - x0 - t * dx;
  const ey = py - y0 - t * dy;
  return Math.sqrt(ex * ex + ey * ey);
}

// A glyph cropped to the pixels whose coverage reaches a tenth; null when
// none does.
export function croppedGlyph({ width, height, coverage }) {
  let left = width;
  let right = -1;
  let top = height;
  let bottom = -1;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      if (coverage[y * width + x] < 0.1) continue;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  if (right < 0) return null;
  const w = right - left + 1;
  const h = bottom - top + 1;
  const cropped = new Float32Array(w * h);
  for (let y = 0; y < h; ++y) cropped.set(coverage.subarray((y + top) * width + left, (y + top) * width + left + w), y * w);
  return { width: w, height: h, coverage: cropped };
}

// The templates drawn from the skeletons, at two stroke widths:
// [{char, form}].
export function skeletonTemplates() {
  return SKELETONS.flatMap(([char, strokes]) =>
    [0.1, 0.18].map((strokeWidth) => ({ char, form: glyphForm(drawSkeleton(strokes, strokeWidth, 32)) })));
}

// The typefaces of instrument faces and of the systems that show the page:
// a family the browser lacks falls back to one it has, whose templates are
// then made once.
export const FAMILIES = ["sans-serif", "serif", "monospace", "Arial", "Helvetica", "Arial Narrow", "Verdana", "Tahoma",
  "Segoe UI", "Calibri", "Bahnschrift", "DIN Alternate", "Futura", "Century Gothic", "Franklin Gothic Medium",
  "Eurostile", "Times New Roman", "Georgia", "Courier New", "Consolas", "DejaVu Sans Condensed", "IPAGothic",
  "MS Gothic", "Meiryo"];

// The templates drawn through a canvas (makeCanvas() gives a new one), in
// each family at two weights, each digit also made small (a small digit's
// strokes may close a hole that a large one keeps open), those alike to
// another dropped: [{char, form}]. Each family's digits are drawn as one
// spaced line, all lines on one canvas read back at once (drawing text and
// reading a canvas back cost more than the rest).
export function fontTemplates(makeCanvas, families = FAMILIES) {
  const line = 40;
  const styles = families.flatMap((family) => ["normal", "bold"].map((weight) =>
    `${weight} 32px ${/^(sans-serif|serif|monospace)$/.test(family) ? family : `"${family}"`}`));
  const canvas = makeCanvas();
  // Room for ten digits and eighteen spaces of a wide monospaced face.
  canvas.width = 600;
  canvas.height = line * styles.length;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  context.fillStyle = "#000";
  context.textBaseline = "middle";
  context.textAlign = "left";
  styles.forEach((style, row) => {
    context.font = style;
    context.fillText([...DIGITS].join("  "), 8, line * row + line / 2);
  });
  const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
  const alpha = new Uint8Array(canvas.width * canvas.height);
  for (let i = 0; i < alpha.length; ++i) alpha[i] = data[4 * i + 3];
  const templates = [];
  const add = (char, glyph) => {
    if (glyph === null) return;
    const form = glyphForm(glyph);
    const alike = templates.some((other) => other.char === char && other.form.holes[0].length === form.holes[0].length &&
      dot(other.form.vector, form.vector) > 0.995);
    if (!alike) templates.push({ char, form });
  };
  const seen = new Set();
  styles.forEach((_, row) => {
    const drawnRow = alpha.subarray(row * line * canvas.width, (row + 1) * line * canvas.width);
    // A family the browser lacks draws as another one: once is enough.
    const drawn = fingerprint(drawnRow);
    if (seen.has(drawn)) return;
    seen.add(drawn);
    const coverage = new Float32Array(drawnRow.length);
    for (let i = 0; i < coverage.length; ++i) coverage[i] = drawnRow[i] / 255;
    const digits = inkRuns(coverage, canvas.width, line);
    if (digits.length !== DIGITS.length) return;
    digits.forEach(([from, to], i) => {
      const width = to - from;
      const own = new Float32Array(width * line);
      for (let y = 0; y < line; ++y) own.set(coverage.subarray(y * canvas.width + from, y * canvas.width + to), y * width);
      const glyph = croppedGlyph({ width, height: line, coverage: own });
      add(DIGITS[i], glyph);
      if (glyph !== null) add(DIGITS[i], smallGlyph(glyph, 14));
    });
  });
  return templates;
}

// The runs of columns that hold ink, separated by at least three columns
// without: [[from, to)] left to right.
function inkRuns(coverage, width, height) {
  const inked = new Uint8Array(width);
  for (let y = 0; y < height; ++y) for (let x = 0; x < width; ++x) if (coverage[y * width + x] >= 0.1) inked[x] = 1;
  const runs = [];
  for (let x = 0; x < width;) {
    if (!inked[x]) {
      ++x;
      continue;
    }
    let end = x;
    while (end < width && (inked[end] || inked[end + 1] || inked[end + 2])) ++end;
    runs.push([x, end]);
    x = end;
  }
  return runs;
}

// A glyph made height pixels high, each pixel the mean of what it covers,
// and seen as the reader sees a small digit: softened by [1 2 1] both
// ways, its ink's level (the 85th percentile of what stands out) taken as
// full coverage.
function smallGlyph(glyph, height) {
  const scale = height / glyph.height;
  const pad = 2;
  const w = Math.max(1, Math.round(glyph.width * scale)) + 2 * pad;
  const h = height + 2 * pad;
  const sums = new Float32Array(w * h);
  const weights = new Float32Array(w * h);
  for (let y = 0; y < glyph.height; ++y) {
    for (let x = 0; x < glyph.width; ++x) {
      const i = Math.min(h - 1, Math.floor((y + 0.5) * scale) + pad) * w +
        Math.min(w - 1, Math.floor((x + 0.5) * scale) + pad);
      sums[i] += glyph.coverage[y * glyph.width + x];
      weights[i] += 1;
    }
  }
  const small = new Float32Array(w * h);
  for (let i = 0; i < small.length; ++i) small[i] = weights[i] ? sums[i] / weights[i] : 0;
  const soft = new Float32Array(w * h);
  const at = (x, y) => small[Math.min(h - 1, Math.max(0, y)) * w + Math.min(w - 1, Math.max(0, x))];
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      let sum = 0;
      for (let dy = -1; dy <= 1; ++dy) {
        for (let dx = -1; dx <= 1; ++dx) sum += at(x + dx, y + dy) * (2 - Math.abs(dx)) * (2 - Math.abs(dy));
      }
      soft[y * w + x] = sum / 16;
    }
  }
  const inked = soft.filter((value) => value > 0.25).sort();
  const level = inked.length ? inked[Math.floor(inked.length * 0.85)] : 1;
  for (let i = 0; i < soft.length; ++i) soft[i] = Math.min(1, soft[i] / level);
  return croppedGlyph({ width: w, height: h, coverage: soft });
}

// A hash of bytes (FNV-1a), that tells drawings apart.
function fingerprint(bytes) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < bytes.length; ++i) hash = Math.imul(hash ^ bytes[i], 0x01000193);
  return hash >>> 0;
}

function dot(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; ++i) sum += a[i] * b[i];
  return sum;
}
