// Calibrating in few actions: clicks snap to the drawn marks, labels are
// proposed from the first two and taken with Enter, the scale's unit is
// chosen once, a stretch is divided evenly, and Save writes into the file
// the author picked (or downloads where the browser cannot). The actions a
// calibration of the example dial takes are counted and reported.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, test } = require("node:test");
const h = require("./harness");

const { panelFile, table, settings } = h.EXAMPLE;
const needle = h.dialNeedle(panelFile, "ats20");
const MARK_RADIUS = 170;
// The example's marks: every 10 km/h, where examples/train/plugin/meter.csv puts the needle.
const SPEEDS = Array.from({ length: 17 }, (_, i) => 10 * i);

let browser;
let geometry;  // the page's own, for the needle
let markValues;
before(async () => {
  browser = await h.launch();
  geometry = (await h.pageGeometry())(needle);
  markValues = h.evalTable(table, SPEEDS);
});
after(async () => {
  await browser.close();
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

// The panel value of the mark the card offers, from its words.
async function offeredValue(page) {
  return Number(/panel value (-?\d+)/.exec(await page.textContent("#mark-where"))[1]);
}

// A file picker that hands out a new file whose writes are kept on the
// page: each createWritable() starts a new copy, as the browser's does, and
// the file holds the last one closed.
async function stubFilePicker(page, { cancel = false } = {}) {
  await page.evaluate((cancelled) => {
    window.filesWritten = [];
    window.pickerCalls = 0;
    window.showSaveFilePicker = async (options) => {
      window.pickerCalls += 1;
      window.pickerOptions = options;
      if (cancelled) throw new DOMException("closed", "AbortError");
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
  }, cancel);
}

async function writtenFiles(page) {
  return page.evaluate(() => window.filesWritten.map((file) => ({ closed: file.closed, data: file.chunks.flat() })));
}

// Labels the marks from the first one clicked, reading each offered mark's
// label off the example's scale: typed when the page proposes none or the
// wrong one, else taken with Enter. Returns the proposals taken.
async function labelMarks(page, counted, labelOf) {
  let taken = 0;
  for (let guard = 0; guard < 40 && !(await page.isHidden("#mark-card")); ++guard) {
    const label = labelOf(await offeredValue(page));
    if ((await page.inputValue("#mark-label")) === label) {
      ++taken;
    } else {
      await counted.type(label);
    }
    await counted.press("Enter");
  }
  assert.ok(await page.isHidden("#mark-card"), "the card closes after the last mark");
  return taken;
}

test("the example dial is calibrated in at most 20 actions, and the saved table puts the needle on every mark",
  async () => {
    const page = await h.openDial(browser, "calibrate-fast", [panelFile, "--settings", settings]);
    await page.evaluate(() => document.addEventListener("securitypolicyviolation",
      (event) => { window.violations = (window.violations ?? 0) + 1; console.log(event.violatedDirective); }));
    await stubFilePicker(page);
    const counted = author(page);
    // Click the first mark, a little beside it: the click snaps to it.
    const besideTheFirst = geometry.angleForPanelValue(0) + 0.6;
    await counted.clickAt(await h.toPage(page, geometry.pointOnDial(besideTheFirst, MARK_RADIUS)));
    const speedOf = (value) => String(SPEEDS[markValues.indexOf(value)]);
    const taken = await labelMarks(page, counted, speedOf);
    await counted.click("#save");
    await page.waitForFunction(() => window.filesWritten.length === 1 && window.filesWritten[0].closed);
    console.log(`  measured: actions to calibrate the example dial (17 marks, 9 major): ${counted.actions} ` +
      `(${taken} proposed labels taken with Enter); about 50 before`);
    assert.ok(counted.actions <= 20, `${counted.actions} actions`);

    // The bytes written are the text the page shows, and the needle rests
    // on every mark, minor ones included.
    const shown = await page.textContent("#csv-text");
    const [file] = await writtenFiles(page);
    assert.equal(Buffer.from(file.data).toString("utf8"), shown);
    const saved = path.join(h.scratch("calibrate-fast"), "meter.csv");
    fs.writeFileSync(saved, Buffer.from(file.data));
    assert.deepEqual(h.evalTable(saved, SPEEDS), markValues);
    assert.match(await page.textContent("#point-message"), /Saved meter\.csv/);
    assert.equal(await page.evaluate(() => window.violations ?? 0), 0);
    await h.screenshot(page, "calibrate-fast");
    assert.deepEqual(page.errors, []);
  });

test("an mph scale on a km/h input: the unit chosen once, labels converted exactly, each mark shown", async () => {
  const page = await h.openDial(browser, "calibrate-mph", [panelFile, "--settings", settings]);
  const counted = author(page);
  // The example's marks read as 0, 10, ... 160 mph.
  ++counted.actions;
  await page.selectOption("#scale-unit", { label: "mph" });
  await counted.clickAt(await h.toPage(page, geometry.pointOnDial(geometry.angleForPanelValue(0), MARK_RADIUS)));
  const mphOf = (value) => String(SPEEDS[markValues.indexOf(value)]);
  await labelMarks(page, counted, mphOf);
  console.log(`  measured: actions to label the example's major marks in mph on a km/h input: ${counted.actions}`);
  assert.ok(counted.actions <= 20, `${counted.actions} actions`);

  const points = await h.pagePoints(page);
  const majors = SPEEDS.filter((speed) => speed % 20 === 0);
  // Exact decimal products, not 1.609344 times the label in doubles.
  const keys = ["0", "32.18688", "64.37376", "96.56064", "128.74752", "160.9344", "193.12128", "225.30816",
    "257.49504"].map(Number);
  assert.deepEqual(points.map(([key]) => key), keys);
  const saved = path.join(h.scratch("calibrate-mph"), "meter.csv");
  fs.writeFileSync(saved, await page.textContent("#csv-text"));
  // At each point's own input the plug-in shows the mark's value, some
  // through the half-unit value that check advises.
  assert.deepEqual(h.evalTable(saved, keys), majors.map((speed) => markValues[SPEEDS.indexOf(speed)]));
  const read = h.checkPoints(saved);
  assert.doesNotMatch(read.stdout, /shows \d+, not/);
  assert.match(await page.textContent("#point-message"), /mph is [\d.]+ km\/h/);
  assert.deepEqual(page.errors, []);
});

test("divide evenly: the marks between two points get even labels at even angles, one undo step", async () => {
  const folder = h.scratch("divide");
  const ends = h.tableFile(folder, "ends.csv", ["0,0", "160,250"]);
  const page = await h.openDial(browser, "calibrate-divide", [panelFile, "--table", ends, "--settings", settings]);
  await page.click('#point-rows tr[data-key="0"]');
  assert.equal(await page.inputValue("#divide-from"), "0");
  assert.equal(await page.inputValue("#divide-to"), "160");
  await page.fill("#divide-parts", "5");
  await page.click("#divide");
  assert.deepEqual(await h.pagePoints(page), [[0, 0], [32, 50], [64, 100], [96, 150], [128, 200], [160, 250]]);
  await page.keyboard.press("Control+z");
  assert.deepEqual(await h.pagePoints(page), [[0, 0], [160, 250]]);
  // Fewer than two parts, or an end that is no point, is refused.
  await page.fill("#divide-to", "150");
  await page.click("#divide");
  assert.match(await page.textContent("#point-message"), /two points/);
  assert.deepEqual(await h.pagePoints(page), [[0, 0], [160, 250]]);
  assert.deepEqual(page.errors, []);
});

test("a click beside a mark snaps to it; a press on a point's mark drags that point", async () => {
  const page = await h.openDial(browser, "calibrate-snap", [panelFile, "--table", table, "--settings", settings]);
  // 0.9 degrees past the 30 km/h mark (no point yet): the needle's own
  // angle there would round to another panel value.
  const at30 = markValues[3];
  const beside = geometry.angleForPanelValue(at30) + 0.9;
  assert.notEqual(Math.round(geometry.panelValueForAngle(beside)), at30);
  await page.mouse.click(...(await h.toPage(page, geometry.pointOnDial(beside, MARK_RADIUS))));
  assert.equal(await offeredValue(page), at30);
  // Between 20 and 40, the label 30 is proposed.
  assert.equal(await page.inputValue("#mark-label"), "30");
  await page.keyboard.press("Escape");

  // Drag the mark of 80 (162) itself to where 170 sits.
  const from = await h.toPage(page, geometry.pointOnDial(geometry.angleForPanelValue(162), MARK_RADIUS));
  const to = await h.toPage(page, geometry.pointOnDial(geometry.angleForPanelValue(170), MARK_RADIUS));
  await h.drag(page, from, to);
  assert.deepEqual((await h.pagePoints(page)).find(([key]) => key === 80), [80, 170]);
  assert.deepEqual(page.errors, []);
});

test("Save: the picked file is remembered and replaced whole; Save as picks again; elsewhere it downloads",
  async () => {
    const page = await h.openDial(browser, "save-file", [panelFile, "--table", table, "--settings", settings]);
    await stubFilePicker(page, { cancel: true });
    await page.click("#save");
    await page.waitForFunction(() => window.pickerCalls === 1);
    await page.waitForSelector("#point-message.warn");
    assert.match(await page.textContent("#point-message"), /Not saved/);

    await stubFilePicker(page);
    assert.ok(await page.isVisible("#save-as"));
    const first = await page.textContent("#csv-text");
    await page.keyboard.press("Control+s");
    await page.waitForFunction(() => window.filesWritten[0]?.closed);
    assert.equal(await page.evaluate(() => window.pickerOptions.suggestedName), "meter.csv");
    // A shorter table, saved again: the same file, no picker, all of it anew.
    await page.focus('#point-rows tr[data-key="10"]');
    await page.keyboard.press("Delete");
    const second = await page.textContent("#csv-text");
    assert.ok(second.length < first.length);
    await page.click("#save");
    await page.waitForFunction(() => window.filesWritten[1]?.closed);
    assert.equal(await page.evaluate(() => window.pickerCalls), 1);
    await page.click("#save-as");
    await page.waitForFunction(() => window.filesWritten[2]?.closed);
    assert.equal(await page.evaluate(() => window.pickerCalls), 2);
    const files = await writtenFiles(page);
    assert.deepEqual(files.map((file) => Buffer.from(file.data).toString("utf8")), [first, second, second]);
    assert.match(await page.getAttribute("#save", "title"), /into meter\.csv, replacing it/);

    // Without the picker (Firefox, Safari): a download of the same bytes.
    await page.evaluate(() => {
      window.showSaveFilePicker = undefined;
    });
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
    const downloaded = path.join(h.scratch("save-file"), "meter.csv");
    await download.saveAs(downloaded);
    assert.equal(fs.readFileSync(downloaded, "utf8"), second);
    assert.match(await page.getAttribute("meta[http-equiv='Content-Security-Policy']", "content"),
      /default-src 'none'/);
    assert.deepEqual(page.errors, []);
  });
