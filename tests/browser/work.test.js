// No work lost, and no file replaced unseen, on the page by itself given a
// train of two meters behind a plug-in loader (train_fixture.js), in a real
// folder that the page reads and writes through a stand-in File System
// Access API (folder_access.js) and meterctl changes between saves: each
// meter's unsaved points and undo steps kept from needle to needle, the
// needles with unsaved points marked; a reload asks first, and the draft is
// offered back when the folder is opened again; a Save after the table
// changed on disk shows what changed and does what the author chooses; a
// Save reads the file back. In English and Japanese where the words matter.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, test } = require("node:test");
const h = require("./harness.js");
const { trainFiles, writeFolder } = require("./train_fixture.js");
const { diskFolder } = require("./folder_access.js");

const PAGE = path.join(process.env.METER_BUILD_DIR, "dial.html");

// The words the tests look for, in each language.
const WORDS = {
  en: {
    unsaved: /speed\.csv: points not saved/,
    offer: /Train\/plugins\/speed\.csv: 3 point\(s\) from \d{4}-\d\d-\d\d \d\d:\d\d, not saved \(1 change\(s\)/,
    fileChanged: /The table has changed since/,
    taken: /1 change\(s\) taken back, not saved yet/,
    changedHeading: "Train/plugins/speed.csv is not as the page read it",
    changedSays: /meterctl point .*: 1 change\(s\) to its points/,
    none: "none",
    notSaved: /Not saved: Train\/plugins\/speed\.csv stays as it is/,
    took: /Took the changes of Train\/plugins\/speed\.csv into the page \(1 change\(s\)\): 5 point\(s\), not saved yet/,
    savedBack: /Saved Train\/plugins\/speed\.csv: \d+ point\(s\)\. Read back, the file holds the points the page shows\./,
    count: (count, unsaved) => (unsaved ? `(${count}, not saved)` : `(${count})`),
    save: "Save speed.csv",
  },
  ja: {
    unsaved: /speed\.csv: 未保存の校正点があります/,
    offer: /Train\/plugins\/speed\.csv: \d{4}-\d\d-\d\d \d\d:\d\d の校正点 3 個、未保存 \(校正表からの変更 1 件\)/,
    fileChanged: /その後校正表が変わっています/,
    taken: /変更 1 件を取り戻しました/,
    changedHeading: "Train/plugins/speed.csv はページが読んだときと違います",
    changedSays: /meterctl point.*校正点の変更は 1 件です/,
    none: "なし",
    notSaved: /保存していません。Train\/plugins\/speed\.csv はそのままです/,
    took: /Train\/plugins\/speed\.csv の変更をページに取り込みました \(変更 1 件\)。校正点 5 個、まだ保存していません/,
    savedBack: /Train\/plugins\/speed\.csv を保存しました: 校正点 \d+ 個。読み直して/,
    count: (count, unsaved) => (unsaved ? `(${count}、未保存)` : `(${count})`),
    save: "speed.csv を保存",
  },
};
const LOCALES = { en: "en-US", ja: "ja-JP" };

let browser;
before(async () => {
  browser = await h.launch();
});
after(async () => {
  await browser?.close();
});

// The train folder on disk, fresh for a test.
function trainFolder(name) {
  return writeFolder(path.join(h.scratch(name), "Train"), trainFiles());
}

// The page by itself in a language, its folder picker picking folder.
async function openPage(folder, language) {
  const page = await h.newPage(browser, { viewport: { width: 1366, height: 900 }, locale: LOCALES[language] });
  await diskFolder(page, folder);
  await page.goto(`file://${PAGE}`);
  await page.waitForSelector("body[data-ready]");
  assert.equal(await page.getAttribute("body", "data-ready"), "folder", page.errors.join("\n"));
  return page;
}

async function chooseFolder(page) {
  await page.evaluate(() => delete document.body.dataset.ready);
  await page.click("#train-choose");
  await page.waitForSelector("body[data-ready='folder']");
  await page.waitForSelector("#train-meters .train-meter");
}

async function pickNeedle(page, needle) {
  await page.evaluate(() => delete document.body.dataset.ready);
  await page.click(`#train-meters button[data-needle="${needle}"]`);
  await page.waitForSelector("body[data-ready]");
  assert.equal(await page.getAttribute("body", "data-ready"), "true", page.errors.join("\n"));
}

async function setPoint(page, [key, value]) {
  await page.fill("#point-key", String(key));
  await page.fill("#point-value", String(value));
  await page.click("#point-set");
}

// Which needles the list marks as having unsaved points, and the words.
async function unsavedMarks(page) {
  return page.$$eval("#train-meters li", (items) => items.map((item) => ({
    unsaved: item.dataset.unsaved === "true", text: item.querySelector(".unsaved").textContent,
  })));
}

// Saves and waits for Save's word.
async function save(page) {
  await page.evaluate(() => {
    document.getElementById("point-message").textContent = "";
  });
  await page.click("#save");
  await page.waitForFunction(() => document.getElementById("point-message").textContent !== "" ||
    document.getElementById("changed").open);
}

const tableOnDisk = (folder, name) => path.join(folder, "plugins", name);

for (const language of ["en", "ja"]) {
  const words = WORDS[language];

  test(`${language}: going from needle to needle keeps each meter's unsaved points and undo steps, the list marks them`,
    async () => {
      const folder = trainFolder(`work-switch-${language}`);
      const page = await openPage(folder, language);
      await chooseFolder(page);
      await pickNeedle(page, 0);
      assert.equal(await page.textContent("#save"), words.save, "Save names the table it writes");
      await setPoint(page, [50, 80]);
      await setPoint(page, [60, 90]);
      assert.equal(await page.textContent("#point-count"), words.count(4, true));
      await pickNeedle(page, 1);
      assert.deepEqual(await h.pagePoints(page), [[0, 0]]);
      await setPoint(page, [10, 30]);
      const marks = await unsavedMarks(page);
      assert.deepEqual(marks.map((mark) => mark.unsaved), [true, true]);
      assert.match(marks[0].text, words.unsaved);

      // Back on the speedometer: its points, and its own undo steps.
      await pickNeedle(page, 0);
      assert.deepEqual(await h.pagePoints(page), [[0, 0], [50, 80], [60, 90], [100, 150]]);
      await page.click("#undo");
      assert.deepEqual(await h.pagePoints(page), [[0, 0], [50, 80], [100, 150]]);
      await page.click("#undo");
      assert.deepEqual(await h.pagePoints(page), [[0, 0], [100, 150]]);
      assert.equal(await page.isDisabled("#undo"), true, "the pressure gauge's step is its own");
      assert.deepEqual((await unsavedMarks(page)).map((mark) => mark.unsaved), [false, true]);
      await page.click("#redo");
      await page.click("#redo");
      await pickNeedle(page, 1);
      assert.deepEqual(await h.pagePoints(page), [[0, 0], [10, 30]]);
      await page.keyboard.press("Control+z");
      assert.deepEqual(await h.pagePoints(page), [[0, 0]]);

      // Saved, the speedometer is no longer marked.
      await pickNeedle(page, 0);
      await save(page);
      assert.match(await page.textContent("#point-message"), words.savedBack);
      assert.deepEqual(h.checkPoints(tableOnDisk(folder, "speed.csv")).points,
        [[0, 0], [50, 80], [60, 90], [100, 150]]);
      assert.deepEqual((await unsavedMarks(page)).map((mark) => mark.unsaved), [false, false]);
      assert.equal(await page.textContent("#point-count"), words.count(4, false));
      await h.screenshot(page, `work-switch-${language}`);
      assert.deepEqual(page.errors, []);
      await page.context().close();
    });

  test(`${language}: a reload with unsaved points asks first; the folder opened again offers them back`, async () => {
    const folder = trainFolder(`work-reload-${language}`);
    const page = await openPage(folder, language);
    await chooseFolder(page);
    await pickNeedle(page, 0);
    await setPoint(page, [50, 80]);
    const asked = [];
    page.on("dialog", async (dialog) => {
      asked.push(dialog.type());
      await dialog.accept();
    });
    await page.reload();
    await page.waitForSelector("body[data-ready='folder']");
    assert.deepEqual(asked, ["beforeunload"]);

    // Meanwhile the table changed on disk: the points taken back are made in it.
    h.meterctl(["point", tableOnDisk(folder, "speed.csv"), "40", "70"]);
    await chooseFolder(page);
    await page.waitForSelector("#drafts:not([hidden])");
    const offer = await page.textContent("#draft-list li");
    assert.match(offer, words.offer);
    assert.match(offer, words.fileChanged);
    await h.screenshot(page, `work-offer-${language}`);
    await page.click("#draft-list .draft-take");
    assert.match(await page.textContent("#draft-list li"), words.taken);
    assert.deepEqual((await unsavedMarks(page)).map((mark) => mark.unsaved), [true, false]);
    await pickNeedle(page, 0);
    assert.deepEqual(await h.pagePoints(page), [[0, 0], [40, 70], [50, 80], [100, 150]]);
    // Taking them back is one step away from the file's points.
    await page.click("#undo");
    assert.deepEqual(await h.pagePoints(page), [[0, 0], [40, 70], [100, 150]]);
    await page.click("#redo");

    // Saved, nothing is offered when the folder is opened again, and leaving asks nothing.
    await save(page);
    assert.match(await page.textContent("#point-message"), words.savedBack);
    await page.reload();
    await page.waitForSelector("body[data-ready='folder']");
    assert.deepEqual(asked, ["beforeunload"]);
    await chooseFolder(page);
    assert.equal(await page.isHidden("#drafts"), true);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test(`${language}: a second Save after meterctl point changed the table shows the change and does as the author says`,
    async () => {
      const folder = trainFolder(`work-changed-${language}`);
      const disk = tableOnDisk(folder, "speed.csv");
      const page = await openPage(folder, language);
      await chooseFolder(page);
      await pickNeedle(page, 0);
      await setPoint(page, [50, 80]);
      await save(page);
      assert.match(await page.textContent("#point-message"), words.savedBack);

      // The cab step: one mark set with meterctl point.
      h.meterctl(["point", disk, "40", "95"]);
      const pointed = fs.readFileSync(disk);
      await setPoint(page, [60, 90]);
      await save(page);
      await page.waitForSelector("#changed[open]");
      assert.equal(await page.textContent("#changed-heading"), words.changedHeading);
      assert.match(await page.textContent("#changed-says"), words.changedSays);
      const rows = await page.$$eval("#changed-rows tr", (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
      assert.deepEqual(rows, [["40", words.none, "95", words.none]]);
      await h.screenshot(page, `work-changed-${language}`);
      // Cancel: the file stays as meterctl left it.
      await page.click("#changed-cancel");
      await page.waitForFunction(() => !document.getElementById("changed").open);
      assert.match(await page.textContent("#point-message"), words.notSaved);
      assert.deepEqual(fs.readFileSync(disk), pointed);

      // Take the file's changes: the page's points and the file's, not saved yet.
      await save(page);
      await page.waitForSelector("#changed[open]");
      await page.click("#changed-take");
      await page.waitForFunction(() => !document.getElementById("changed").open);
      assert.match(await page.textContent("#point-message"), words.took);
      assert.deepEqual(await h.pagePoints(page), [[0, 0], [40, 95], [50, 80], [60, 90], [100, 150]]);
      assert.deepEqual(fs.readFileSync(disk), pointed);
      // The page has now seen the file: Save writes without asking.
      await save(page);
      assert.equal(await page.evaluate(() => document.getElementById("changed").open), false);
      assert.match(await page.textContent("#point-message"), words.savedBack);
      assert.deepEqual(h.checkPoints(disk).points, [[0, 0], [40, 95], [50, 80], [60, 90], [100, 150]]);

      // Another change on disk, and the author keeps the page's points: the file is the page's.
      h.meterctl(["point", disk, "40", "99"]);
      await save(page);
      await page.waitForSelector("#changed[open]");
      assert.deepEqual(await page.$$eval("#changed-rows tr", (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent))),
        [["40", "95", "99", "95"]]);
      await page.click("#changed-keep");
      await page.waitForFunction(() => !document.getElementById("changed").open &&
        document.getElementById("point-message").textContent !== "");
      assert.match(await page.textContent("#point-message"), words.savedBack);
      assert.equal(fs.readFileSync(disk, "utf8"), await page.textContent("#csv-text"));
      assert.deepEqual(page.errors, []);
      await page.context().close();
    });
}

test("a comment changed in the table: the points are the same, and the dialog says what Save drops", async () => {
  const folder = trainFolder("work-comment");
  const disk = tableOnDisk(folder, "pressure.csv");
  const page = await openPage(folder, "en");
  await chooseFolder(page);
  await pickNeedle(page, 1);
  await setPoint(page, [10, 30]);
  fs.writeFileSync(disk, "# gauge pressure\r\n0,0\r\n");
  await save(page);
  await page.waitForSelector("#changed[open]");
  assert.match(await page.textContent("#changed-says"), /other lines changed/);
  assert.equal(await page.isHidden("#changed-take"), true, "nothing to take");
  await page.click("#changed-keep");
  await page.waitForFunction(() => /Read back/.test(document.getElementById("point-message").textContent));
  assert.deepEqual(h.checkPoints(disk).points, [[0, 0], [10, 30]]);
  assert.deepEqual(page.errors, []);
});
