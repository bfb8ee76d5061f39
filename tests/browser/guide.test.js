// The panel-author guides' page steps followed as they are written, on the
// example train folder as the archive holds it: dial.html opened, the
// folder dropped, Calibrate pressed, the first mark clicked and labelled,
// the second labelled, the proposals taken with Enter, Save. The actions
// from the first click to Save are counted, and the count is the one both
// guides give; the saved table puts the needle on every major mark.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, test } = require("node:test");
const h = require("./harness.js");
const { METER_DESCRIPTION, dll } = require("./train_fixture.js");
const { diskFolder } = require("./folder_access.js");

const PAGE = path.join(process.env.METER_BUILD_DIR, "dial.html");
const needle = h.dialNeedle(h.EXAMPLE.panelFile, "ats20");
const MAJOR_SPEEDS = [0, 20, 40, 60, 80, 100, 120, 140, 160];

// The count each guide gives, its lines joined.
function guideCount(name, pattern) {
  const text = fs.readFileSync(path.join(h.EXAMPLES, name), "utf8").replace(/\s*\r?\n\s*/g, " ");
  const match = pattern.exec(text);
  assert.ok(match, `${name} gives no count of actions`);
  return Number(match[1]);
}

let browser;
let geometry;  // the page's own, for the needle
before(async () => {
  browser = await h.launch();
  geometry = (await h.pageGeometry())(needle);
});
after(async () => {
  await browser?.close();
});

// Drops the folder the stand-in picker holds, as Chromium hands a dropped
// folder over.
async function dropFolder(page) {
  await page.evaluate(async () => {
    const directory = await window.showDirectoryPicker();
    const drop = new Event("drop", { cancelable: true });
    const item = { kind: "file", getAsFileSystemHandle: async () => directory, webkitGetAsEntry: () => null };
    Object.defineProperty(drop, "dataTransfer", { value: { items: [item] } });
    document.dispatchEvent(drop);
  });
}

test("both guides give the count of actions that following their steps on the example takes", async () => {
  const counts = [
    guideCount("panel-author-guide.txt", /the example's speedometer takes (\d+) clicks and keys/),
    guideCount("panel-author-guide-ja.txt", /クリックとキーは (\d+) 回です/),
  ];
  assert.equal(counts[1], counts[0], "the guides say the same");
  const markValues = h.evalTable(h.EXAMPLE.table, MAJOR_SPEEDS);
  // The example as shipped (its table has the points), and a new meter's (no table yet).
  for (const withTable of [true, false]) {
    const folder = path.join(h.scratch(`guide-${withTable ? "example" : "new"}`), "train");
    fs.cpSync(h.TRAIN, folder, { recursive: true });
    fs.writeFileSync(path.join(folder, "plugin", "meter.dll"), dll(METER_DESCRIPTION));
    if (!withTable) fs.rmSync(path.join(folder, "plugin", "meter.csv"));
    const page = await h.newPage(browser, { viewport: { width: 1366, height: 900 } });
    await diskFolder(page, folder);
    await page.goto(`file://${PAGE}`);
    await page.waitForSelector("body[data-ready='folder']");
    await dropFolder(page);
    await page.waitForSelector("#train-meters button");
    await page.click("#train-meters button");
    await page.waitForSelector("body[data-ready='true']");

    let actions = 0;
    const press = async (key) => {
      ++actions;
      await page.keyboard.press(key);
    };
    const type = async (text) => {
      actions += text.length;
      await page.keyboard.type(text);
    };
    // "click the scale's first mark and type its label (0 ...), Enter"
    ++actions;
    await page.mouse.click(...(await h.toPage(page, geometry.pointOnDial(geometry.angleForPanelValue(0), 170))));
    await page.waitForSelector("#mark-card:not([hidden])");
    await type("0");
    await press("Enter");
    // "Type the second label (20), Enter"
    await type("20");
    await press("Enter");
    // "from then on the page proposes each label (40, 60, ...): Enter takes it"
    for (const speed of MAJOR_SPEEDS.slice(2)) {
      assert.equal(await page.inputValue("#mark-label"), String(speed));
      await press("Enter");
    }
    assert.equal(await page.isHidden("#mark-card"), true, "the card closes after the last major mark");
    ++actions;
    await page.click("#save");
    await page.waitForFunction(() => /Read back/.test(document.getElementById("point-message").textContent));
    console.log(`  measured: actions from the first click to Save (${withTable ? "the example" : "a new meter"}): ` +
      `${actions}`);
    assert.equal(actions, counts[0]);
    const saved = path.join(folder, "plugin", "meter.csv");
    assert.deepEqual(h.evalTable(saved, MAJOR_SPEEDS), markValues);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});
