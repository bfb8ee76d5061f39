// The whole panel face around the needle being calibrated: every element of
// the panel drawn as the cab draws it (cab.js, draw.js), each at the value
// of its own subject. The slot the calibrated needle reads follows the
// input; while a run is shown (run.js), every slot and the vehicle's
// quantities follow the run's frames; the rest are the author's to set.
// Damped needles swing as the simulator steps them (damping.js), a frame
// at a time at the frame rate the author picks; the cab's clock runs those
// frames with the display's.

import { digitalNumberFrame, drawingOrder, drawnGauges, linearShift, sectorAngles } from "./cab.js";
import { shownValue, subjectKey, textureOffset } from "./cab.js";
import { DEFAULT_FRAME_RATE, Swing } from "./damping.js";
import { needleGeometry } from "./geometry.js";
import { keyedSprite, loadImage } from "./draw.js";
import { $, element, text } from "./dom.js";
import { onLanguageChange, t } from "./i18n.js";

// The longest stretch of display time one of the clock's ticks catches up
// (a hidden tab stops the frames).
const MOST_SECONDS_PER_TICK = 0.25;
// How many ticks' working times the clock keeps, for the curious and the
// benchmark.
const KEPT_TICK_TIMES = 2000;

async function spriteOf(image, transparentColor, color = null) {
  return image ? keyedSprite(await loadImage(image.src), transparentColor, color) : null;
}

function sectionOf(kind) {
  return { needle: "Needle", digitalNumber: "DigitalNumber", digitalGauge: "DigitalGauge",
    linearGauge: "LinearGauge" }[kind];
}

export class Cab {
  // Loads and keys every image of the panel's face but the background's,
  // which comes loaded and is keyed by keyBackground.
  static async load(data, backgroundImage) {
    const background = data.background;
    const backgroundNight = background?.nighttimeImage ? await loadImage(background.nighttimeImage.src) : null;
    const withSprites = (entries, color = () => null) => Promise.all(entries.map(async (entry) => ({
      entry,
      day: await spriteOf(entry.image, entry.transparentColor, color(entry)),
      night: await spriteOf(entry.nighttimeImage, entry.transparentColor, color(entry)),
    })));
    const needles = await withSprites(data.needles?.length ? data.needles : [{ ...data.needle, chosen: true }],
      (entry) => entry.color);
    const numbers = await withSprites(drawnGauges(data.digitalNumbers));
    const linear = await withSprites(drawnGauges(data.linearGauges));
    return new Cab(data, backgroundImage, backgroundNight, { needles, numbers, linear });
  }

  constructor(data, background, backgroundNight, { needles, numbers, linear }) {
    // Drawn as it is until keyBackground takes its transparent colour out.
    this.background = background;
    this.backgroundNight = backgroundNight;
    this.backgroundKey = data.background?.transparentColor ?? null;
    this.night = false;
    this.framesPerSecond = DEFAULT_FRAME_RATE;
    this.view = null;
    this.held = false;
    this.looping = false;
    this.last = null;
    this.pending = 0;  // display seconds not yet made into frames
    this.tickTimes = [];
    // The values the author sets and the input feeds, by subject key
    // (cab.js); a run's, while one is shown.
    this.values = new Map();
    this.run = null;  // {playback, frame, time, playing, speed, listener}
    this.runValues = new Map();
    const chosenEntry = needles.find(({ entry }) => entry.chosen)?.entry ?? needles[0].entry;
    this.inputKey = subjectKey(chosenEntry) ?? `line:${chosenEntry.line}`;
    // A Function replaces the subject, an unknown subject names nothing the
    // page knows: the value of such an element is the author's.
    const keyOf = (entry) => (entry.function ? `line:${entry.line}` :
      entry.chosen ? this.inputKey : subjectKey(entry) ?? `line:${entry.line}`);
    const item = (kind, entry, more) => ({ kind, entry, key: keyOf(entry), digit: entry.function ? null : entry.digit,
      layer: entry.layer ?? 0, line: entry.line, ...more });
    this.needles = needles.map(({ entry, day, night }) => item("needle", entry,
      { geometry: needleGeometry(entry), day, night, swing: new Swing(entry) }));
    this.chosen = this.needles.find((needle) => needle.entry.chosen) ?? this.needles[0];
    this.items = [
      ...this.needles,
      ...numbers.map(({ entry, day, night }) => item("digitalNumber", entry, { day, night })),
      ...drawnGauges(data.digitalGauges).map((entry) => item("digitalGauge", entry, {})),
      ...linear.map(({ entry, day, night }) => item("linearGauge", entry, { day, night })),
    ];
    const drawn = this.items.map((each) => this.drawnElement(each));
    this.drawn = {
      backgroundNight,
      elements: drawingOrder([{ kind: "background", background: true, layer: 0 }, ...drawn]),
    };
    // For tests and the curious: hold the clock, then step frames by hand.
    const cab = this;
    window.dialClock = {
      hold: () => {
        this.held = true;
      },
      step: (count) => {
        this.stepFrames(count);
        this.rendered();
        return this.chosenAngle();
      },
      get stepSeconds() {
        return 1 / cab.framesPerSecond;
      },
      // The working time of the clock's latest ticks, in milliseconds.
      tickTimes: () => [...this.tickTimes],
      // Every element drawn, in drawing order (the background among them):
      // its section's kind, line, the value it shows and, for a needle, its
      // angle now.
      elements: () => this.drawn.elements.map(({ item }) => (item ? { kind: item.kind, line: item.line, key: item.key,
        value: this.valueOf(item), angle: item.kind === "needle" ? this.needleAngle(item) : null } :
        { kind: "background" })),
    };
  }

  // The background's and its night image's transparent colour taken out:
  // the cab's windows. Measured as "dial keyed", from the page's start.
  keyBackground() {
    if (this.background) this.background = keyedSprite(this.background, this.backgroundKey);
    if (this.backgroundNight) this.drawn.backgroundNight = keyedSprite(this.backgroundNight, this.backgroundKey);
    performance.measure("dial keyed");
    if (!this.view) return;
    this.view.background = this.background;
    this.view.invalidate();
  }

  // What draw.js draws for an element, asking for its value at each render.
  drawnElement(item) {
    const { kind, entry } = item;
    const common = { kind, item, layer: item.layer, line: item.line, location: entry.location ?? [0, 0],
      day: item.day, night: item.night };
    const value = () => this.valueOf(item);
    if (kind === "needle") {
      return { ...common, geometry: item.geometry, angle: () => this.needleAngle(item) };
    }
    if (kind === "digitalNumber") {
      return { ...common, width: entry.image.width, frame: () => digitalNumberFrame(entry, entry.image.height, value()) };
    }
    if (kind === "digitalGauge") {
      return { ...common, radius: entry.radius, color: entry.color, sector: () => sectorAngles(entry, value()) };
    }
    const { width, height } = entry.image;
    return { ...common, width, height, offset: () => {
      const shift = linearShift(entry, width, value());
      return shift === null ? null : textureOffset(entry.direction, shift, width, height);
    } };
  }

  // The value an element shows: its subject's, or the digit it picks.
  valueOf(item) {
    const runs = this.run && !item.key.startsWith("line:");
    const value = (runs ? this.runValues : this.values).get(item.key) ?? 0;
    return shownValue(value, item.digit);
  }

  // Where a needle's value puts it; where it shows itself (swinging there
  // when damped).
  restAngle(needle) {
    return needle.geometry.angleForPanelValue(this.valueOf(needle));
  }

  needleAngle(needle) {
    return needle.swing.damped ? needle.swing.position : this.restAngle(needle);
  }

  // The angle the calibrated needle shows now.
  chosenAngle() {
    return this.needleAngle(this.chosen);
  }

  // The panel value the plug-in writes for the input.
  setSlotValue(value) {
    this.setValue(this.inputKey, value);
  }

  setValue(key, value) {
    this.values.set(key, value);
    this.view?.scheduleRender();
    this.animate();
  }

  setNight(night) {
    this.night = night;
    this.view?.invalidate();
  }

  // The frame rate the damped needles are stepped at.
  setFrameRate(framesPerSecond) {
    this.framesPerSecond = framesPerSecond;
    this.pending = 0;
  }

  // A needle's damping changed by the author: it swings from its InitialAngle
  // to its value, stepped as the simulator steps it.
  setDamping(needle, naturalFreq, dampingRatio) {
    needle.entry = { ...needle.entry, naturalFreq, dampingRatio };
    needle.swing = new Swing(needle.entry);
    needle.swing.restAt(needle.geometry.angleForPanelValue(needle.entry.minimum));
    this.animate();
  }

  // One frame of the simulator: every damped needle stepped.
  frame() {
    const seconds = 1 / this.framesPerSecond;
    for (const needle of this.needles) needle.swing.frame(seconds, this.restAngle(needle));
  }

  stepFrames(count) {
    for (let i = 0; i < count; ++i) this.frame();
  }

  atRest() {
    return this.needles.every((needle) => needle.swing.resting(this.restAngle(needle)));
  }

  rendered() {
    this.view.canvas.dataset.shownAngle = String(this.chosenAngle());
    this.view.render();
  }

  setLooping(looping) {
    this.looping = looping;
    this.view.canvas.dataset.swinging = String(looping);
  }

  // Runs the clock with the display's frames while a needle swings or a run
  // plays.
  animate() {
    if (this.looping || this.held || !this.view) return;
    this.setLooping(true);
    this.last = null;
    const tick = (time) => {
      if (this.held) {
        this.setLooping(false);
        return;
      }
      const started = performance.now();
      const seconds = this.last === null ? 0 : Math.min((time - this.last) / 1000, MOST_SECONDS_PER_TICK);
      this.last = time;
      if (this.run?.playing) {
        this.advanceRun(seconds);
      } else {
        this.pending += seconds;
        const count = Math.floor(this.pending * this.framesPerSecond + 1e-9);
        this.pending -= count / this.framesPerSecond;
        this.stepFrames(count);
      }
      this.rendered();
      this.tickTimes.push(performance.now() - started);
      if (this.tickTimes.length > KEPT_TICK_TIMES) this.tickTimes.shift();
      if (!this.run?.playing && this.atRest()) this.setLooping(false);
      else requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }

  // A run to show: playback (run.js) with its frames; listener hears of
  // each frame shown. The needles start at rest at angle 0, as in the cab.
  showRun(playback, listener) {
    this.run = { playback, frame: -1, time: 0, playing: false, speed: 1, listener };
    for (const needle of this.needles) needle.swing.reset();
    this.seekRun(0);
    this.showList();
  }

  // Back to the input and the author's values.
  endRun() {
    this.run = null;
    this.runValues.clear();
    this.showList();
    this.view?.scheduleRender();
    this.animate();
  }

  playRun(playing) {
    if (!this.run) return;
    if (playing && this.run.time >= this.run.playback.duration) this.seekRun(0);
    this.run.playing = playing;
    this.run.listener?.();
    this.animate();
  }

  setRunSpeed(speed) {
    if (this.run) this.run.speed = speed;
  }

  advanceRun(seconds) {
    const run = this.run;
    const time = run.time + seconds * run.speed;
    if (time >= run.playback.duration) run.playing = false;
    this.seekRun(Math.min(time, run.playback.duration));
  }

  // Shows the run at a time in seconds: the frames up to it stepped in
  // order, from the start when it lies before the frame shown.
  seekRun(time) {
    const run = this.run;
    const target = run.playback.frameAt(time);
    if (target < run.frame) {
      for (const needle of this.needles) needle.swing.reset();
      run.frame = -1;
    }
    while (run.frame < target) {
      run.frame += 1;
      run.playback.valuesAt(run.frame, this.runValues);
      this.frame();
    }
    run.time = time;
    run.listener?.();
    if (this.view) {
      this.view.scheduleRender();
      this.animate();
    }
  }

  // The card's controls: the night switch and the panel's elements by the
  // value they show. signal (an AbortSignal) ends the listening, and this
  // cab's clock, when another start replaces the page's.
  showControls(signal = null) {
    $("cab-night").addEventListener("change", (event) => this.setNight(event.target.checked),
      { signal: signal ?? undefined });
    signal?.addEventListener("abort", () => {
      this.held = true;
    }, { once: true });
    this.showList();
    onLanguageChange(() => this.showList(), signal);
  }

  // Every element but the calibrated needle, one item per value shown: the
  // input's, the run's, or a box for the author's.
  showList() {
    $("cab-night").disabled = !this.drawn.backgroundNight && !this.items.some((item) => item.night);
    const byKey = new Map();
    for (const item of this.items) {
      if (item === this.chosen) continue;
      if (!byKey.has(item.key)) byKey.set(item.key, []);
      byKey.get(item.key).push(item);
    }
    const rows = [...byKey].map(([key, items]) => {
      const described = items.map((item) => {
        const notes = [];
        if (item.kind !== "digitalGauge" && !item.day) notes.push(t("cab.noImage"));
        if (item.entry.function) notes.push(t("cab.function"));
        if (Number.isInteger(item.digit)) notes.push(t("cab.digit", { digit: item.digit }));
        const named = t("cab.element", { section: sectionOf(item.kind), line: item.line });
        return notes.length ? `${named} (${notes.join(t("cab.notesJoin"))})` : named;
      }).join(t("cab.elementsJoin"));
      const subject = key.startsWith("slot:") ? `ats${key.slice("slot:".length)}` :
        key.startsWith("quantity:") ? key.slice("quantity:".length) : items[0].entry.subject || t("source.noSubject");
      const row = element("li", { "data-key": key }, [t("cab.subject", { subject, elements: described })]);
      if (key === this.inputKey) {
        row.append(`: ${t(this.run ? "cab.followsRun" : "cab.follows")}`);
        return row;
      }
      if (this.run && !key.startsWith("line:")) {
        row.append(`: ${t("cab.followsRun")}`);
        return row;
      }
      const box = element("input", { type: "number", step: "any", "aria-label": t("cab.value", { subject }) });
      box.value = String(this.values.get(key) ?? 0);
      box.addEventListener("input", () => {
        const value = Number(box.value);
        if (box.value.trim() === "" || !Number.isFinite(value)) return;
        this.setValue(key, value);
      });
      row.append(" ", box);
      return row;
    });
    const list = $("cab-needles");
    list.replaceChildren(...rows);
    if (rows.length === 0) list.replaceChildren(element("li", { text: t("cab.none") }));
    text($("cab-night-label"), t("cab.night"));
  }

  // The subject keys a run reports: every slot the elements read.
  runSlots() {
    const slots = new Set();
    for (const item of this.items) {
      if (item.key.startsWith("slot:")) slots.add(Number(item.key.slice("slot:".length)));
    }
    return [...slots].sort((a, b) => a - b);
  }
}
