// The page as a newcomer first meets it: while images decode it says what it
// does, step by step, and shows no dial and no value it has not computed;
// the title names the panel or the folder, not a command; Save names the
// table it writes; one folder control says what Save does with the folder;
// the example's end marks lie inside the needle's angles, and Enter walks
// every mark, confirming those that have points.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, test } = require("node:test");
const h = require("./harness.js");
const { trainFiles, writeFolder, dll, METER_DESCRIPTION } = require("./train_fixture.js");

const PAGE = path.join(process.env.METER_BUILD_DIR, "dial.html");
const { panelFile, table, settings } = h.EXAMPLE;
const needle = h.dialNeedle(panelFile, "ats20");

let browser;
let geometry;  // the page's own, for the needle
before(async () => {
  browser = await h.launch();
  geometry = (await h.pageGeometry())(needle);
});
after(async () => {
  await browser?.close();
});

// Holds every image's decoding until window.releaseDecodes() is called,
// as a large image's takes seconds.
function holdDecodes() {
  const decode = HTMLImageElement.prototype.decode;
  const held = [];
  window.decodesHeld = () => held.length;
  window.releaseDecodes = () => {
    HTMLImageElement.prototype.decode = decode;
    for (const go of held.splice(0)) go();
  };
  HTMLImageElement.prototype.decode = function heldDecode() {
    return new Promise((resolve, reject) => held.push(() => decode.call(this).then(resolve, reject)));
  };
}

// What shows while the page is busy: its line (without the seconds it adds
// after the first, which a busy machine reaches before the test looks),
// whether the calibration is visible, and the needle's readout.
async function shown(page) {
  return page.evaluate(() => ({
    busy: document.getElementById("busy").hidden ? null
      : document.getElementById("busy-text").textContent.replace(/(, \d+ s|、\d+ 秒)$/, ""),
    layout: getComputedStyle(document.querySelector("main")).visibility,
    panelValue: document.getElementById("panel-value").textContent,
    angle: document.getElementById("needle-angle").textContent,
  }));
}

test("while the panel's picture decodes the page says so, and shows no dial and no needle value", async () => {
  // The page meterctl wrote, in Japanese.
  const file = path.join(h.OUT, "first-contact-busy.html");
  h.meterctl(["dial", panelFile, "--table", table, "--settings", settings, "-o", file]);
  const page = await h.newPage(browser, { locale: "ja-JP" });
  await page.addInitScript(holdDecodes);
  await page.goto(`file://${file}`);
  await page.waitForFunction(() => window.decodesHeld?.() > 0);
  assert.deepEqual(await shown(page), {
    busy: "パネルの画像 (1024 × 768 ピクセル) を展開しています… (手順 2/4)", layout: "hidden", panelValue: "", angle: "",
  });
  await page.evaluate(() => window.releaseDecodes());
  await page.waitForSelector("body[data-ready='true']");
  assert.deepEqual(await shown(page), { busy: null, layout: "visible", panelValue: "0", angle: "-135°" });
  assert.deepEqual(page.errors, []);
  await page.context().close();

  // The page by itself: a second needle picked while the first is shown
  // hides the first one's dial and values until its own are computed.
  const folder = writeFolder(path.join(h.scratch("first-contact-busy"), "Train"), trainFiles());
  const alone = await h.newPage(browser);
  await alone.goto(`file://${PAGE}`);
  await alone.waitForSelector("body[data-ready='folder']");
  await alone.setInputFiles("#train-input", folder);
  await alone.waitForSelector("#train-meters button");
  await alone.click('#train-meters button[data-needle="0"]');
  await alone.waitForSelector("body[data-ready='true']");
  await alone.evaluate(holdDecodes);
  await alone.click('#train-meters button[data-needle="1"]');
  await alone.waitForFunction(() => window.decodesHeld() > 0);
  const busy = await shown(alone);
  assert.match(busy.busy, /^Decoding the panel's picture, 600 × 300 pixels… \(step 2 of 4\)/);
  assert.equal(busy.layout, "hidden");
  await h.screenshot(alone, "first-contact-busy");
  await alone.evaluate(() => window.releaseDecodes());
  await alone.waitForFunction(() => !document.body.dataset.busy);
  assert.equal((await shown(alone)).layout, "visible");
  assert.deepEqual(alone.errors, []);
});

test("the title names the panel or the folder; Save names the table it writes", async () => {
  const folder = h.scratch("first-contact-title");
  const other = path.join(folder, "speedo.csv");
  fs.copyFileSync(table, other);
  const page = await h.openDial(browser, "first-contact-title", [panelFile, "--table", other, "--settings", settings]);
  // meterctl names the panel file as it was given.
  assert.equal(await page.title(), `${panelFile}: ats20`);
  assert.equal(await page.textContent("#title"), `${panelFile}: needle ats20 (line 16)`);
  assert.equal(await page.textContent("#save"), "Save speedo.csv");
  assert.equal(await page.textContent("#csv-summary"), "speedo.csv as it will be saved");
  await page.context().close();

  const alone = await h.newPage(browser);
  await alone.goto(`file://${PAGE}`);
  await alone.waitForSelector("body[data-ready='folder']");
  assert.equal(await alone.title(), "Needle calibration");
  const train = path.join(folder, "Train");
  fs.cpSync(h.TRAIN, train, { recursive: true });
  fs.writeFileSync(path.join(train, "plugin", "meter.dll"), dll(METER_DESCRIPTION));
  await alone.setInputFiles("#train-input", train);
  await alone.waitForSelector("#train-meters button");
  assert.equal(await alone.title(), "Train: needle calibration");
  await alone.click("#train-meters button");
  await alone.waitForSelector("body[data-ready='true']");
  assert.equal(await alone.title(), "Train/panel2.cfg: ats20");
  assert.doesNotMatch(await alone.textContent("header"), /meterctl/);
  assert.deepEqual(alone.errors, []);
});

test("one folder control, which says what Save will do with the folder", async () => {
  for (const [picker, note] of [[true, /Save then replaces each meter's table in that folder/],
    [false, /This browser cannot write into a folder: Save downloads the table and says where to put it/]]) {
    const page = await h.newPage(browser);
    if (!picker) await page.addInitScript(() => delete window.showDirectoryPicker);
    await page.goto(`file://${PAGE}`);
    await page.waitForSelector("body[data-ready='folder']");
    const controls = await page.$$eval("#train button, #train input", (nodes) => nodes.filter((node) =>
      node.checkVisibility()).map((node) => node.id));
    assert.deepEqual(controls, ["train-choose"]);
    assert.match(await page.textContent("#train-save-note"), note);
    if (!picker) {
      // Without the folder picker the control opens the folder input.
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#train-choose")]);
      assert.equal(chooser.isMultiple(), true);
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test("the example's end marks are inside its angles; Enter walks every major mark, confirming those with points",
  async () => {
    const page = await h.openDial(browser, "first-contact-marks", [panelFile, "--table", table, "--settings", settings]);
    const before = await h.pagePoints(page);
    await page.mouse.click(...(await h.toPage(page, geometry.pointOnDial(-135, 170))));
    await page.waitForSelector("#mark-card:not([hidden])");
    const offered = [];
    for (let guard = 0; guard < 20 && !(await page.isHidden("#mark-card")); ++guard) {
      offered.push({
        value: Number(/panel value (-?\d+)/.exec(await page.textContent("#mark-where"))[1]),
        label: await page.inputValue("#mark-label"),
        said: await page.textContent("#mark-message"),
      });
      await page.keyboard.press("Enter");
    }
    // The 0 and 160 marks lie at the needle's ends: nothing is said of them.
    assert.deepEqual(offered, [[0, "0"], [45, "20"], [92, "40"], [130, "60"], [162, "80"], [190, "100"], [214, "120"],
      [234, "140"], [250, "160"]].map(([value, label]) => ({ value, label, said: "" })));
    assert.deepEqual(await h.pagePoints(page), before, "each mark's point confirmed as it was");
    assert.equal(await page.isDisabled("#undo"), true, "confirming changes nothing to undo");
    assert.deepEqual(page.errors, []);
  });
