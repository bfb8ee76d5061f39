// Building the table on the page: clicks on the scale's marks, labels that
// float32 cannot hold, editing, dragging, undo, the saved and copied text
// read back by meterctl, and the warnings.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, test } = require("node:test");
const h = require("./harness");

const { panelFile, table, settings } = h.EXAMPLE;
const needle = h.dialNeedle(panelFile, "ats20");
// The example's marks end 180 pixels from the pivot; 170 is on every mark.
const MARK_RADIUS = 170;

let browser;
let geometry;  // the page's own, for the needle
before(async () => {
  browser = await h.launch();
  geometry = (await h.pageGeometry())(needle);
});
after(async () => {
  await browser.close();
});

function readTable(file) {
  return fs.readFileSync(file, "utf8").split("\n").filter((line) => /^\d/.test(line))
    .map((line) => line.split(",").map(Number));
}

// Clicks the dial at a background point, then types the label into the
// prompt that opens.
async function clickMark(page, angle, label) {
  const [x, y] = await h.toPage(page, geometry.pointOnDial(angle, MARK_RADIUS));
  await page.mouse.click(x, y);
  await page.waitForSelector("#mark-card:not([hidden])");
  await page.keyboard.type(String(label));
  await page.keyboard.press("Enter");
}

test("clicking the example dial's marks and typing their labels gives examples/train/plugin/meter.csv", async () => {
  const page = await h.openDial(browser, "calibrate-clicks", [panelFile, "--settings", settings]);
  assert.deepEqual(await h.pagePoints(page), []);
  const expected = readTable(table);
  // In an order other than the scale's, as an author may go.
  for (const [speed, value] of [...expected].reverse()) {
    await clickMark(page, geometry.angleForPanelValue(value), speed);
  }
  assert.deepEqual(await h.pagePoints(page), expected);
  // A minor mark between two points: the point that keeps the needle there.
  const [at30] = h.evalTable(table, [30]);
  await clickMark(page, geometry.angleForPanelValue(at30), 30);
  assert.deepEqual((await h.pagePoints(page)).find(([key]) => key === 30), [30, at30]);
  await h.screenshot(page, "calibrate-clicks");
  assert.deepEqual(page.errors, []);
});

test("a label that float32 cannot hold gets the value that writes the clicked panel value", async () => {
  const folder = h.scratch("float32-label");
  const ends = h.tableFile(folder, "ends.csv", ["0,0", "100,250"]);
  // The premise: with the integer itself the plug-in writes one less.
  const withInteger = h.tableFile(folder, "integer.csv", ["0,0", "16.09344,30", "100,250"]);
  assert.deepEqual(h.evalTable(withInteger, [16.09344]), [29]);

  const page = await h.openDial(browser, "calibrate-float32", [panelFile, "--table", ends, "--settings", settings]);
  await clickMark(page, geometry.angleForPanelValue(30), "16.09344");
  const point = (await h.pagePoints(page)).find(([key]) => key === 16.09344);
  // 30 writes 29 there; 30.5, the middle of what truncates to 30, writes 30.
  assert.deepEqual(point, [16.09344, 30.5]);
  assert.match(await page.textContent("#point-message"),
    /30 itself would write 29: the plug-in reads 16\.09344 as 16\.0934/);
  // What the page shows and what meterctl computes from the saved text agree.
  await h.setInput(page, 16.09344);
  assert.equal((await h.readout(page)).panelValue, 30);
  const saved = path.join(folder, "saved.csv");
  fs.writeFileSync(saved, await page.textContent("#csv-text"));
  assert.deepEqual(h.evalTable(saved, [16.09344]), [30]);
  // And a label that is exact keeps the integer.
  await clickMark(page, geometry.angleForPanelValue(45), "20");
  assert.deepEqual((await h.pagePoints(page)).find(([key]) => key === 20), [20, 45]);
});

test("points can be edited, removed, dragged on the dial, undone and redone", async () => {
  const page = await h.openDial(browser, "calibrate-edit", [panelFile, "--table", table, "--settings", settings]);
  const original = readTable(table);

  // Edit: select the row of 40, give it 95.
  await page.click('#point-rows tr[data-key="40"]');
  assert.equal(await page.inputValue("#point-key"), "40");
  await page.fill("#point-value", "95");
  await page.click("#point-set");
  assert.deepEqual((await h.pagePoints(page)).find(([key]) => key === 40), [40, 95]);

  // Remove with the keyboard: the selected row, Delete.
  await page.focus('#point-rows tr[data-key="60"]');
  await page.keyboard.press("Delete");
  assert.equal((await h.pagePoints(page)).find(([key]) => key === 60), undefined);

  // Undo both, redo one.
  await page.click("#undo");
  await page.click("#undo");
  assert.deepEqual(await h.pagePoints(page), original);
  await page.click("#redo");
  assert.deepEqual((await h.pagePoints(page)).find(([key]) => key === 40), [40, 95]);
  await page.keyboard.press("Control+z");
  assert.deepEqual(await h.pagePoints(page), original);

  // Drag the tick of 80 (162) to where 170 sits: one step to undo.
  const view = await h.viewOf(page);
  const tickRadius = needle.radius * 1.04 + 8 / view.scale;
  const from = await h.toPage(page, geometry.pointOnDial(geometry.angleForPanelValue(162), tickRadius));
  const to = await h.toPage(page, geometry.pointOnDial(geometry.angleForPanelValue(170), tickRadius));
  await h.drag(page, from, to);
  assert.deepEqual((await h.pagePoints(page)).find(([key]) => key === 80), [80, 170]);
  await page.keyboard.press("Control+z");
  assert.deepEqual(await h.pagePoints(page), original);
  assert.deepEqual(page.errors, []);
});

test("the input is stepped with the keyboard and a mark is made without the mouse", async () => {
  const page = await h.openDial(browser, "calibrate-keyboard", [panelFile, "--table", table, "--settings", settings]);
  assert.equal(await page.getAttribute("#input-slider", "min"), "0");
  assert.equal(await page.getAttribute("#input-slider", "max"), "160");
  await h.setInput(page, 40);
  await page.focus("#input-number");
  await page.keyboard.press("ArrowUp");
  assert.equal(Number(await page.inputValue("#input-number")), 40.1);
  await page.keyboard.press("Shift+ArrowDown");
  assert.equal(Number(await page.inputValue("#input-number")), 39.1);
  assert.equal((await h.readout(page)).panelValue, h.evalTable(table, [39.1])[0]);
  await page.focus("#input-slider");
  await page.keyboard.press("End");
  assert.equal((await h.readout(page)).panelValue, 250);

  // The mark cursor starts at the needle (135 degrees at 160) and turns
  // half a degree a key.
  await page.focus("#dial");
  for (let i = 0; i < 10; ++i) await page.keyboard.press("ArrowLeft");
  await page.keyboard.press("Enter");
  await page.keyboard.type("150");
  await page.keyboard.press("Enter");
  const target = Math.round(geometry.panelValueForAngle(130));
  assert.deepEqual((await h.pagePoints(page)).find(([key]) => key === 150), [150, target]);
});

test("the saved file and the copied text read back by meterctl check as the points shown", async () => {
  const page = await h.openDial(browser, "calibrate-save", [panelFile, "--table", table, "--settings", settings]);
  // Numbers whose shortest text takes an exponent, a sign or many digits.
  const awkward = [["1e21", "1e-7"], ["0.1", "0.30000000000000004"], ["-0", "-0"], ["123456.789", "-5e-324"],
    ["-1.7976931348623157e308", "2.5"], ["33.333333333333336", "2e+9"]];
  for (const [key, value] of awkward) {
    await page.fill("#point-key", key);
    await page.fill("#point-value", value);
    await page.click("#point-set");
    await page.click("#point-set");  // Set twice: the same point, not two
  }
  // What the page must hold: the table's points with these added, -0
  // replacing the point at 0 (one key), in ascending order.
  const expected = readTable(table).filter(([key]) => key !== 0)
    .concat(awkward.map(([key, value]) => [Number(key), Number(value)])).sort((a, b) => a[0] - b[0]);
  const shown = await h.pagePoints(page);
  assert.equal(shown.length, expected.length);
  shown.forEach(([key, value], i) => {
    assert.ok(Object.is(key, expected[i][0]) && Object.is(value, expected[i][1]), `point ${i}: ${[key, value]}`);
  });

  // Saved as a browser without a file picker saves it: downloaded.
  await page.evaluate(() => {
    window.showSaveFilePicker = undefined;
  });
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
  assert.equal(download.suggestedFilename(), "meter.csv");
  const saved = path.join(h.scratch("save"), "meter.csv");
  await download.saveAs(saved);
  const text = fs.readFileSync(saved, "latin1");
  assert.ok(text.startsWith("#"), "a # header line");
  assert.ok(text.endsWith("\r\n"));
  assert.equal(text.split("\r\n").length - 1, text.split("\n").length - 1, "every line ends in CR LF");
  assert.doesNotMatch(text, /Infinity|NaN/);
  // (check may warn about these points' values, but it reads every line.)
  const read = h.checkPoints(saved);
  assert.notEqual(read.status, 2, read.stdout);
  assert.equal(read.points.length, shown.length);
  read.points.forEach(([key, value], i) => {
    assert.ok(Object.is(key, shown[i][0]) && Object.is(value, shown[i][1]),
      `point ${i}: ${[key, value]} vs ${shown[i]}`);
  });

  // Copy where the clipboard API is refused, as on some file:// pages: the
  // fallback hands the clipboard the same text, byte for byte.
  await page.evaluate(() => {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException("refused", "NotAllowedError"));
    const setData = DataTransfer.prototype.setData;
    DataTransfer.prototype.setData = function recordCopy(type, value) {
      document.body.dataset.copied = value;
      return setData.call(this, type, value);
    };
  });
  await page.click("#copy");
  assert.equal(await page.getAttribute("body", "data-copied"), text);
  assert.match(await page.textContent("#point-message"), /Copied/);
  assert.deepEqual(page.errors, []);
});

test("warnings: coarse steps, a needle turning back, another subject, a mark outside the angles", async () => {
  const folder = h.scratch("warnings");
  const turning = h.tableFile(folder, "turning.csv", ["0,0", "10,50", "20,40", "30,60"]);
  const page = await h.openDial(browser, "calibrate-warnings", [panelFile, "--table", turning, "--settings", settings]);
  // The page's own warnings for the points, then the data's.
  const coarse = "One panel unit turns the needle 1.08°, so it moves in visible steps. A wider Minimum..Maximum in " +
    "the panel file (say 0..600, with the table's values scaled to match) gives steps of 0.5° or less.";
  assert.deepEqual(await h.warnings(page), [
    coarse,
    "The panel value rises to 50 at input 10 and falls to 40 at 20: the needle turns back there.",
    "The panel value falls to 40 at input 20 and rises to 60 at 30: the needle turns back there.",
  ]);

  // Fixing the turn removes its warnings.
  await page.fill("#point-key", "20");
  await page.fill("#point-value", "55");
  await page.click("#point-set");
  assert.deepEqual(await h.warnings(page), [coarse]);

  // A mark below the pivot, between the scale's ends.
  const [x, y] = await h.toPage(page, geometry.pointOnDial(180, MARK_RADIUS));
  await page.mouse.click(x, y);
  assert.match(await page.textContent("#mark-message"), /outside the needle's angles/);
  await h.screenshot(page, "calibrate-warnings");

  // A point set from the list beyond the scale's end stays a warning.
  await page.fill("#point-key", "170");
  await page.fill("#point-value", "300");
  await page.click("#point-set");
  assert.deepEqual(await h.warnings(page), [
    coarse, "Point (170, 300) turns the needle outside its angles (-135° to 135°).",
  ]);

  // Another needle than the slot's: the data says so, once.
  const other = await h.openDial(browser, "calibrate-other-needle",
    [panelFile, "--needle", "bc", "--settings", settings]);
  assert.deepEqual(await h.warnings(other), [
    `${panelFile}:31: the needle's Subject is bc, not the plug-in's slot ats20 (OutputPanel 20): ` +
      "the page shows it as if the plug-in fed it",
  ]);
});
