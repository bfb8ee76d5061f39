// The page `meterctl dial` writes: the panel's dial with its needle drawn as
// the simulator draws it, for an input the author sets, and the calibration
// table built by clicking the scale's marks. Every panel value comes from the
// plug-in's own C++ code, compiled to the WebAssembly module embedded below
// (#dial-core); this script only draws, asks and keeps the points.
"use strict";

(async function dialPage() {
  const data = JSON.parse(document.getElementById("dial-data").textContent);
  const needle = data.needle;
  const core = await loadCore(document.getElementById("dial-core").textContent);

  // ---------------------------------------------------------------------
  // The WebAssembly core: the plug-in's table, curve and panel value.

  async function loadCore(base64) {
    const binary = atob(base64.trim());
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    const { instance } = await WebAssembly.instantiate(bytes, {});
    const exports = instance.exports;
    exports._initialize();
    return {
      // Replaces the core's table with these [key, value] points.
      setPoints(points) {
        const address = exports.points_buffer(points.length);
        const buffer = new Float64Array(exports.memory.buffer, address, points.length * 2);
        points.forEach(([key, value], i) => {
          buffer[2 * i] = key;
          buffer[2 * i + 1] = value;
        });
        exports.set_points(points.length);
      },
      panelValue: (input) => exports.panel_value(input),
      curveValue: (input) => exports.curve_value(input),
      roundToFloat32: (input) => exports.round_to_float32(input),
    };
  }

  // ---------------------------------------------------------------------
  // Numbers as the table file has them: decimal, optional sign, '.',
  // exponent 'e' with optional sign. No hexadecimal, no Infinity or NaN.

  const TABLE_NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

  function parseTableNumber(text) {
    const trimmed = text.trim();
    if (!TABLE_NUMBER.test(trimmed)) return null;
    const value = Number(trimmed);
    return Number.isFinite(value) ? value : null;
  }

  // The shortest text that reads back as the same double by the table's
  // rules: Number#toString is shortest round-trip, and only -0 needs help.
  function formatTableNumber(value) {
    const text = Object.is(value, -0) ? "-0" : String(value);
    const back = parseTableNumber(text);
    if (back === null || !Object.is(back, value)) throw new Error(`${value} has no table text`);
    return text;
  }

  function formatShort(value, digits = 2) {
    if (!Number.isFinite(value)) return String(value);
    return Number(value.toFixed(digits)).toString();
  }

  // ---------------------------------------------------------------------
  // The needle's geometry, as the simulator computes it.

  const angleLow = Math.min(needle.initialAngle, needle.lastAngle);
  const angleHigh = Math.max(needle.initialAngle, needle.lastAngle);
  const angleSpan = needle.lastAngle - needle.initialAngle;
  const valueSpan = needle.maximum - needle.minimum;

  function angleForPanelValue(value) {
    const angle = needle.initialAngle + ((value - needle.minimum) * angleSpan) / valueSpan;
    return needle.backstop ? Math.min(Math.max(angle, angleLow), angleHigh) : angle;
  }

  // The panel value (not yet whole) that turns the needle to this angle.
  function panelValueForAngle(angle) {
    return needle.minimum + ((angle - needle.initialAngle) * valueSpan) / angleSpan;
  }

  // The needle's length in background pixels: the image's top edge lands at
  // the radius when one is given, else at origin.y. (A needle drawn as a
  // line may come without an origin.)
  const needleOrigin = needle.origin ?? [0, 0];
  const needleScale = needle.radius != null && needleOrigin[1] !== 0 ? needle.radius / needleOrigin[1] : 1;
  const needleLength = needle.radius ?? (needleOrigin[1] || 100);

  // Degrees clockwise from 12 o'clock of a background point seen from the
  // pivot, in the turn nearest the needle's range (a dial may start at -135
  // or at 225).
  function angleOfPoint(x, y) {
    const [px, py] = needle.location;
    const raw = (Math.atan2(x - px, py - y) * 180) / Math.PI;
    let best = raw;
    let bestDistance = Infinity;
    for (let turn = -3; turn <= 3; ++turn) {
      const candidate = raw + 360 * turn;
      const distance = candidate < angleLow ? angleLow - candidate : candidate > angleHigh ? candidate - angleHigh : 0;
      const nearerNeedle = Math.abs(candidate - state.angle) < Math.abs(best - state.angle);
      if (distance < bestDistance || (distance === 0 && nearerNeedle)) {
        best = candidate;
        bestDistance = distance;
      }
    }
    return best;
  }

  function pointOnDial(angle, radius) {
    const a = (angle * Math.PI) / 180;
    return [needle.location[0] + radius * Math.sin(a), needle.location[1] - radius * Math.cos(a)];
  }

  // ---------------------------------------------------------------------
  // The points: ascending keys, one point per key as the plug-in keeps them
  // (0 and -0 are one key). Every change goes through commit, for undo.

  const state = {
    points: readPoints(data.points),
    undo: [],
    redo: [],
    input: 0,
    angle: needle.initialAngle,
    selected: null,  // index into points
    pendingMark: null,  // {angle, value}: a clicked mark waiting for its label
    cursorAngle: null,  // the keyboard's mark cursor
    found: [],  // marks proposed by "find the marks": {angle, inner, outer, done}
    activeFound: null,  // the one whose label is being typed
  };

  function readPoints(points) {
    const sorted = points.map(([key, value]) => [Number(key), Number(value)]);
    sorted.sort((a, b) => a[0] - b[0]);
    return sorted;
  }

  function sameKey(a, b) {
    return !(a < b) && !(b < a);
  }

  // The points with (key, value) added, or replacing the point of that key.
  function withPoint(points, key, value) {
    const result = points.filter(([k]) => !sameKey(k, key));
    let at = result.findIndex(([k]) => k > key);
    if (at < 0) at = result.length;
    result.splice(at, 0, [key, value]);
    return result;
  }

  function commit(points, message) {
    state.undo.push(state.points);
    state.redo = [];
    setPoints(points);
    if (message) pointMessage(message);
  }

  function setPoints(points) {
    state.points = points;
    core.setPoints(points);
    if (state.selected !== null && state.selected >= points.length) state.selected = null;
    pointsChanged();
  }

  function undo() {
    if (state.undo.length === 0) return;
    state.redo.push(state.points);
    setPoints(state.undo.pop());
    pointMessage("Undone.");
  }

  function redo() {
    if (state.redo.length === 0) return;
    state.undo.push(state.points);
    setPoints(state.redo.pop());
    pointMessage("Redone.");
  }

  // The value a point at key needs so that the plug-in writes target there.
  // The plug-in reads the input at float32 precision, so at a key such as
  // 16.09344 the curve is evaluated a little beside the point and the
  // integer itself may write one less; then a value nearer the middle of the
  // integer's range is tried, and failing that one is searched for. Every
  // candidate is checked through the core. null when none writes target.
  // A lone point is the integer itself: the plug-in writes 0 until the
  // table has two points, so there is nothing to check it against.
  function valueWriting(key, target) {
    if (withPoint(state.points, key, target).length < 2) return target;
    const writes = (value) => {
      core.setPoints(withPoint(state.points, key, value));
      return core.panelValue(key) === target;
    };
    const curveAt = (value) => {
      core.setPoints(withPoint(state.points, key, value));
      return core.curveValue(key);
    };
    try {
      // Truncation toward zero: target is written for curve values from
      // target to target + 1 (below 0: target - 1 to target).
      const middle = target > 0 ? target + 0.5 : target < 0 ? target - 0.5 : 0;
      for (const value of [target, middle]) if (writes(value)) return value;
      // The curve at the key moves steadily with the point's value: find the
      // value that puts it on the middle, then its shortest text that works.
      let low = middle - 1;
      let high = middle + 1;
      const rising = curveAt(high) > curveAt(low);
      const bracketed = () => curveAt(rising ? low : high) <= middle && curveAt(rising ? high : low) >= middle;
      for (let i = 0; i < 60 && !bracketed(); ++i) {
        low -= (high - low);
        high += (high - low) / 2;
      }
      for (let i = 0; i < 200; ++i) {
        const mid = (low + high) / 2;
        if (mid === low || mid === high) break;
        if ((curveAt(mid) < middle) === rising) low = mid; else high = mid;
      }
      const found = (low + high) / 2;
      for (let digits = 1; digits <= 17; ++digits) {
        const short = Number(found.toPrecision(digits));
        if (writes(short)) return short;
      }
      return null;
    } finally {
      core.setPoints(state.points);
    }
  }

  // ---------------------------------------------------------------------
  // Page elements.

  const $ = (id) => document.getElementById(id);
  const canvas = $("dial");
  const inputNumber = $("input-number");
  const inputSlider = $("input-slider");

  const inputUnit = data.input.unit ?? "";
  const slotValid = Number.isInteger(data.outputPanel) && data.outputPanel >= 0 && data.outputPanel <= 255;

  function text(element, value) {
    element.textContent = value;
  }

  function element(tag, properties = {}, children = []) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(properties)) {
      if (name === "text") node.textContent = value;
      else if (name.startsWith("data-") || name.startsWith("aria-")) node.setAttribute(name, value);
      else node[name] = value;
    }
    node.append(...children);
    return node;
  }

  function pointMessage(message, kind = "") {
    const node = $("point-message");
    node.textContent = message;
    node.className = `message ${kind}`;
  }

  // ---------------------------------------------------------------------
  // The images: the background, and the needle with its colour multiplied
  // and its transparent colour taken out, once.

  function loadImage(source) {
    const image = new Image();
    image.src = source;
    return image.decode().then(() => image);
  }

  const background = data.background ? await loadImage(data.background.src) : null;
  const needleSprite = needle.image ? prepareNeedle(await loadImage(needle.image.src)) : null;

  function parseColor(text) {
    const match = /^#([0-9a-f]{6})$/i.exec(text ?? "");
    if (!match) return null;
    const number = parseInt(match[1], 16);
    return [(number >> 16) & 255, (number >> 8) & 255, number & 255];
  }

  function prepareNeedle(image) {
    const sprite = document.createElement("canvas");
    sprite.width = image.naturalWidth;
    sprite.height = image.naturalHeight;
    const context = sprite.getContext("2d", { willReadFrequently: true });
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, sprite.width, sprite.height);
    const bytes = pixels.data;
    const transparent = parseColor(needle.transparentColor);
    const color = parseColor(needle.color) ?? [255, 255, 255];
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

  // ---------------------------------------------------------------------
  // The view: background pixels to canvas pixels, screen = bg * scale + offset.

  const view = { scale: 1, x: 0, y: 0 };
  const ZOOM_STEP = 1.25;

  function fitView() {
    const width = canvas.clientWidth;
    const height = canvas.clientHeight;
    // A little larger than the needle, around its pivot.
    const half = Math.max(needleLength, 20) * 1.3;
    view.scale = Math.min(width, height) / (2 * half);
    view.x = width / 2 - needle.location[0] * view.scale;
    view.y = height / 2 - needle.location[1] * view.scale;
    viewChanged();
  }

  function zoomAt(factor, screenX, screenY) {
    const scale = Math.min(Math.max(view.scale * factor, 0.02), 64);
    view.x = screenX - ((screenX - view.x) * scale) / view.scale;
    view.y = screenY - ((screenY - view.y) * scale) / view.scale;
    view.scale = scale;
    viewChanged();
  }

  function panBy(dx, dy) {
    view.x += dx;
    view.y += dy;
    viewChanged();
  }

  function viewChanged() {
    canvas.dataset.viewScale = String(view.scale);
    canvas.dataset.viewX = String(view.x);
    canvas.dataset.viewY = String(view.y);
    staticLayerValid = false;
    scheduleRender();
  }

  function toBackground(event) {
    const rect = canvas.getBoundingClientRect();
    return [(event.clientX - rect.left - view.x) / view.scale, (event.clientY - rect.top - view.y) / view.scale];
  }

  function toScreen([x, y]) {
    return [x * view.scale + view.x, y * view.scale + view.y];
  }

  // ---------------------------------------------------------------------
  // Drawing. The background and the ticks change with the view and the
  // points only, so they are kept in a layer of their own; an input change
  // redraws the needle over it.

  const staticLayer = document.createElement("canvas");
  let staticLayerValid = false;
  let renderPending = false;

  function scheduleRender() {
    if (renderPending) return;
    renderPending = true;
    requestAnimationFrame(() => {
      renderPending = false;
      render();
    });
  }

  function resizeCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = staticLayer.width = width;
      canvas.height = staticLayer.height = height;
      staticLayerValid = false;
    }
    return ratio;
  }

  // Frames are measured in the browser's performance timeline, so that a
  // slow dial shows where the time goes: "dial first paint" from the page's
  // start, and "dial render" for the latest frame only (a long session
  // would otherwise pile up entries).
  function render() {
    performance.mark("dial render start");
    const ratio = resizeCanvas();
    if (!staticLayerValid) {
      drawStaticLayer(ratio);
      staticLayerValid = true;
    }
    const context = canvas.getContext("2d");
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.drawImage(staticLayer, 0, 0);
    context.setTransform(ratio * view.scale, 0, 0, ratio * view.scale, ratio * view.x, ratio * view.y);
    drawMarkers(context);
    drawNeedle(context, state.angle);
    if (performance.getEntriesByName("dial first paint").length === 0) performance.measure("dial first paint");
    performance.clearMeasures("dial render");
    performance.measure("dial render", "dial render start");
  }

  function drawStaticLayer(ratio) {
    const context = staticLayer.getContext("2d");
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.fillStyle = "#202326";
    context.fillRect(0, 0, staticLayer.width, staticLayer.height);
    context.setTransform(ratio * view.scale, 0, 0, ratio * view.scale, ratio * view.x, ratio * view.y);
    // Enlarged, the pixels stay sharp, so that a mark is clicked where it is.
    context.imageSmoothingEnabled = view.scale < 3;
    if (background) context.drawImage(background, 0, 0);
    drawTicks(context);
  }

  // Each point as a tick where the needle rests for its input.
  function drawTicks(context) {
    const unit = 1 / view.scale;
    const labelled = state.points.length <= 60;
    // Dense ticks without their dark edge, which would merge into a band.
    const outlined = state.points.length <= 200;
    context.lineCap = "round";
    context.font = `${12 * unit}px system-ui, sans-serif`;
    context.textAlign = "center";
    context.textBaseline = "middle";
    state.points.forEach(([key], index) => {
      const angle = angleForPanelValue(core.panelValue(key));
      const inner = pointOnDial(angle, needleLength * 1.04);
      const outer = pointOnDial(angle, needleLength * 1.04 + 16 * unit);
      const selected = index === state.selected;
      if (outlined) {
        context.strokeStyle = "rgba(0, 0, 0, 0.75)";
        context.lineWidth = 5 * unit;
        strokeLine(context, inner, outer);
      }
      context.strokeStyle = selected ? "#ffd400" : "#00c8ff";
      context.lineWidth = 3 * unit;
      strokeLine(context, inner, outer);
      if (labelled) {
        const [x, y] = pointOnDial(angle, needleLength * 1.04 + 26 * unit);
        context.lineWidth = 3 * unit;
        context.strokeStyle = "rgba(0, 0, 0, 0.8)";
        context.strokeText(formatTableNumber(key), x, y);
        context.fillStyle = selected ? "#ffd400" : "#9be7ff";
        context.fillText(formatTableNumber(key), x, y);
      }
    });
  }

  // The clicked mark, the keyboard's cursor and the marks found.
  function drawMarkers(context) {
    const unit = 1 / view.scale;
    context.lineCap = "round";
    context.setLineDash([4 * unit, 3 * unit]);
    for (const mark of state.found) {
      if (mark.done) continue;
      context.strokeStyle = mark === state.activeFound ? "#ffd400" : "#ff40c0";
      context.lineWidth = 2 * unit;
      strokeLine(context, pointOnDial(mark.angle, mark.inner), pointOnDial(mark.angle, mark.outer + 10 * unit));
    }
    context.setLineDash([]);
    for (const [angle, color] of [[state.cursorAngle, "#ff40c0"], [state.pendingMark?.angle, "#ffd400"]]) {
      if (angle == null) continue;
      context.strokeStyle = color;
      context.lineWidth = 2 * unit;
      strokeLine(context, pointOnDial(angle, needleLength * 0.35), pointOnDial(angle, needleLength * 1.04 + 16 * unit));
    }
  }

  function drawNeedle(context, angle) {
    context.save();
    context.translate(needle.location[0], needle.location[1]);
    context.rotate((angle * Math.PI) / 180);
    if (needleSprite) {
      context.imageSmoothingEnabled = true;
      context.scale(needleScale, needleScale);
      context.drawImage(needleSprite, -needleOrigin[0], -needleOrigin[1]);
    } else {
      const unit = 1 / view.scale;
      context.lineCap = "round";
      context.strokeStyle = needle.color ?? "#ffffff";
      context.lineWidth = 3 * unit;
      strokeLine(context, [0, 0], [0, -needleLength]);
      context.fillStyle = context.strokeStyle;
      context.beginPath();
      context.arc(0, 0, 5 * unit, 0, 2 * Math.PI);
      context.fill();
    }
    context.restore();
  }

  function strokeLine(context, [x0, y0], [x1, y1]) {
    context.beginPath();
    context.moveTo(x0, y0);
    context.lineTo(x1, y1);
    context.stroke();
  }

  // ---------------------------------------------------------------------
  // The input and what the plug-in makes of it.

  function inputStep() {
    if (data.input.entry != null) return 1;
    const keys = state.points.map(([key]) => key);
    const range = keys.length >= 2 ? keys[keys.length - 1] - keys[0] : 100;
    return range > 0 ? 10 ** Math.floor(Math.log10(range / 200)) : 1;
  }

  function updateInputRange() {
    const keys = state.points.map(([key]) => key);
    const low = keys.length >= 2 ? keys[0] : 0;
    const high = keys.length >= 2 ? keys[keys.length - 1] : 100;
    const step = inputStep();
    inputSlider.min = String(low);
    inputSlider.max = String(high > low ? high : low + 1);
    inputSlider.step = String(step);
    inputNumber.step = String(step);
  }

  function setInput(value, from = null) {
    state.input = value;
    if (from !== inputNumber) inputNumber.value = formatTableNumber(value);
    if (from !== inputSlider) inputSlider.value = String(value);
    showInput();
  }

  function showInput() {
    const input = state.input;
    const written = core.panelValue(input);
    state.angle = angleForPanelValue(written);
    text($("panel-value"), String(written));
    const angleOutput = $("needle-angle");
    angleOutput.dataset.angle = String(state.angle);
    text(angleOutput, `${formatShort(state.angle)}°`);
    const readAs = core.roundToFloat32(input);
    const curve = core.curveValue(input);
    const notes = [];
    if (!Object.is(readAs, input)) notes.push(`the plug-in reads ${formatTableNumber(input)} as ${readAs} (float32)`);
    if (Number.isFinite(curve) && curve !== written) notes.push(`curve ${formatShort(curve, 4)}, truncated`);
    if (state.points.length < 2) notes.push("fewer than two points: the plug-in writes 0");
    text($("input-read-as"), notes.join("; "));
    scheduleRender();
  }

  // ---------------------------------------------------------------------
  // The points list, the table's text and the warnings that follow them.

  function pointsChanged() {
    updateInputRange();
    staticLayerValid = false;
    showPoints();
    showInput();
    showWarnings();
    text($("csv-text"), tableText());
    $("undo").disabled = state.undo.length === 0;
    $("redo").disabled = state.redo.length === 0;
  }

  // The list holds the rows in view only (and a few around them), between
  // two spacer rows of the height of the rest: a table of 10,000 points
  // would otherwise cost seconds of layout at every change.
  const ROW_MARGIN = 20;
  let rowHeight = 0;

  function showPoints() {
    text($("point-count"), `(${state.points.length})`);
    const scroller = $("points-scroll");
    const count = state.points.length;
    const height = rowHeight || 23;
    const first = Math.max(0, Math.floor(scroller.scrollTop / height) - ROW_MARGIN);
    const last = Math.min(count, first + Math.ceil(scroller.clientHeight / height) + 2 * ROW_MARGIN);
    const rows = [spacerRow(first * height)];
    for (let index = first; index < last; ++index) rows.push(pointRow(index));
    rows.push(spacerRow((count - last) * height));
    $("point-rows").replaceChildren(...rows);
    if (!rowHeight && last > first) {
      rowHeight = rows[1].getBoundingClientRect().height || 23;
      if (rowHeight !== height) showPoints();
    }
  }

  function spacerRow(height) {
    const row = element("tr", { className: "spacer", "aria-hidden": "true" }, [element("td", { colSpan: 4 })]);
    row.style.height = `${height}px`;
    return row;
  }

  function pointRow(index) {
    const [key, value] = state.points[index];
    const written = core.panelValue(key);
    const angle = angleForPanelValue(written);
    const selected = index === state.selected;
    const row = element("tr", {
      "data-index": String(index),
      "data-key": formatTableNumber(key),
      "data-value": formatTableNumber(value),
      "data-angle": String(angle),
      tabIndex: index === (state.selected ?? 0) ? 0 : -1,
      "aria-selected": String(selected),
    });
    row.append(
      element("td", { text: formatTableNumber(key) }),
      element("td", { text: formatTableNumber(value) }),
      element("td", { text: String(written), className: written === Math.trunc(value) ? "" : "differs" }),
      element("td", { text: `${formatShort(angle)}°` }),
    );
    return row;
  }

  let listScrollPending = false;
  $("points-scroll").addEventListener("scroll", () => {
    if (listScrollPending) return;
    listScrollPending = true;
    requestAnimationFrame(() => {
      listScrollPending = false;
      const focused = document.activeElement?.closest?.("#point-rows tr");
      showPoints();
      if (focused) rowOf(Number(focused.dataset.index))?.focus({ preventScroll: true });
    });
  });

  function rowOf(index) {
    return $("point-rows").querySelector(`tr[data-index="${index}"]`);
  }

  function selectPoint(index, focus = false) {
    state.selected = index;
    if (index !== null && state.points[index]) {
      const [key, value] = state.points[index];
      $("point-key").value = formatTableNumber(key);
      $("point-value").value = formatTableNumber(value);
      // Bring the row into view, then draw the rows there.
      const scroller = $("points-scroll");
      const height = rowHeight || 23;
      const header = scroller.querySelector("thead").getBoundingClientRect().height;
      const top = index * height;
      if (top < scroller.scrollTop) scroller.scrollTop = top;
      else if (top + height > scroller.scrollTop + scroller.clientHeight - header) {
        scroller.scrollTop = top + height - scroller.clientHeight + header;
      }
    }
    showPoints();
    if (focus && index !== null) rowOf(index)?.focus({ preventScroll: true });
    staticLayerValid = false;
    scheduleRender();
  }

  function tableText() {
    const unit = inputUnit || data.input.text || "input";
    const lines = [`# input (${unit}), panel value; written by ${data.tool} dial from ${data.panelFile}`];
    for (const [key, value] of state.points) lines.push(`${formatTableNumber(key)},${formatTableNumber(value)}`);
    return lines.map((line) => `${line}\r\n`).join("");
  }

  function showWarnings() {
    const list = [];
    const perUnit = Math.abs(angleSpan / valueSpan);
    if (!Number.isFinite(perUnit)) {
      list.push(`The needle's Minimum and Maximum are both ${needle.minimum}: the simulator cannot place it.`);
    } else if (perUnit > 0.5) {
      const wider = Math.ceil(Math.abs(angleSpan) / 0.5 / 100) * 100;
      list.push(`One panel unit turns the needle ${formatShort(perUnit)}°, so it moves in visible steps. ` +
        `A wider Minimum..Maximum in the panel file (say ${needle.minimum}..${needle.minimum + wider}, ` +
        `with the table's values scaled to match) gives steps of 0.5° or less.`);
    }
    let direction = 0;
    for (let i = 1; i < state.points.length; ++i) {
      const [previousKey, previousValue] = state.points[i - 1];
      const [key, value] = state.points[i];
      const step = Math.sign(value - previousValue);
      if (step === 0) continue;
      if (direction !== 0 && step !== direction) {
        const turn = (sign) => (sign > 0 ? "rises" : "falls");
        list.push(`The panel value ${turn(direction)} to ${formatTableNumber(previousValue)} at input ` +
          `${formatTableNumber(previousKey)} and ${turn(step)} to ${formatTableNumber(value)} at ` +
          `${formatTableNumber(key)}: the needle turns back there.`);
      }
      direction = step;
    }
    // The needle's own angle for each point's value: one outside the two
    // angles is where the scale has no mark (with Backstop, the needle stops
    // at the end instead).
    const outside = state.points.filter(([, value]) => {
      const angle = needle.initialAngle + ((value - needle.minimum) * angleSpan) / valueSpan;
      return angle < angleLow - 1e-9 || angle > angleHigh + 1e-9;
    });
    if (outside.length > 0) {
      const named = outside.slice(0, 3).map(([key, value]) =>
        `(${formatTableNumber(key)}, ${formatTableNumber(value)})`).join(", ");
      list.push(`${outside.length === 1 ? "Point" : `${outside.length} points`} ${named}` +
        `${outside.length > 3 ? " and more" : ""} turn the needle outside its angles (${needle.initialAngle}° to ` +
        `${needle.lastAngle}°)${needle.backstop ? ": the Backstop holds it at the end" : ""}.`);
    }
    const slotSubject = `ats${data.outputPanel}`;
    if (!slotValid) {
      list.push(`The settings give OutputPanel = ${data.outputPanel}: the plug-in writes no slot, and this needle ` +
        `never moves. Shown as if it wrote to the needle's slot.`);
    } else if ((needle.subject ?? "").toLowerCase() !== slotSubject) {
      list.push(`This needle's subject is ${needle.subject || "not given"}, but the plug-in writes ${slotSubject}: ` +
        `in the cab it does not follow the plug-in.`);
    }
    if (!needle.image) {
      list.push("The needle is drawn as a plain line: the panel file gives no image that could be read.");
    }
    for (const warning of data.warnings ?? []) list.push(warning);
    $("warnings").replaceChildren(...list.map((warning) => element("li", { text: warning })));
    text($("warning-count"), `(${list.length})`);
    const gauges = data.notPreviewed ?? [];
    $("not-previewed").hidden = gauges.length === 0;
    $("not-previewed-list").replaceChildren(...gauges.map((gauge) => element("li", {
      text: `[${gauge.section}] at line ${gauge.line}, subject ${gauge.subject}`,
    })));
  }

  function showSource() {
    const rows = [
      ["Panel file", `${data.panelFile}, [Needle] at line ${needle.line}, subject ${needle.subject}`],
      ["Table", data.tablePath ?? "none: the page started with no points"],
      ["Settings", data.settingsPath ?? "none: the plug-in's defaults and ATS.INI"],
      ["Output", slotValid ? `slot ${data.outputPanel} (ats${data.outputPanel})` :
        `no slot (OutputPanel = ${data.outputPanel})`],
      ["Angles", `${needle.initialAngle}° at ${needle.minimum} to ${needle.lastAngle}° at ${needle.maximum}` +
        (needle.backstop ? ", held between them (backstop)" : "")],
      ["Tool", data.tool],
    ];
    $("source").replaceChildren(...rows.flatMap(([term, value]) => [
      element("dt", { text: term }), element("dd", { text: value }),
    ]));
    $("needles").replaceChildren(...(data.needles ?? []).map((entry) => element("li", {
      text: `[Needle] line ${entry.line}, ${entry.subject || "no subject"}` +
        (entry.chosen ? " (shown)" : "") + (entry.previewable ? "" : " (cannot be shown)"),
    })));
  }

  // ---------------------------------------------------------------------
  // Making points: a clicked mark, a dragged tick, the point form.

  function offerMark(angle) {
    const value = panelValueForAngle(angle);
    state.pendingMark = { angle, value };
    $("mark-card").hidden = false;
    const outside = angle < angleLow - 1e-9 || angle > angleHigh + 1e-9;
    text($("mark-where"), `Mark at ${formatShort(angle)}°: panel value ${Math.round(value)}` +
      (Number.isFinite(value) ? ` (${formatShort(value)} exactly).` : "."));
    if (outside) {
      const reach = needle.backstop ? "the backstop holds the needle short of it." :
        "the needle can reach it only beyond Minimum..Maximum.";
      markMessage(`This mark lies outside the needle's angles (${needle.initialAngle}° to ${needle.lastAngle}°): ` +
        reach, "warn");
    } else {
      markMessage("");
    }
    text($("mark-unit"), inputUnit);
    const label = $("mark-label");
    label.value = "";
    label.focus();
    scheduleRender();
  }

  function markMessage(message, kind = "") {
    const node = $("mark-message");
    node.textContent = message;
    node.className = `message ${kind}`;
  }

  function closeMark() {
    state.pendingMark = null;
    $("mark-card").hidden = true;
    scheduleRender();
  }

  // Adds or replaces the point whose panel value puts the needle on the
  // mark at angle for the input key. Returns a message, or null on failure.
  function pointForMark(key, angle) {
    const target = Math.round(panelValueForAngle(angle)) + 0;  // + 0: never -0
    if (!Number.isFinite(target)) return { error: "The needle's angles give this mark no panel value." };
    const value = valueWriting(key, target);
    if (value === null) {
      return { error: `No panel value makes the plug-in write ${target} at ${formatTableNumber(key)}: ` +
        "the neighbouring points are too close for float32 inputs." };
    }
    let message = `Point ${formatTableNumber(key)} → ${formatTableNumber(value)}: the plug-in writes ${target}.`;
    if (value !== target) {
      core.setPoints(withPoint(state.points, key, target));
      message += ` (${target} itself would write ${core.panelValue(key)}: the plug-in reads ` +
        `${formatTableNumber(key)} as ${core.roundToFloat32(key)}.)`;
    }
    commit(withPoint(state.points, key, value));
    return { message };
  }

  $("mark-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const key = parseTableNumber($("mark-label").value);
    if (key === null) {
      markMessage("Type the mark's label as a decimal number, such as 40 or 16.09344.", "warn");
      return;
    }
    const result = pointForMark(key, state.pendingMark.angle);
    if (result.error) {
      markMessage(result.error, "warn");
      return;
    }
    pointMessage(result.message);
    selectPoint(state.points.findIndex(([k]) => sameKey(k, key)));
    setInput(key);
    closeMark();
    canvas.focus();
  });
  $("mark-cancel").addEventListener("click", () => {
    closeMark();
    canvas.focus();
  });
  $("mark-label").addEventListener("keydown", (event) => {
    if (event.key === "Escape") {
      closeMark();
      canvas.focus();
    }
  });

  $("point-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const key = parseTableNumber($("point-key").value);
    const value = parseTableNumber($("point-value").value);
    if (key === null || value === null) {
      pointMessage("Input and panel value are decimal numbers, such as 40 and 92.5.", "warn");
      return;
    }
    commit(withPoint(state.points, key, value), `Point ${formatTableNumber(key)} → ${formatTableNumber(value)}.`);
    selectPoint(state.points.findIndex(([k]) => sameKey(k, key)));
  });
  $("point-remove").addEventListener("click", () => removePoint(state.selected));

  function removePoint(index) {
    if (index === null || index === undefined || !state.points[index]) {
      pointMessage("Select a point in the list first.", "warn");
      return;
    }
    const [key] = state.points[index];
    commit(state.points.filter((_, i) => i !== index), `Removed the point at ${formatTableNumber(key)}.`);
    selectPoint(state.points.length ? Math.min(index, state.points.length - 1) : null, true);
  }

  const rowsBody = $("point-rows");
  rowsBody.addEventListener("click", (event) => {
    const row = event.target.closest("tr[data-index]");
    if (row) selectPoint(Number(row.dataset.index), true);
  });
  rowsBody.addEventListener("keydown", (event) => {
    const row = event.target.closest("tr[data-index]");
    if (!row) return;
    const index = Number(row.dataset.index);
    const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: 10, PageUp: -10 };
    if (event.key in moves) {
      selectPoint(Math.min(Math.max(index + moves[event.key], 0), state.points.length - 1), true);
    } else if (event.key === "Home" || event.key === "End") {
      selectPoint(event.key === "Home" ? 0 : state.points.length - 1, true);
    } else if (event.key === "Delete" || event.key === "Backspace") {
      removePoint(index);
    } else if (event.key === "Enter") {
      selectPoint(index);
      $("point-value").focus();
      $("point-value").select();
    } else {
      return;
    }
    event.preventDefault();
  });

  // ---------------------------------------------------------------------
  // The pointer on the dial: a click marks, a drag on a tick moves that
  // point, any other drag pans, the wheel zooms.

  let drag = null;

  function tickAt(event) {
    const [x, y] = toBackground(event);
    const [px, py] = needle.location;
    const radius = Math.hypot(x - px, y - py);
    const unit = 1 / view.scale;
    if (radius < needleLength * 1.04 - 6 * unit || radius > needleLength * 1.04 + 22 * unit) return null;
    const angle = angleOfPoint(x, y);
    let best = null;
    let bestDistance = 8 * unit;  // within 8 screen pixels along the arc
    state.points.forEach(([key], index) => {
      const tickAngle = angleForPanelValue(core.panelValue(key));
      const distance = (Math.abs(tickAngle - angle) * Math.PI * radius) / 180;
      if (distance < bestDistance) {
        best = index;
        bestDistance = distance;
      }
    });
    return best;
  }

  canvas.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    canvas.setPointerCapture(event.pointerId);
    const tick = tickAt(event);
    drag = { x: event.clientX, y: event.clientY, moved: false, tick, before: state.points };
    if (tick !== null) selectPoint(tick);
  });

  canvas.addEventListener("pointermove", (event) => {
    if (!drag) return;
    const dx = event.clientX - drag.x;
    const dy = event.clientY - drag.y;
    if (!drag.moved && Math.hypot(dx, dy) < 4) return;
    drag.moved = true;
    if (drag.tick === null) {
      panBy(dx, dy);
      drag.x = event.clientX;
      drag.y = event.clientY;
      return;
    }
    // The dragged point keeps its input; its value follows the pointer.
    const [x, y] = toBackground(event);
    const [key] = drag.before[drag.tick];
    const target = Math.round(panelValueForAngle(angleOfPoint(x, y))) + 0;
    if (core.panelValue(key) === target) return;
    state.points = drag.before;
    const value = valueWriting(key, target);
    if (value === null) return;
    state.points = withPoint(drag.before, key, value);
    core.setPoints(state.points);
    pointsChanged();
  });

  canvas.addEventListener("pointerup", (event) => {
    if (!drag) return;
    const finished = drag;
    drag = null;
    if (finished.tick !== null && finished.moved) {
      // One undo step for the whole drag.
      const moved = state.points;
      state.points = finished.before;
      if (moved !== finished.before) {
        const [key, value] = moved.find(([k]) => sameKey(k, finished.before[finished.tick][0]));
        commit(moved, `Point ${formatTableNumber(key)} → ${formatTableNumber(value)}.`);
      } else {
        setPoints(finished.before);
      }
      return;
    }
    if (!finished.moved && finished.tick === null) {
      // A mark lies on the scale, around the needle's tip: a click at the
      // pivot has no angle, one far beyond the needle marks nothing.
      const [x, y] = toBackground(event);
      const distance = Math.hypot(x - needle.location[0], y - needle.location[1]);
      if (distance >= needleLength * 0.25 && distance <= needleLength * 1.6) offerMark(angleOfPoint(x, y));
    }
  });
  canvas.addEventListener("pointercancel", () => {
    if (drag?.tick !== null && drag) setPoints(drag.before);
    drag = null;
  });

  canvas.addEventListener("wheel", (event) => {
    event.preventDefault();
    const rect = canvas.getBoundingClientRect();
    zoomAt(event.deltaY < 0 ? ZOOM_STEP : 1 / ZOOM_STEP, event.clientX - rect.left, event.clientY - rect.top);
  }, { passive: false });

  canvas.addEventListener("keydown", (event) => {
    const width = canvas.clientWidth;
    const height = canvas.clientHeight;
    const pans = { ArrowLeft: [40, 0], ArrowRight: [-40, 0], ArrowUp: [0, 40], ArrowDown: [0, -40] };
    if (event.ctrlKey && event.key in pans) {
      panBy(...pans[event.key]);
    } else if (["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"].includes(event.key)) {
      const step = (event.shiftKey ? 0.05 : 0.5) * (event.key === "ArrowLeft" || event.key === "ArrowDown" ? -1 : 1);
      state.cursorAngle = (state.cursorAngle ?? state.angle) + step;
      text($("view-hint"), `Mark cursor at ${formatShort(state.cursorAngle)}° (panel value ` +
        `${formatShort(panelValueForAngle(state.cursorAngle))}): Enter to label it.`);
      scheduleRender();
    } else if (event.key === "Enter" && state.cursorAngle !== null) {
      offerMark(state.cursorAngle);
    } else if (event.key === "+" || event.key === "=") {
      zoomAt(ZOOM_STEP, width / 2, height / 2);
    } else if (event.key === "-") {
      zoomAt(1 / ZOOM_STEP, width / 2, height / 2);
    } else if (event.key === "0") {
      fitView();
    } else if (event.key === "Escape") {
      state.cursorAngle = null;
      scheduleRender();
    } else {
      return;
    }
    event.preventDefault();
  });

  $("zoom-in").addEventListener("click", () => zoomAt(ZOOM_STEP, canvas.clientWidth / 2, canvas.clientHeight / 2));
  $("zoom-out").addEventListener("click", () => zoomAt(1 / ZOOM_STEP, canvas.clientWidth / 2, canvas.clientHeight / 2));
  $("zoom-fit").addEventListener("click", fitView);

  // ---------------------------------------------------------------------
  // The input controls.

  inputNumber.addEventListener("input", () => {
    const value = parseTableNumber(inputNumber.value);
    if (value !== null) setInput(value, inputNumber);
  });
  inputNumber.addEventListener("keydown", (event) => {
    // Shift with an arrow steps ten times as far.
    if (!event.shiftKey || (event.key !== "ArrowUp" && event.key !== "ArrowDown")) return;
    event.preventDefault();
    const step = inputStep() * 10 * (event.key === "ArrowUp" ? 1 : -1);
    setInput(Number((state.input + step).toPrecision(12)));
  });
  inputSlider.addEventListener("input", () => setInput(Number(inputSlider.value), inputSlider));

  // ---------------------------------------------------------------------
  // Finding the marks: short radial strokes, darker (or lighter) than the
  // dial face, on a ring around the pivot. The background is resampled in
  // polar form, one row per pixel of radius; a mark is then a short run of
  // contrasting pixels along a row's column, a few columns wide, and the
  // marks of one scale share an end (the outer one as a rule).

  function findMarks() {
    if (!background) return [];
    const [px, py] = needle.location;
    const rMin = Math.max(4, needleLength * 0.3);
    const rMax = needleLength * 1.4;
    // The face's pixels around the pivot, as luminance.
    const left = Math.max(0, Math.floor(px - rMax));
    const top = Math.max(0, Math.floor(py - rMax));
    const right = Math.min(background.naturalWidth, Math.ceil(px + rMax + 1));
    const bottom = Math.min(background.naturalHeight, Math.ceil(py + rMax + 1));
    if (right - left < 2 || bottom - top < 2) return [];
    const width = right - left;
    const height = bottom - top;
    const scratch = document.createElement("canvas");
    scratch.width = width;
    scratch.height = height;
    const scratchContext = scratch.getContext("2d", { willReadFrequently: true });
    scratchContext.drawImage(background, left, top, width, height, 0, 0, width, height);
    const rgba = scratchContext.getImageData(0, 0, width, height).data;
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

  function showFound() {
    const list = $("found-list");
    list.replaceChildren(...state.found.map((mark, index) => {
      const label = element("input", {
        type: "text", inputMode: "decimal", "aria-label": `Label of the mark at ${formatShort(mark.angle)}°`,
      });
      label.value = mark.label ?? "";
      const item = element("li", { "data-angle": String(mark.angle), className: mark.done ? "done" : "" }, [
        `${formatShort(mark.angle)}° (panel value ${Math.round(panelValueForAngle(mark.angle))})`, label,
      ]);
      label.disabled = mark.done;
      label.addEventListener("focus", () => {
        state.activeFound = mark;
        scheduleRender();
      });
      label.addEventListener("keydown", (event) => {
        if (event.key !== "Enter") return;
        event.preventDefault();
        if (label.value.trim() !== "") {
          const key = parseTableNumber(label.value);
          if (key === null) {
            pointMessage("Type the mark's label as a decimal number, such as 40 or 16.09344.", "warn");
            return;
          }
          const result = pointForMark(key, mark.angle);
          if (result.error) {
            pointMessage(result.error, "warn");
            return;
          }
          pointMessage(result.message);
          setInput(key);
        }
        mark.done = true;
        item.className = "done";
        label.disabled = true;
        const next = state.found.findIndex((other, i) => i > index && !other.done);
        if (next >= 0) list.children[next].querySelector("input").focus();
        else canvas.focus();
        scheduleRender();
      });
      return item;
    }));
  }

  $("find-marks").addEventListener("click", () => {
    // A mark a point already puts the needle on is shown with that point's
    // input and counts as done.
    const pointAngles = state.points.map(([key]) => [key, angleForPanelValue(core.panelValue(key))]);
    state.found = findMarks().map((mark) => {
      const known = pointAngles.find(([, angle]) => Math.abs(angle - mark.angle) <= 0.5);
      return { ...mark, done: known !== undefined, label: known ? formatTableNumber(known[0]) : "" };
    });
    $("found-card").hidden = false;
    const open = state.found.filter((mark) => !mark.done).length;
    text($("found-heading"), open === state.found.length ? `Marks found (${open})`
      : `Marks found (${state.found.length}, ${open} without a point)`);
    showFound();
    scheduleRender();
    const first = [...$("found-list").querySelectorAll("input")].find((input) => !input.disabled);
    if (first) first.focus();
  });
  $("found-close").addEventListener("click", () => {
    state.found = [];
    $("found-card").hidden = true;
    scheduleRender();
    canvas.focus();
  });

  // ---------------------------------------------------------------------
  // Saving: a download, and the clipboard.

  $("save").addEventListener("click", () => {
    const link = element("a", {
      href: URL.createObjectURL(new Blob([tableText()], { type: "text/csv" })),
      download: (data.tablePath ?? "meter.csv").split(/[\\/]/).pop() || "meter.csv",
    });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    pointMessage(`Saved ${link.download}: ${state.points.length} point(s).`);
  });

  $("copy").addEventListener("click", async () => {
    const csv = tableText();
    try {
      await navigator.clipboard.writeText(csv);
      pointMessage("Copied the table to the clipboard.");
      return;
    } catch {
      // Pages opened from file:// may be refused the clipboard API.
    }
    // The older copy command hands the text over exactly, CR LF included
    // (a text field would turn the line ends into LF).
    const putText = (event) => {
      event.clipboardData.setData("text/plain", csv);
      event.preventDefault();
    };
    document.addEventListener("copy", putText);
    const copied = document.execCommand("copy");
    document.removeEventListener("copy", putText);
    if (copied) {
      pointMessage("Copied the table to the clipboard.");
      return;
    }
    const fallback = $("copy-fallback");
    fallback.value = csv;
    fallback.hidden = false;
    fallback.focus();
    fallback.select();
    pointMessage("The browser refused the clipboard: the text is selected below, press Ctrl+C.", "warn");
  });
  $("copy-fallback").addEventListener("blur", () => { $("copy-fallback").hidden = true; });

  $("undo").addEventListener("click", undo);
  $("redo").addEventListener("click", redo);
  document.addEventListener("keydown", (event) => {
    const target = event.target;
    if (target instanceof HTMLInputElement && target.type === "text") return;  // the field's own undo
    if (!(event.ctrlKey || event.metaKey)) return;
    const key = event.key.toLowerCase();
    if (key === "z" && !event.shiftKey) undo();
    else if (key === "y" || (key === "z" && event.shiftKey)) redo();
    else if (key === "s") $("save").click();
    else return;
    event.preventDefault();
  });

  // ---------------------------------------------------------------------
  // Start.

  const inputName = data.input.keyword == null ? `${data.input.text || "no input"}` : data.input.text;
  text($("title"), `meterctl dial: ${data.panelFile}, needle ${needle.subject} (line ${needle.line})`);
  document.title = `${data.panelFile}: ${needle.subject} - meterctl dial`;
  text($("input-name"), inputName);
  text($("input-meaning"), data.input.keyword == null ?
    "(the settings name no input: the plug-in keeps its last value)" :
    `(${data.input.meaning})`);
  text($("input-unit"), inputUnit);
  text($("panel-slot"), slotValid ? ` to slot ${data.outputPanel}` : " (no slot)");
  showSource();
  core.setPoints(state.points);
  pointsChanged();
  setInput(state.points.length ? state.points[0][0] : 0);
  new ResizeObserver(() => {
    staticLayerValid = false;
    scheduleRender();
  }).observe(canvas);
  fitView();
  document.body.dataset.ready = "true";
})().catch((error) => {
  document.body.dataset.ready = "failed";
  const message = document.createElement("p");
  message.className = "fatal";
  message.textContent = `The page could not start: ${error.message}`;
  document.body.prepend(message);
  throw error;
});
