// The dial calibrates itself: "Find the marks" reads the numerals printed
// beside the marks, on dials the tests draw in several typefaces, upright
// and radial, light on dark and dark on light; on faces of round dots and
// of two scales; and it leaves empty what it cannot read. Each dial's
// marks found and labels read right, wrong or empty are reported as a
// table, and a calibration from "Find the marks" to the saved table is
// counted in actions and read back with meterctl eval.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, test } = require("node:test");
const h = require("./harness");

const { settings } = h.EXAMPLE;

let browser;
before(async () => {
  browser = await h.launch();
});
after(async () => {
  await browser.close();
});

// A face drawn by the browser's canvas, with its fonts and smoothing:
// {size, pivot, face (a colour, or two for a gradient), ink, noise, marks:
// [{angle, inner, outer, width, dot}], circles: [{radius, width, from,
// to}], numerals: [{angle, text, size, family, weight, radial, gap}]}. A
// numeral stands gap pixels clear of the radius at (inside it when gap is
// negative), upright, or turned with the radius (radial: "out" with its
// top outwards, "turned" the same but those on the lower half the other
// way up).
async function drawFace(file, drawing) {
  const page = await browser.newPage();
  const base64 = await page.evaluate((drawing) => {
    const [width, height] = drawing.size;
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    const faces = [].concat(drawing.face);
    const fill = context.createLinearGradient(0, 0, width, height);
    faces.forEach((colour, i) => fill.addColorStop(faces.length > 1 ? i / (faces.length - 1) : 0, colour));
    context.fillStyle = fill;
    context.fillRect(0, 0, width, height);
    const [px, py] = drawing.pivot;
    const at = (angle, radius) => {
      const a = (angle * Math.PI) / 180;
      return [px + radius * Math.sin(a), py - radius * Math.cos(a)];
    };
    context.strokeStyle = drawing.ink;
    context.fillStyle = drawing.ink;
    for (const { radius, width: lineWidth, from, to } of drawing.circles ?? []) {
      context.lineWidth = lineWidth;
      context.beginPath();
      context.arc(px, py, radius, ((from - 90) * Math.PI) / 180, ((to - 90) * Math.PI) / 180);
      context.stroke();
    }
    for (const { angle, inner, outer, width: markWidth, dot } of drawing.marks) {
      if (dot) {
        context.beginPath();
        context.arc(...at(angle, (inner + outer) / 2), markWidth / 2, 0, 2 * Math.PI);
        context.fill();
        continue;
      }
      context.lineWidth = markWidth;
      context.beginPath();
      context.moveTo(...at(angle, inner));
      context.lineTo(...at(angle, outer));
      context.stroke();
    }
    context.textAlign = "center";
    context.textBaseline = "middle";
    for (const { angle, radius, text, size, family, weight = "normal", radial = false, gap } of drawing.numerals) {
      const a = (angle * Math.PI) / 180;
      context.font = `${weight} ${size}px ${family}`;
      const extent = context.measureText(text);
      const textHeight = extent.actualBoundingBoxAscent + extent.actualBoundingBoxDescent;
      // Half the numeral's reach along the radius, to stand it clear.
      const half = radial ? textHeight / 2 : (Math.abs(Math.sin(a)) * extent.width + Math.abs(Math.cos(a)) * textHeight) / 2;
      context.save();
      context.translate(...at(angle, radius + Math.sign(gap) * (Math.abs(gap) + half)));
      if (radial === "turned" && Math.cos(a) < -0.2) context.rotate(a + Math.PI);
      else if (radial) context.rotate(a);
      context.fillText(text, 0, 0);
      context.restore();
    }
    if (drawing.noise) {
      const image = context.getImageData(0, 0, width, height);
      let seed = 12345;
      for (let i = 0; i < image.data.length; i += 4) {
        seed = (seed * 1103515245 + 12345) >>> 0;
        const offset = ((seed >>> 16) / 65536 - 0.5) * drawing.noise;
        for (let c = 0; c < 3; ++c) image.data[i + c] += offset;
      }
      context.putImageData(image, 0, 0);
    }
    return canvas.toDataURL("image/png").split(",")[1];
  }, drawing);
  await page.close();
  fs.writeFileSync(file, Buffer.from(base64, "base64"));
}

// A panel file for a face drawn as name/gauge.png, its needle at the
// pivot over InitialAngle..LastAngle, panel values 0..1000.
async function dialPage(name, drawing, { initialAngle = -120, lastAngle = 120, input = "SPEED" } = {}) {
  const folder = h.scratch(name);
  await drawFace(path.join(folder, "gauge.png"), drawing);
  fs.copyFileSync(path.join(h.TRAIN, "needle.png"), path.join(folder, "needle.png"));
  const panel = path.join(folder, "panel2.cfg");
  fs.writeFileSync(panel, [
    "[This]", "DaytimeImage = gauge.png", "",
    "[Needle]", "Subject = ats20", `Location = ${drawing.pivot.join(", ")}`, "DaytimeImage = needle.png",
    "TransparentColor = #0000FF", "Origin = 12, 176", "Radius = 168", `InitialAngle = ${initialAngle}`,
    `LastAngle = ${lastAngle}`, "Minimum = 0", "Maximum = 1000", "",
  ].join("\r\n"));
  const ini = path.join(folder, "meter.ini");
  fs.writeFileSync(ini, `[DATA]\r\nOutputPanel=20\r\nInputData=${input}\r\n`);
  const page = await h.openDial(browser, name, [panel, "--settings", ini]);
  return { page, geometry: await h.dialGeometry(panel, "ats20"), folder };
}

// The marks found and the labels the page filled in: [{angle, major,
// label, read}].
async function findAndRead(page) {
  await page.click("#find-marks");
  await page.waitForSelector("#found-card:not([hidden])");
  return page.$$eval("#found-list li", (items) => items.map((item) => ({
    angle: Number(item.dataset.angle), major: item.dataset.major === "true",
    label: item.querySelector("input").value, read: item.dataset.read,
  })));
}

// The drawn marks matched by the marks found (within half a degree), and
// the labels right, wrong and empty against the drawn ones.
function score(found, drawn) {
  const used = new Set();
  const result = { marks: drawn.length, found: 0, falses: 0, right: 0, wrong: [], empty: 0 };
  for (const mark of found) {
    const i = drawn.findIndex((other, j) => !used.has(j) && Math.abs(other.angle - mark.angle) <= 0.5);
    if (i < 0) {
      ++result.falses;
      continue;
    }
    used.add(i);
    ++result.found;
    if (mark.label === "") ++result.empty;
    else if (mark.label === drawn[i].label) ++result.right;
    else result.wrong.push(`${drawn[i].label} read ${mark.label}`);
  }
  return result;
}

// Rows of like objects as a text table.
function textTable(rows) {
  const keys = Object.keys(rows[0]);
  const widths = keys.map((key) => Math.max(key.length, ...rows.map((row) => String(row[key]).length)));
  const line = (cells) => cells.map((cell, i) => String(cell).padEnd(widths[i])).join("  ");
  return [line(keys), ...rows.map((row) => line(keys.map((key) => row[key])))].join("\n");
}

const range = (count, f) => Array.from({ length: count }, (_, i) => f(i));
const SIZE = [720, 560];
const PIVOT = [360, 280];

// A 12-mark dial, 0 to 110 by 10 over 240 degrees, its numerals just
// inside the marks.
function twelveMarks({ face, ink, family, weight = "normal", radial = false, size = 20, noise = 0 }) {
  const angles = range(12, (i) => -120 + (240 / 11) * i);
  return {
    size: SIZE, pivot: PIVOT, face, ink, noise,
    marks: angles.map((angle) => ({ angle, inner: 148, outer: 176, width: 4 })),
    numerals: angles.map((angle, i) => ({ angle, radius: 148, gap: -6, text: String(10 * i), size, family, weight, radial })),
    drawn: angles.map((angle, i) => ({ angle, label: String(10 * i) })),
  };
}

const DARK = "#111316";
const LIGHT = "#f3efe4";
const TYPEFACES = [
  { name: "DejaVu Sans, upright, dark on light", face: LIGHT, ink: "#141414", family: "'DejaVu Sans'", weight: "bold" },
  { name: "DejaVu Serif, radial, light on dark", face: DARK, ink: "#f0f0f0", family: "'DejaVu Serif'", radial: "out" },
  { name: "IPAGothic, radial turned, dark on light", face: LIGHT, ink: "#202020", family: "IPAGothic", weight: "bold",
    radial: "turned" },
  { name: "DejaVu Sans Condensed, upright, light on dark", face: DARK, ink: "#e8e8e0", family: "'DejaVu Sans Condensed'",
    size: 22 },
  { name: "DejaVu Sans Mono, radial, dark on a noisy gradient", face: ["#f4f0e0", "#8c887a"], ink: "#1c1c1c",
    family: "'DejaVu Sans Mono'", radial: "out", noise: 40 },
  { name: "serif, upright, small", face: "#ffffff", ink: "#000000", family: "serif", size: 15 },
];

test("labels are read on 12-mark dials in several typefaces, upright and radial, none wrong", async () => {
  const rows = [];
  let right = 0;
  let total = 0;
  for (const [index, typeface] of TYPEFACES.entries()) {
    const drawing = twelveMarks(typeface);
    const { page } = await dialPage(`read-typeface-${index}`, drawing);
    const found = await findAndRead(page);
    await h.screenshot(page, `read-typeface-${index}`);
    const result = score(found, drawing.drawn);
    const read = await page.evaluate(() => performance.getEntriesByName("dial read").at(-1).duration);
    rows.push({ dial: typeface.name, marks: `${result.found}/${result.marks}`, false: result.falses, right: result.right,
      wrong: result.wrong.length, empty: result.empty, "read (ms)": read.toFixed(0) });
    assert.equal(result.found, drawing.drawn.length, typeface.name);
    assert.equal(result.falses, 0, typeface.name);
    assert.deepEqual(result.wrong, [], typeface.name);
    right += result.right;
    total += drawing.drawn.length;
    assert.deepEqual(page.errors, []);
    await page.close();
  }
  console.log(`Labels read on 12-mark dials:\n${textTable(rows)}`);
  assert.ok(right >= 0.95 * total, `${right} of ${total} labels read right`);
});

// The page's input as an author works it, each click and key counted.
function author(page) {
  const counted = { actions: 0 };
  counted.click = async (selector) => {
    ++counted.actions;
    await page.click(selector);
  };
  counted.clickAt = async ([x, y]) => {
    ++counted.actions;
    await page.mouse.click(x, y);
  };
  counted.type = async (text) => {
    counted.actions += text.length;
    await page.keyboard.type(text);
  };
  counted.press = async (key) => {
    ++counted.actions;
    await page.keyboard.press(key);
  };
  return counted;
}

// A Save that writes into a new file on the page, as the browser's file
// picker hands one out: each createWritable() starts a new copy, and the
// file holds the last one closed.
async function stubFilePicker(page) {
  await page.evaluate(() => {
    window.filesWritten = [];
    window.showSaveFilePicker = async () => {
      let held = new Uint8Array(0);
      return {
        name: "meter.csv",
        getFile: async () => new File([held], "meter.csv"),
        async createWritable() {
          const file = { chunks: [], closed: false };
          window.filesWritten.push(file);
          return {
            write: async (data) => file.chunks.push(Array.from(new Uint8Array(data.buffer ?? data))),
            close: async () => {
              file.closed = true;
              held = new Uint8Array(file.chunks.flat());
            },
            abort: async () => {},
          };
        },
      };
    };
  });
}

test("a 12-mark dial is calibrated in at most 5 actions, and the saved table puts the needle on every mark",
  async () => {
    const rows = [];
    for (const [index, typeface] of TYPEFACES.slice(0, 3).entries()) {
      const drawing = twelveMarks(typeface);
      const { page, geometry, folder } = await dialPage(`read-calibrate-${index}`, drawing);
      await stubFilePicker(page);
      const counted = author(page);
      await counted.click("#find-marks");
      await page.waitForSelector("#found-card:not([hidden])");
      // A label left empty is put right by a click on its tag on the dial.
      const empty = await page.$$eval("#found-list li", (items) => items.map((item) => Number(item.dataset.angle))
        .filter((_, i) => items[i].querySelector("input").value === ""));
      for (const angle of empty) {
        const view = await h.viewOf(page);
        const [x, y] = geometry.pointOnDial(angle, 176 + 22 / view.scale);
        await counted.clickAt(await h.toPage(page, [x, y]));
        const drawn = drawing.drawn.find((mark) => Math.abs(mark.angle - angle) <= 0.5);
        await counted.type(drawn.label);
        await counted.press("Enter");
      }
      await counted.click("#take-all");
      await counted.click("#save");
      await page.waitForFunction(() => window.filesWritten.length === 1 && window.filesWritten[0].closed);
      rows.push({ dial: typeface.name, actions: counted.actions, "labels put right": empty.length });
      assert.ok(counted.actions <= 5, `${typeface.name}: ${counted.actions} actions`);
      const saved = path.join(folder, "meter.csv");
      fs.writeFileSync(saved, Buffer.from((await page.evaluate(() => window.filesWritten[0].chunks.flat()))));
      // At each label's input the plug-in writes the panel value that puts
      // the needle on its mark (0..1000 over -120..120 degrees).
      const values = h.evalTable(saved, drawing.drawn.map((mark) => mark.label));
      drawing.drawn.forEach((mark, i) => {
        const angle = geometry.angleForPanelValue(values[i]);
        assert.ok(Math.abs(angle - mark.angle) <= 0.3, `${typeface.name}: ${mark.label} puts the needle at ${angle}`);
      });
      assert.deepEqual(page.errors, []);
      await page.close();
    }
    console.log(`Actions from "Find the marks" to a saved table (before: 17 on the example dial):\n${textTable(rows)}`);
  });

test("a label is corrected by a click on it on the dial; Take all is one undo step", async () => {
  const drawing = twelveMarks(TYPEFACES[0]);
  const { page, geometry } = await dialPage("read-correct", drawing);
  await findAndRead(page);
  // The tag of the 30 mark, beside its outer end.
  const mark = drawing.drawn[3];
  const view = await h.viewOf(page);
  await page.mouse.click(...(await h.toPage(page, geometry.pointOnDial(mark.angle, 176 + 22 / view.scale))));
  const focused = await page.evaluate(() => ({ value: document.activeElement.value,
    selected: document.activeElement.selectionEnd - document.activeElement.selectionStart }));
  assert.deepEqual(focused, { value: "30", selected: 2 }, "the field of the label clicked, its text selected");
  await page.keyboard.type("35");
  await page.click("#take-all");
  const points = await h.pagePoints(page);
  assert.deepEqual(points.map(([key]) => key), [0, 10, 20, 35, 40, 50, 60, 70, 80, 90, 100, 110]);
  await page.keyboard.press("Control+z");
  assert.deepEqual(await h.pagePoints(page), []);
  assert.deepEqual(page.errors, []);
});

test("on a face of round dots, and on one with a scale in km/h and one in mph, the marks and labels are found",
  async () => {
    const rows = [];
    // Thirteen dots, the larger ones numbered every 20, the smaller ones
    // between them.
    const dotAngles = range(13, (i) => -120 + 20 * i);
    const dots = {
      size: SIZE, pivot: PIVOT, face: LIGHT, ink: "#1a1a1a",
      marks: dotAngles.map((angle, i) => ({ angle, inner: 166, outer: 166, width: i % 2 ? 6 : 10, dot: true })),
      numerals: dotAngles.filter((_, i) => i % 2 === 0).map((angle, i) => ({ angle, radius: 160, gap: -8,
        text: String(20 * i), size: 20, family: "'DejaVu Sans'", weight: "bold" })),
      drawn: dotAngles.map((angle, i) => ({ angle, label: String(10 * i) })),
    };
    {
      const { page } = await dialPage("read-dots", dots);
      const found = await findAndRead(page);
      await h.screenshot(page, "read-dots");
      const result = score(found, dots.drawn);
      rows.push({ dial: "round dots", marks: `${result.found}/${result.marks}`, false: result.falses, right: result.right,
        wrong: result.wrong.length, empty: result.empty });
      assert.equal(result.found, dots.drawn.length);
      assert.equal(result.falses, 0);
      assert.deepEqual(result.wrong, []);
      assert.ok(result.right >= 12, `${result.right} right`);
      assert.deepEqual(found.slice(0, 7).map((mark) => mark.major), range(7, () => true), "the large dots first");
      await page.close();
    }
    // km/h outwards from a circle, its numerals outside; mph inwards, its
    // numerals inside.
    const kmh = range(17, (i) => ({ angle: -120 + 15 * i, label: String(10 * i), major: i % 2 === 0 }));
    const mph = range(20, (i) => ({ angle: -120 + (240 * 5 * i * 1.609344) / 160, label: String(5 * i), major: i % 2 === 0 }));
    const twoScales = {
      size: SIZE, pivot: PIVOT, face: "#f7f6f1", ink: "#111111",
      circles: [{ radius: 150, width: 2, from: -120, to: 120 }],
      marks: [...kmh.map(({ angle, major }) => ({ angle, inner: 150, outer: major ? 168 : 160, width: major ? 3 : 2 })),
        ...mph.map(({ angle, major }) => ({ angle, inner: major ? 136 : 142, outer: 150, width: major ? 2.5 : 1.5 }))],
      numerals: [...kmh.filter((mark) => mark.major).map(({ angle, label }) => ({ angle, radius: 168, gap: 6, text: label,
        size: 18, family: "'DejaVu Sans'", weight: "bold" })),
      ...mph.filter((mark) => mark.major).map(({ angle, label }) => ({ angle, radius: 136, gap: -5, text: label,
        size: 13, family: "'DejaVu Sans'", weight: "bold" }))],
    };
    const { page } = await dialPage("read-two-scales", twoScales);
    const found = await findAndRead(page);
    await h.screenshot(page, "read-two-scales");
    // A km/h input: the km/h scale is offered, and named so.
    const kmhScore = score(found, kmh);
    rows.push({ dial: "two scales, km/h offered", marks: `${kmhScore.found}/${kmhScore.marks}`, false: kmhScore.falses,
      right: kmhScore.right, wrong: kmhScore.wrong.length, empty: kmhScore.empty });
    assert.equal(kmhScore.found, kmh.length);
    assert.equal(kmhScore.falses, 0);
    assert.deepEqual(kmhScore.wrong, []);
    assert.ok(kmhScore.right >= 16, `${kmhScore.right} km/h labels right`);
    assert.match(await page.textContent("#scale-choice"), /outer one, 0 to 160 \(km\/h\).*inner one, 0 to \d+ \(mph\)/);
    // The mph scale chosen: its marks and labels, and the labels taken in mph.
    await page.click("#scale-choice button:not(.chosen)");
    const mphFound = await page.$$eval("#found-list li", (items) => items.map((item) => ({
      angle: Number(item.dataset.angle), label: item.querySelector("input").value })));
    const mphScore = score(mphFound, mph);
    rows.push({ dial: "two scales, mph chosen", marks: `${mphScore.found}/${mphScore.marks}`, false: mphScore.falses,
      right: mphScore.right, wrong: mphScore.wrong.length, empty: mphScore.empty });
    assert.equal(mphScore.found, mph.length);
    assert.deepEqual(mphScore.wrong, []);
    assert.equal(await page.$eval("#scale-unit", (select) => select.selectedOptions[0].textContent), "mph");
    assert.deepEqual(page.errors, []);
    await page.close();
    console.log(`Marks and labels on dots and two scales:\n${textTable(rows)}`);
  });

test("two scales whose labels name no units: the page asks which one", async () => {
  // The inner scale starts a half step on: the ratio of the labels changes
  // along the dial, as no two units' do.
  const outer = range(9, (i) => ({ angle: -120 + 30 * i, label: String(20 * i) }));
  const inner = range(8, (i) => ({ angle: -105 + 30 * i, label: String(5 * i) }));
  const drawing = {
    size: SIZE, pivot: PIVOT, face: LIGHT, ink: "#151515",
    circles: [{ radius: 150, width: 2, from: -120, to: 120 }],
    marks: [...outer.map(({ angle }) => ({ angle, inner: 150, outer: 168, width: 3 })),
      ...inner.map(({ angle }) => ({ angle, inner: 136, outer: 150, width: 3 }))],
    numerals: [...outer.map(({ angle, label }) => ({ angle, radius: 168, gap: 6, text: label, size: 18, family: "sans-serif" })),
      ...inner.map(({ angle, label }) => ({ angle, radius: 136, gap: -5, text: label, size: 14, family: "sans-serif" }))],
  };
  const { page } = await dialPage("read-which-scale", drawing, { input: "PANEL30" });
  const found = await findAndRead(page);
  assert.deepEqual(found, [], "no marks listed before a scale is chosen");
  assert.match(await page.textContent("#scale-choice"), /which one/);
  await page.click("#scale-choice button >> nth=1");
  const inOrder = await page.$$eval("#found-list li input", (inputs) => inputs.map((input) => input.value));
  assert.deepEqual(inOrder, inner.map((mark) => mark.label));
  assert.deepEqual(page.errors, []);
});

test("numerals the page cannot read are left empty, and nothing is taken", async () => {
  const angles = range(12, (i) => -120 + (240 / 11) * i);
  const faces = [
    ["Roman numerals", ["I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"], "serif"],
    ["kanji numerals", ["〇", "一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一"], "IPAGothic"],
    ["numerals too small to read", angles.map((_, i) => String(10 * i)), "sans-serif", 6],
  ];
  for (const [name, texts, family, size = 20] of faces) {
    const drawing = {
      size: SIZE, pivot: PIVOT, face: LIGHT, ink: "#161616",
      marks: angles.map((angle) => ({ angle, inner: 148, outer: 176, width: 4 })),
      numerals: angles.map((angle, i) => ({ angle, radius: 148, gap: -6, text: texts[i], size, family })),
    };
    const { page } = await dialPage(`read-unreadable-${name.split(" ")[0].toLowerCase()}`, drawing);
    const found = await findAndRead(page);
    await h.screenshot(page, `read-unreadable-${name.split(" ")[0].toLowerCase()}`);
    assert.equal(found.length, 12, name);
    assert.deepEqual(found.map((mark) => mark.label), angles.map(() => ""), name);
    assert.equal(await page.isDisabled("#take-all"), true, name);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

// The count each guide gives for Find the marks, its lines joined.
function guideCount(name, pattern) {
  const text = fs.readFileSync(path.join(h.EXAMPLES, name), "utf8").replace(/\s*\r?\n\s*/g, " ");
  const match = pattern.exec(text);
  assert.ok(match, `${name} gives no count of clicks for Find the marks`);
  return Number(match[1]);
}

test("the guides' Find the marks, Take all and Save on the example take the clicks they say", async () => {
  const counts = [
    guideCount("panel-author-guide.txt", /From "Find the marks" to Save, the example's speedometer takes (\d+) clicks/),
    guideCount("panel-author-guide-ja.txt", /「目盛りを探す」から保存までのクリックは (\d+) 回です/),
  ];
  assert.equal(counts[1], counts[0], "the guides say the same");
  const speeds = Array.from({ length: 17 }, (_, i) => 10 * i);
  const markValues = h.evalTable(h.EXAMPLE.table, speeds);
  // A new meter (no table yet), and the example as shipped (its table has
  // points for some marks: those come done).
  for (const withTable of [false, true]) {
    const args = [h.EXAMPLE.panelFile, "--settings", settings, ...(withTable ? ["--table", h.EXAMPLE.table] : [])];
    const page = await h.openDial(browser, `read-guide-${withTable ? "example" : "new"}`, args);
    await stubFilePicker(page);
    const counted = author(page);
    await counted.click("#find-marks");
    await page.waitForSelector("#found-card:not([hidden])");
    await h.screenshot(page, `read-guide-${withTable ? "example" : "new"}`);
    await counted.click("#take-all");
    await counted.click("#save");
    await page.waitForFunction(() => window.filesWritten.length === 1 && window.filesWritten[0].closed);
    assert.equal(counted.actions, counts[0]);
    const saved = path.join(h.scratch(`read-guide-${withTable ? "example" : "new"}`), "meter.csv");
    fs.writeFileSync(saved, Buffer.from(await page.evaluate(() => window.filesWritten[0].chunks.flat())));
    // Every mark, major and minor, has its point where it is drawn.
    assert.deepEqual(h.evalTable(saved, speeds), markValues);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});
