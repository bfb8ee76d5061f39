// Drawing the dial on the canvas: the panel's face as the cab composes it
// (cab.js), a tick for each point, the clicked mark, the keyboard's cursor
// and the marks found with the labels read for them. The view maps
// background pixels to canvas pixels: screen = background * scale +
// offset.

const ZOOM_STEP = 1.25;

// Loads an image from a data: URL.
export function loadImage(source) {
  const image = new Image();
  image.src = source;
  return image.decode().then(() => image);
}

function parseColor(text) {
  const match = /^#([0-9a-f]{6})$/i.exec(text ?? "");
  if (!match) return null;
  const number = parseInt(match[1], 16);
  return [(number >> 16) & 255, (number >> 8) & 255, number & 255];
}

// An image with its transparent colour ("#RRGGBB"; null: none) taken out and
// a colour multiplied in (null: white, which changes nothing), once. An image
// that needs neither is drawn as it is.
export function keyedSprite(image, transparentColor, multiplied = null) {
  const transparent = parseColor(transparentColor);
  const color = parseColor(multiplied) ?? [255, 255, 255];
  if (!transparent && color.every((c) => c === 255)) return image;
  const sprite = document.createElement("canvas");
  sprite.width = image.naturalWidth;
  sprite.height = image.naturalHeight;
  const context = sprite.getContext("2d", { willReadFrequently: true });
  context.drawImage(image, 0, 0);
  const pixels = context.getImageData(0, 0, sprite.width, sprite.height);
  const bytes = pixels.data;
  if (color.every((c) => c === 255)) {
    // Only the key to take out (a large background): a word per pixel.
    const words = new Uint32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
    const [r, g, b] = transparent;
    const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
    const key = littleEndian ? (b << 16) | (g << 8) | r : ((r << 24) | (g << 16) | (b << 8)) >>> 0;
    const mask = littleEndian ? 0x00ffffff : 0xffffff00;
    for (let i = 0; i < words.length; ++i) {
      if (((words[i] & mask) >>> 0) === key) words[i] = 0;
    }
    context.putImageData(pixels, 0, 0);
    return sprite;
  }
  for (let i = 0; i < bytes.length; i += 4) {
    const keyed = transparent && bytes[i] === transparent[0] && bytes[i + 1] === transparent[1] &&
      bytes[i + 2] === transparent[2];
    if (keyed) {
      bytes[i + 3] = 0;
      continue;
    }
    for (let c = 0; c < 3; ++c) bytes[i + c] = Math.round((bytes[i + c] * color[c]) / 255);
  }
  context.putImageData(pixels, 0, 0);
  return sprite;
}

// The RGBA pixels of part of an image: {left, top, width, height}, in the
// image's pixels shrunk by scale (each pixel then the mean of those it
// covers).
export function imagePixels(image, { left, top, width, height }, scale = 1) {
  const scratch = document.createElement("canvas");
  scratch.width = width;
  scratch.height = height;
  const context = scratch.getContext("2d", { willReadFrequently: true });
  context.imageSmoothingQuality = "high";
  context.drawImage(image, left * scale, top * scale, width * scale, height * scale, 0, 0, width, height);
  return context.getImageData(0, 0, width, height).data;
}

// A digital gauge's sector: from its first angle to the value's, about its
// location; a negative radius lies on the far side.
function drawSector(context, gauge) {
  const sector = gauge.sector();
  if (!sector) return;
  const [x, y] = gauge.location;
  const turn = gauge.radius < 0 ? Math.PI : 0;
  const toCanvas = (angle) => ((angle - 90) * Math.PI) / 180 + turn;
  context.fillStyle = gauge.color;
  context.beginPath();
  if (Math.abs(sector.to - sector.from) >= 360) {
    context.arc(x, y, Math.abs(gauge.radius), 0, 2 * Math.PI);
  } else {
    context.moveTo(x, y);
    context.arc(x, y, Math.abs(gauge.radius), toCanvas(sector.from), toCanvas(sector.to), sector.to < sector.from);
    context.closePath();
  }
  context.fill();
}

// A linear gauge's window: the image's size at its location, the texture
// inside it from the offset on, wrapping round.
function drawWindow(context, gauge, sprite, [dx, dy]) {
  const [x, y] = gauge.location;
  const { width, height } = gauge;
  context.save();
  context.beginPath();
  context.rect(x, y, width, height);
  context.clip();
  for (const left of [x + dx - width, x + dx]) {
    for (const top of [y + dy - height, y + dy]) context.drawImage(sprite, left, top);
  }
  context.restore();
}

// Where a found mark's label is drawn, in background pixels (unit: one
// screen pixel): beyond the mark's end away from the numerals printed
// beside it, so that the two are seen side by side.
export function foundLabelPoint(geometry, mark, unit) {
  const radius = mark.side === "outside" ? mark.inner - 16 * unit : mark.outer + 22 * unit;
  return geometry.pointOnDial(mark.angle, radius);
}

// The found marks whose label is drawn (unit: one screen pixel): the open
// ones with a label, and the open major ones without, whose label shows
// as "?"; the minor ones only where their marks stand far enough apart on
// the screen for their tags not to cover one another.
function labelledMarks(found, unit) {
  const open = found.filter((mark) => !mark.done && (mark.label || mark.major !== false));
  const angles = found.map((mark) => mark.angle).sort((a, b) => a - b);
  const gaps = angles.slice(1).map((angle, i) => angle - angles[i]).sort((a, b) => a - b);
  const gap = gaps.length ? gaps[gaps.length >> 1] : Infinity;
  const room = ((gap * Math.PI) / 180) * Math.max(...found.map((mark) => mark.outer), 0);
  return room >= 24 * unit ? open : open.filter((mark) => mark.major !== false);
}

// The found mark whose drawn label lies within 10 screen pixels of the
// background point (x, y), or null.
export function foundLabelAt(geometry, found, x, y, unit) {
  let best = null;
  let bestDistance = 10 * unit;
  for (const mark of labelledMarks(found, unit)) {
    const [lx, ly] = foundLabelPoint(geometry, mark, unit);
    const distance = Math.hypot(lx - x, ly - y);
    if (distance <= bestDistance) {
      best = mark;
      bestDistance = distance;
    }
  }
  return best;
}

function strokeLine(context, [x0, y0], [x1, y1]) {
  context.beginPath();
  context.moveTo(x0, y0);
  context.lineTo(x1, y1);
  context.stroke();
}

// The dial on a canvas. scene tells what to draw:
//   ticks(): [{angle, label, selected}] for the points (label null: none);
//   markers(): {found, activeFound, cursorAngle, pendingAngle};
//   needleAngle();
//   night(): whether the night images are drawn over the day images.
// The windows under the background, and the background with the ticks over
// it, change with the view and the points only, so each is kept in a layer
// of its own (redrawn after invalidate()); the elements are drawn at every
// render, those of negative layers between the two layers.
// cab, when given, holds the panel's face: backgroundNight, and the
// elements in drawing order (cab.js's drawingOrder), each
//   {kind: "background"}: where the background lies among them;
//   {kind: "needle", geometry, day, night, angle()}: day and night sprites
//     (day null: drawn as a line, which the cab does not show);
//   {kind: "digitalNumber", location, day, night, width, frame()}: frame()
//     gives {top, height} of the strip, or null for nothing;
//   {kind: "digitalGauge", location, radius, color, sector()}: sector()
//     gives {from, to} in degrees, or null for nothing;
//   {kind: "linearGauge", location, day, night, width, height, offset()}:
//     offset() gives where the texture's corner lies in the window, or null
//     for nothing.
// The background comes with its transparent colour taken out: the cab's
// windows, drawn as a checkerboard. Without cab the one needle is drawn
// with sprite.
export class DialView {
  constructor(canvas, geometry, { background, sprite, cab = null }, scene) {
    this.canvas = canvas;
    this.geometry = geometry;
    this.background = background;
    this.sprite = sprite;
    this.cab = cab;
    this.scene = scene;
    this.scale = 1;
    this.x = 0;
    this.y = 0;
    // The windows under the background, and the background with the ticks.
    this.underLayer = document.createElement("canvas");
    this.faceLayer = document.createElement("canvas");
    this.staticLayerValid = false;
    this.renderPending = false;
  }

  fit() {
    const width = this.canvas.clientWidth;
    const height = this.canvas.clientHeight;
    const [px, py] = this.geometry.needle.location;
    // A little larger than the needle, around its pivot.
    const half = Math.max(this.geometry.length, 20) * 1.3;
    this.scale = Math.min(width, height) / (2 * half);
    this.x = width / 2 - px * this.scale;
    this.y = height / 2 - py * this.scale;
    this.viewChanged();
  }

  // Zooms in (direction 1) or out (-1) about a canvas point, by default its
  // middle.
  zoom(direction, screenX = this.canvas.clientWidth / 2, screenY = this.canvas.clientHeight / 2) {
    const factor = direction > 0 ? ZOOM_STEP : 1 / ZOOM_STEP;
    const scale = Math.min(Math.max(this.scale * factor, 0.02), 64);
    this.x = screenX - ((screenX - this.x) * scale) / this.scale;
    this.y = screenY - ((screenY - this.y) * scale) / this.scale;
    this.scale = scale;
    this.viewChanged();
  }

  panBy(dx, dy) {
    this.x += dx;
    this.y += dy;
    this.viewChanged();
  }

  // The view, in the canvas's data attributes for tests to read.
  viewChanged() {
    this.canvas.dataset.viewScale = String(this.scale);
    this.canvas.dataset.viewX = String(this.x);
    this.canvas.dataset.viewY = String(this.y);
    this.invalidate();
  }

  // The background point under a pointer event.
  toBackground(event) {
    const rect = this.canvas.getBoundingClientRect();
    return [(event.clientX - rect.left - this.x) / this.scale, (event.clientY - rect.top - this.y) / this.scale];
  }

  // The points and the view: the static layer is drawn anew.
  invalidate() {
    this.staticLayerValid = false;
    this.scheduleRender();
  }

  scheduleRender() {
    if (this.renderPending) return;
    this.renderPending = true;
    requestAnimationFrame(() => {
      this.renderPending = false;
      this.render();
    });
  }

  resizeCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(this.canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(this.canvas.clientHeight * ratio));
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = this.underLayer.width = this.faceLayer.width = width;
      this.canvas.height = this.underLayer.height = this.faceLayer.height = height;
      this.staticLayerValid = false;
    }
    return ratio;
  }

  // Frames are measured in the browser's performance timeline, so that a
  // slow dial shows where the time goes: "dial first paint" from the page's
  // start, and "dial render" for the latest frame only (a long session
  // would otherwise pile up entries).
  render() {
    performance.mark("dial render start");
    const ratio = this.resizeCanvas();
    if (!this.staticLayerValid) {
      this.drawStaticLayers(ratio);
      this.staticLayerValid = true;
    }
    const context = this.canvas.getContext("2d");
    const view = [ratio * this.scale, 0, 0, ratio * this.scale, ratio * this.x, ratio * this.y];
    const elements = this.cab?.elements ?? [];
    const background = elements.findIndex((element) => element.kind === "background");
    context.setTransform(1, 0, 0, 1, 0, 0);
    if (background > 0) {
      context.drawImage(this.underLayer, 0, 0);
      context.setTransform(...view);
      this.drawElements(context, elements.slice(0, background));
      context.setTransform(1, 0, 0, 1, 0, 0);
    }
    context.drawImage(this.faceLayer, 0, 0);
    context.setTransform(...view);
    this.drawMarkers(context);
    if (this.cab) this.drawElements(context, elements.slice(background + 1));
    else this.drawNeedle(context, this.scene.needleAngle());
    if (performance.getEntriesByName("dial first paint").length === 0) performance.measure("dial first paint");
    performance.clearMeasures("dial render");
    performance.measure("dial render", "dial render start");
  }

  // Without elements behind the background the windows go into the face
  // layer, under the background, and a render draws one layer, not two.
  drawStaticLayers(ratio) {
    const behind = (this.cab?.elements.findIndex((element) => element.kind === "background") ?? 0) > 0;
    const under = behind ? this.underLayer.getContext("2d") : this.faceLayer.getContext("2d");
    under.setTransform(1, 0, 0, 1, 0, 0);
    under.fillStyle = "#202326";
    under.fillRect(0, 0, this.underLayer.width, this.underLayer.height);
    const context = this.faceLayer.getContext("2d");
    if (behind) {
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.clearRect(0, 0, this.faceLayer.width, this.faceLayer.height);
    }
    for (const layer of new Set([under, context])) {
      layer.setTransform(ratio * this.scale, 0, 0, ratio * this.scale, ratio * this.x, ratio * this.y);
      // Enlarged, the pixels stay sharp, so that a mark is clicked where it is.
      layer.imageSmoothingEnabled = this.scale < 3;
    }
    if (this.background) {
      if (this.cab) this.drawWindows(under);
      context.drawImage(this.background, 0, 0);
      if (this.cab?.backgroundNight && this.scene.night?.()) context.drawImage(this.cab.backgroundNight, 0, 0);
    }
    this.drawTicks(context);
  }

  // Where the background is transparent the cab shows the world outside:
  // a checkerboard shows where.
  drawWindows(context) {
    const cell = 16;
    const tile = document.createElement("canvas");
    tile.width = tile.height = 2 * cell;
    const tileContext = tile.getContext("2d");
    tileContext.fillStyle = "#8a8f96";
    tileContext.fillRect(0, 0, 2 * cell, 2 * cell);
    tileContext.fillStyle = "#c4c8cc";
    tileContext.fillRect(0, 0, cell, cell);
    tileContext.fillRect(cell, cell, cell, cell);
    context.fillStyle = context.createPattern(tile, "repeat");
    context.fillRect(0, 0, this.background.width, this.background.height);
  }

  // The elements given, in their order; the night images over the day
  // images in the dark.
  drawElements(context, elements) {
    const night = Boolean(this.scene.night?.());
    context.imageSmoothingEnabled = this.scale < 3;
    for (const element of elements) {
      const sprites = [element.day, night ? element.night : null].filter(Boolean);
      if (element.kind === "needle") {
        if (!element.day) this.drawNeedle(context, element.angle(), element.geometry, null);
        for (const sprite of sprites) this.drawNeedle(context, element.angle(), element.geometry, sprite);
      } else if (element.kind === "digitalNumber") {
        const frame = element.frame();
        if (!frame) continue;
        const [x, y] = element.location;
        for (const sprite of sprites) {
          context.drawImage(sprite, 0, frame.top, element.width, frame.height, x, y, element.width, frame.height);
        }
      } else if (element.kind === "digitalGauge") {
        drawSector(context, element);
      } else if (element.kind === "linearGauge") {
        const offset = element.offset();
        if (offset) for (const sprite of sprites) drawWindow(context, element, sprite, offset);
      }
    }
  }

  // Each point as a tick where the needle rests for its input.
  drawTicks(context) {
    const { geometry } = this;
    const unit = 1 / this.scale;
    const ticks = this.scene.ticks();
    // Dense ticks without their dark edge, which would merge into a band.
    const outlined = ticks.length <= 200;
    context.lineCap = "round";
    context.font = `${12 * unit}px system-ui, sans-serif`;
    context.textAlign = "center";
    context.textBaseline = "middle";
    for (const { angle, label, selected } of ticks) {
      const inner = geometry.pointOnDial(angle, geometry.length * 1.04);
      const outer = geometry.pointOnDial(angle, geometry.length * 1.04 + 16 * unit);
      if (outlined) {
        context.strokeStyle = "rgba(0, 0, 0, 0.75)";
        context.lineWidth = 5 * unit;
        strokeLine(context, inner, outer);
      }
      context.strokeStyle = selected ? "#ffd400" : "#00c8ff";
      context.lineWidth = 3 * unit;
      strokeLine(context, inner, outer);
      if (label !== null) {
        const [x, y] = geometry.pointOnDial(angle, geometry.length * 1.04 + 26 * unit);
        context.lineWidth = 3 * unit;
        context.strokeStyle = "rgba(0, 0, 0, 0.8)";
        context.strokeText(label, x, y);
        context.fillStyle = selected ? "#ffd400" : "#9be7ff";
        context.fillText(label, x, y);
      }
    }
  }

  // The clicked mark, the keyboard's cursor and the marks found.
  drawMarkers(context) {
    const { geometry } = this;
    const { found, activeFound, cursorAngle, pendingAngle } = this.scene.markers();
    const unit = 1 / this.scale;
    context.lineCap = "round";
    context.setLineDash([4 * unit, 3 * unit]);
    for (const mark of found) {
      if (mark.done) continue;
      context.strokeStyle = mark === activeFound ? "#ffd400" : "#ff40c0";
      context.lineWidth = 2 * unit;
      strokeLine(context, geometry.pointOnDial(mark.angle, mark.inner),
        geometry.pointOnDial(mark.angle, mark.outer + 10 * unit));
    }
    context.setLineDash([]);
    this.drawFoundLabels(context, found, activeFound);
    for (const [angle, color] of [[cursorAngle, "#ff40c0"], [pendingAngle, "#ffd400"]]) {
      if (angle == null) continue;
      context.strokeStyle = color;
      context.lineWidth = 2 * unit;
      strokeLine(context, geometry.pointOnDial(angle, geometry.length * 0.35),
        geometry.pointOnDial(angle, geometry.length * 1.04 + 16 * unit));
    }
  }

  // The labels of the marks found, each in a tag beside its mark: read
  // from the dial (yellow), divided between read ones (blue), or not read
  // ("?", magenta); the one being typed outlined, and the numeral it was
  // read from framed.
  drawFoundLabels(context, found, activeFound) {
    const unit = 1 / this.scale;
    context.font = `bold ${12 * unit}px system-ui, sans-serif`;
    context.textAlign = "center";
    context.textBaseline = "middle";
    for (const mark of labelledMarks(found, unit)) {
      const label = mark.label || "?";
      const [x, y] = foundLabelPoint(this.geometry, mark, unit);
      const width = context.measureText(label).width + 8 * unit;
      const height = 16 * unit;
      context.fillStyle = !mark.label ? "#ff40c0" : mark.how === "divided" ? "#9be7ff" : "#ffd400";
      context.strokeStyle = mark === activeFound ? "#ffffff" : "rgba(0, 0, 0, 0.8)";
      context.lineWidth = (mark === activeFound ? 2.5 : 1) * unit;
      context.beginPath();
      context.roundRect(x - width / 2, y - height / 2, width, height, 4 * unit);
      context.fill();
      context.stroke();
      context.fillStyle = mark.label ? "#111111" : "#ffffff";
      context.fillText(label, x, y + 0.5 * unit);
    }
    // The numeral the label being typed was read from, framed.
    const box = activeFound && !activeFound.done ? activeFound.box : null;
    if (box) {
      context.strokeStyle = "#ffd400";
      context.lineWidth = 2 * unit;
      context.strokeRect(box.left - 2 * unit, box.top - 2 * unit, box.right - box.left + 4 * unit,
        box.bottom - box.top + 4 * unit);
    }
  }

  drawNeedle(context, angle, geometry = this.geometry, sprite = this.sprite) {
    const { needle, origin, imageScale, length } = geometry;
    context.save();
    context.translate(needle.location[0], needle.location[1]);
    context.rotate((angle * Math.PI) / 180);
    if (sprite) {
      context.imageSmoothingEnabled = true;
      context.scale(imageScale, imageScale);
      context.drawImage(sprite, -origin[0], -origin[1]);
    } else {
      const unit = 1 / this.scale;
      context.lineCap = "round";
      context.strokeStyle = needle.color ?? "#ffffff";
      context.lineWidth = 3 * unit;
      strokeLine(context, [0, 0], [0, -length]);
      context.fillStyle = context.strokeStyle;
      context.beginPath();
      context.arc(0, 0, 5 * unit, 0, 2 * Math.PI);
      context.fill();
    }
    context.restore();
  }
}
