// The whole panel face around the needle being calibrated: every needle of
// the panel and the gauges fed by the plug-in's slot, drawn as the cab draws
// them (cab.js, draw.js), their swing when damped (damping.js), the day and
// night images, and the controls that set the other needles' values.

import { digitalFrame, drawingOrder, linearOffset, previewedGauges, sameSubject } from "./cab.js";
import { STEP, Swing } from "./damping.js";
import { needleGeometry } from "./geometry.js";
import { keyedSprite, loadImage } from "./draw.js";
import { $, element, text } from "./dom.js";
import { onLanguageChange, t } from "./i18n.js";

// Every word this module shows, from the page's tables (i18n.js).
const WORDS = {
  needle: (entry) => t("cab.needle", { line: entry.line, subject: entry.subject || t("source.noSubject") }),
  value: (entry) => t("cab.value", { line: entry.line }),
  gauge: (gauge) => t("cab.gauge", gauge),
};

async function spriteOf(image, transparentColor, color = null) {
  return image ? keyedSprite(await loadImage(image.src), transparentColor, color) : null;
}

export class Cab {
  // Loads and keys every image of the panel's face the page shows; the
  // background image comes loaded.
  static async load(data, backgroundImage) {
    const background = data.background;
    const backgroundSprite = backgroundImage ? keyedSprite(backgroundImage, background.transparentColor) : null;
    const backgroundNight = background ? await spriteOf(background.nighttimeImage, background.transparentColor) : null;
    const needles = await Promise.all((data.needles?.length ? data.needles : [{ ...data.needle, chosen: true }])
      .map(async (entry) => ({
        entry,
        day: await spriteOf(entry.image, entry.transparentColor, entry.color),
        night: await spriteOf(entry.nighttimeImage, entry.transparentColor, entry.color),
      })));
    const gauges = await Promise.all(previewedGauges(data.gauges).map(async (gauge) => ({
      gauge,
      day: await spriteOf(gauge.image, gauge.transparentColor),
      night: await spriteOf(gauge.nighttimeImage, gauge.transparentColor),
    })));
    return new Cab(data, backgroundSprite, backgroundNight, needles, gauges);
  }

  constructor(data, background, backgroundNight, needles, gauges) {
    this.background = background;
    this.night = false;
    this.slotValue = 0;
    this.view = null;
    this.running = false;
    this.held = false;
    this.last = null;
    this.started = false;
    const subject = data.needle.subject;
    this.needles = needles.map(({ entry, day, night }) => {
      const geometry = needleGeometry(entry);
      const slotFed = entry.chosen || sameSubject(entry.subject, subject);
      const swing = new Swing(entry, geometry.angleForPanelValue(slotFed ? 0 : entry.minimum));
      return { entry, geometry, day, night, slotFed, swing, value: entry.minimum };
    });
    this.chosen = this.needles.find((needle) => needle.entry.chosen) ?? this.needles[0];
    const elements = this.needles.map((needle) => ({
      kind: "needle", layer: needle.entry.layer ?? 0, line: needle.entry.line, geometry: needle.geometry,
      day: needle.day, night: needle.night, angle: () => needle.swing.position,
    }));
    for (const { gauge, day, night } of gauges) {
      const common = { layer: gauge.layer ?? 0, line: gauge.line, location: gauge.location ?? [0, 0], day, night };
      if (gauge.section === "DigitalGauge") {
        elements.push({ ...common, kind: "digital", width: gauge.image.width,
          frame: () => digitalFrame(gauge, gauge.image.height, this.slotValue) });
      } else {
        elements.push({ ...common, kind: "linear", offset: () => linearOffset(gauge, this.slotValue) });
      }
    }
    this.gauges = gauges.map(({ gauge }) => gauge);
    this.drawn = {
      backgroundKeyed: Boolean(data.background?.transparentColor),
      backgroundNight,
      elements: drawingOrder(elements),
    };
    // For tests and the curious: hold the clock, then step the swing by hand.
    window.dialClock = {
      hold: () => {
        this.held = true;
      },
      step: (count) => {
        for (const needle of this.needles) needle.swing.step(count);
        this.rendered();
        return this.chosen.swing.position;
      },
      stepSeconds: STEP,
    };
  }

  // The angle the calibrated needle shows now (swinging towards its rest).
  chosenAngle() {
    return this.chosen.swing.position;
  }

  // The panel value the plug-in writes: the needles and gauges fed by its
  // slot follow it.
  setSlotValue(value) {
    this.slotValue = value;
    for (const needle of this.needles) {
      if (!needle.slotFed) continue;
      // The page opens with the needles at rest.
      if (this.started) needle.swing.setTarget(needle.geometry.angleForPanelValue(value));
      else needle.swing.jumpTo(needle.geometry.angleForPanelValue(value));
    }
    this.started = true;
    this.swing();
  }

  setNight(night) {
    this.night = night;
    this.view?.invalidate();
  }

  rendered() {
    this.view.canvas.dataset.shownAngle = String(this.chosen.swing.position);
    this.view.render();
  }

  // Whether a needle swings, also in the canvas's data for tests to wait on.
  setRunning(running) {
    this.running = running;
    this.view.canvas.dataset.swinging = String(running);
  }

  // Advances the swings with the display's frames until they rest.
  swing() {
    if (this.running || this.held || !this.view) return;
    if (this.needles.every((needle) => needle.swing.resting)) return;
    this.setRunning(true);
    this.last = null;
    const frame = (time) => {
      if (this.held) {
        this.setRunning(false);
        return;
      }
      const seconds = this.last === null ? 0 : (time - this.last) / 1000;
      this.last = time;
      for (const needle of this.needles) needle.swing.advance(seconds);
      this.rendered();
      if (this.needles.every((needle) => needle.swing.resting)) this.setRunning(false);
      else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }

  // The card's controls: the night switch, each other needle with its value
  // (those fed by the slot follow the input) and the gauges shown.
  // signal (an AbortSignal) ends its listening to the page's language.
  showControls(signal = null) {
    $("cab-night").addEventListener("change", (event) => this.setNight(event.target.checked));
    this.showList();
    onLanguageChange(() => this.showList(), signal);
  }

  // The other needles and the gauges, in the page's language.
  showList() {
    $("cab-night").disabled = !this.needles.some((needle) => needle.night) && !this.drawn.backgroundNight &&
      !this.drawn.elements.some((drawn) => drawn.night);
    const items = this.needles.filter((needle) => needle !== this.chosen).map((needle) => {
      const notes = [];
      if (!needle.day) notes.push(t("cab.noImage"));
      if (needle.entry.function) notes.push(t("cab.function"));
      const item = element("li", { "data-line": String(needle.entry.line) }, [
        WORDS.needle(needle.entry), notes.length ? ` (${notes.join(t("cab.notesJoin"))})` : "",
      ]);
      if (needle.slotFed && !needle.entry.function) {
        item.append(`: ${t("cab.follows")}`);
        return item;
      }
      const box = element("input", { type: "number", step: "any", "aria-label": WORDS.value(needle.entry) });
      box.value = String(needle.value);
      box.addEventListener("input", () => {
        const value = Number(box.value);
        if (box.value.trim() === "" || !Number.isFinite(value)) return;
        needle.value = value;
        needle.swing.setTarget(needle.geometry.angleForPanelValue(value));
        this.view.scheduleRender();
        this.swing();
      });
      item.append(" ", box);
      return item;
    });
    const gauges = this.gauges.map((gauge) => element("li", { text: WORDS.gauge(gauge) }));
    const list = $("cab-needles");
    list.replaceChildren(...items, ...gauges);
    if (items.length === 0 && gauges.length === 0) list.replaceChildren(element("li", { text: t("cab.none") }));
    text($("cab-night-label"), t("cab.night"));
  }
}
