// The page by itself (dial.html, no files inside) given a train folder: a
// plug-in loader listing two meters, a Shift_JIS panel file naming Japanese
// images (one with the byte of '\' inside a character), BMP images. The
// folder set on the folder input and chosen through the folder picker (a
// stand-in File System Access API that keeps what is written); each
// meter's needle picked, calibrated and saved, and the saved table read back
// by meterctl check; the page's data the same as meterctl dial's; what the
// page says when files are missing. No script error and no request.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, test } = require("node:test");
const { ROOT, TRAIN, checkPoints, launch, newPage, pagePoints, scratch, screenshot } = require("./harness.js");
const { METER_DESCRIPTION, dll, trainFiles, writeFolder } = require("./train_fixture.js");

const BUILD = process.env.METER_BUILD_DIR;
const PAGE = path.join(BUILD, "dial.html");

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

// The page by itself, opened from file://; errors collects script errors
// and requests. init runs in the page before its script.
async function openPage(init = null, arg = null) {
  // In English whatever the machine's language: the page speaks the browser's.
  const page = await newPage(browser, { viewport: { width: 1366, height: 900 } });
  if (init) await page.addInitScript(init, arg);
  await page.goto(`file://${PAGE}`);
  await page.waitForSelector("body[data-ready]");
  assert.equal(await page.getAttribute("body", "data-ready"), "folder", page.errors.join("\n"));
  return page;
}

async function meters(page) {
  return page.$$eval("#train-meters .train-meter", (items) => items.map((item) => ({
    heading: item.querySelector("h3").textContent,
    needles: [...item.querySelectorAll("li")].map((li) => li.textContent),
  })));
}

async function problems(page) {
  return page.$$eval("#train-problems li", (items) => items.map((item) => ({ code: item.dataset.code, text: item.textContent })));
}

// Picks the needle (in the report's order), adds a point through the
// point form and waits for the calibration to stand ready.
async function calibrate(page, needle, point) {
  await page.evaluate(() => delete document.body.dataset.ready);
  await page.click(`#train-meters button[data-needle="${needle}"]`);
  await page.waitForSelector("body[data-ready]");
  assert.equal(await page.getAttribute("body", "data-ready"), "true", page.errors.join("\n"));
  await page.fill("#point-key", String(point[0]));
  await page.fill("#point-value", String(point[1]));
  await page.click("#point-set");
}

test("the folder set on the folder input: both meters' needles listed; each calibrated and downloaded", async () => {
  const folder = writeFolder(path.join(scratch("train-input"), "Train"), trainFiles());
  const page = await openPage();
  await page.setInputFiles("#train-input", folder);
  await page.waitForSelector("#train-meters .train-meter");
  assert.deepEqual(await meters(page), [
    { heading: "Meter plugins/speed.dll, slot 20 (ats20) (listed by plugins/detailmodules.txt)",
      needles: ["the [Needle] at panel2.cfg line 4, Subject ats20 Calibrate"] },
    { heading: "Meter plugins/pressure.dll, slot 21 (ats21) (listed by plugins/detailmodules.txt)",
      needles: ["the [Needle] at panel2.cfg line 16, Subject ATS21 Calibrate"] },
  ]);
  assert.deepEqual(await problems(page), []);

  const saved = scratch("train-downloads");
  for (const [needle, name, point, expected] of [
    [0, "speed.csv", [50, 80], [[0, 0], [50, 80], [100, 150]]],
    [1, "pressure.csv", [200, 250], [[0, 0], [200, 250]]],
  ]) {
    await calibrate(page, needle, point);
    assert.deepEqual(await pagePoints(page), expected);
    // Without the folder's handle Save downloads the table and says where it goes.
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
    assert.equal(download.suggestedFilename(), name);
    const file = path.join(saved, name);
    await download.saveAs(file);
    assert.match(await page.textContent("#point-message"),
      new RegExp(`Downloaded ${name} .*: put it into Train/plugins, replacing the ${name} there`));
    const check = checkPoints(file);
    assert.deepEqual(check.points, expected, check.stdout);
  }
  await screenshot(page, "train-pressure");
  // The images were found by their Shift_JIS names: no warning of a missing one.
  assert.doesNotMatch((await page.textContent("#warnings")) ?? "", /cannot find/);
  assert.deepEqual(page.errors, []);
});

test("the page's data from the dropped folder is meterctl dial's for the same folder", async () => {
  const parent = scratch("train-same");
  const folder = writeFolder(path.join(parent, "Train"), trainFiles());
  const { loadCore } = await import("../../tools/dial/core.js");
  const { isNeeded } = await import("../../tools/dial/folder.js");
  const core = await loadCore(fs.readFileSync(path.join(ROOT, "build", "dial-core", "dial_core.wasm")));
  const files = Object.entries(trainFiles()).filter(([name]) => isNeeded(name))
    .map(([name, bytes]) => ({ path: name, bytes: new Uint8Array(bytes) }));
  const report = core.trainReport(files);
  assert.equal(report.needles.length, 2);
  for (const [needle, meter] of [[0, "speed"], [1, "pressure"]]) {
    const written = path.join(parent, `${meter}.html`);
    // From the train folder's parent, so that meterctl names the files "Train/...", as the page does.
    const { execFileSync } = require("node:child_process");
    execFileSync(path.join(BUILD, "meterctl"), ["dial", "Train", "--meter", meter, "-o", written],
      { cwd: parent, stdio: "ignore" });
    const html = fs.readFileSync(written, "utf8");
    const embedded = html.match(/<script type="application\/json" id="dial-data">(.*?)<\/script>/s)[1];
    const made = core.dialPage(needle, "Train");
    assert.equal(made.error, undefined);
    assert.deepEqual(made.data, JSON.parse(embedded));
  }
  assert.ok(fs.existsSync(folder));
});

// A stand-in for the File System Access API's folder picker: a folder of
// these files whose writes are kept in window.saved (path -> text), each
// write going to a swap file that replaces the file on close. failWrites
// makes every write fail; permission is what the browser says of writing
// into it.
function standInPicker({ root, files, failWrites, permission = "granted" }) {
  const contents = new Map(Object.entries(files).map(([name, base64]) =>
    [name, Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))]));
  window.saved = {};
  window.aborted = 0;
  const fileHandle = (filePath, name) => ({
    kind: "file",
    name,
    getFile: async () => new File([contents.get(filePath)], name),
    createWritable: async () => {
      let swap = new Uint8Array(0);
      return {
        write: async (bytes) => {
          if (failWrites) throw new Error("the disk is full");
          swap = new Uint8Array(bytes);
        },
        close: async () => {
          contents.set(filePath, swap);
          window.saved[filePath] = new TextDecoder().decode(swap);
        },
        abort: async () => {
          window.aborted += 1;
        },
      };
    },
  });
  const directoryHandle = (prefix, name) => ({
    kind: "directory",
    name,
    // "prompt": the author is asked, and refuses.
    queryPermission: async () => permission,
    requestPermission: async () => "denied",
    async *values() {
      const seen = new Set();
      for (const filePath of contents.keys()) {
        if (!filePath.startsWith(prefix)) continue;
        const [first, ...rest] = filePath.slice(prefix.length).split("/");
        if (seen.has(first)) continue;
        seen.add(first);
        yield rest.length ? directoryHandle(`${prefix}${first}/`, first) : fileHandle(filePath, first);
      }
    },
    getDirectoryHandle: async (child) => directoryHandle(`${prefix}${child}/`, child),
    getFileHandle: async (child) => fileHandle(`${prefix}${child}`, child),
  });
  window.showDirectoryPicker = async () => directoryHandle("", root);
}

// Drops the stand-in folder as Chromium hands a dropped folder over: an item
// whose getAsFileSystemHandle gives the folder's handle.
async function dropStandIn(page) {
  await page.evaluate(async () => {
    const directory = await window.showDirectoryPicker();
    const drop = new Event("drop", { cancelable: true });
    const item = { kind: "file", getAsFileSystemHandle: async () => directory, webkitGetAsEntry: () => null };
    Object.defineProperty(drop, "dataTransfer", { value: { items: [item] } });
    document.dispatchEvent(drop);
  });
}

for (const [how, open] of [["chosen with the folder picker", (page) => page.click("#train-choose")],
  ["dropped", dropStandIn]]) {
  test(`the folder ${how}: Save replaces the meter's table in it, whole`, async () => {
    const files = Object.fromEntries(Object.entries(trainFiles()).map(([name, bytes]) => [name, bytes.toString("base64")]));
    const page = await openPage(standInPicker, { root: "Train", files, failWrites: false });
    await open(page);
    await page.waitForSelector("#train-meters .train-meter");
    await savesIntoTheFolder(page);
  });
}

async function savesIntoTheFolder(page) {
  const saved = scratch("train-picked");
  for (const [needle, name, point, expected] of [
    [0, "speed.csv", [25, 40], [[0, 0], [25, 40], [100, 150]]],
    [1, "pressure.csv", [10, 30], [[0, 0], [10, 30]]],
  ]) {
    await calibrate(page, needle, point);
    await page.click("#save");
    await page.waitForFunction((file) => window.saved[file] !== undefined, `plugins/${name}`);
    assert.match(await page.textContent("#point-message"), new RegExp(`Train/plugins/${name}`));
    const file = path.join(saved, name);
    fs.writeFileSync(file, await page.evaluate((key) => window.saved[key], `plugins/${name}`));
    const check = checkPoints(file);
    assert.equal(check.status, 0, check.stdout);
    assert.deepEqual(check.points, expected, check.stdout);
  }
  assert.deepEqual(page.errors, []);
}

test("a write that fails leaves the table as it was and says so", async () => {
  const files = Object.fromEntries(Object.entries(trainFiles()).map(([name, bytes]) => [name, bytes.toString("base64")]));
  const page = await openPage(standInPicker, { root: "Train", files, failWrites: true });
  await page.click("#train-choose");
  await page.waitForSelector("#train-meters .train-meter");
  await calibrate(page, 0, [25, 40]);
  await page.click("#save");
  await page.waitForFunction(() => window.aborted === 1);
  assert.match(await page.textContent("#point-message"), /the disk is full/);
  assert.deepEqual(await page.evaluate(() => window.saved), {});
  assert.deepEqual(page.errors, []);
});

test("a folder the author does not let the page change: Save downloads the table instead", async () => {
  const files = Object.fromEntries(Object.entries(trainFiles()).map(([name, bytes]) => [name, bytes.toString("base64")]));
  const page = await openPage(standInPicker, { root: "Train", files, failWrites: false, permission: "prompt" });
  await dropStandIn(page);
  await page.waitForSelector("#train-meters .train-meter");
  await calibrate(page, 1, [10, 30]);
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
  assert.equal(download.suggestedFilename(), "pressure.csv");
  assert.match(await page.textContent("#point-message"), /put it into Train\/plugins, replacing the pressure\.csv there/);
  assert.deepEqual(await page.evaluate(() => window.saved), {});
  assert.deepEqual(page.errors, []);
});

test("what the page could not find, naming the files it looked for", async () => {
  const whole = trainFiles();
  const without = (...names) => Object.fromEntries(Object.entries(whole).filter(([name]) => !names.includes(name)));
  const cases = [
    ["no ats.cfg", without("ats.cfg"), [["no-ats-cfg", /no ats\.cfg/]]],
    ["a DLL path that names nothing", { ...whole, "ats.cfg": Buffer.from("plugins\\nothing.dll\r\n") },
      [["dll-not-found", /ats\.cfg names the plug-in DLL "plugins\\nothing\.dll"/]]],
    ["no meter", { ...without("plugins/speed.dll", "plugins/pressure.dll"),
      "plugins/detailmodules.txt": Buffer.from("other.dll\r\n"), "plugins/other.dll": dll("another plug-in") },
    [["no-meter", /plugins\/loader\.dll is not the meter plug-in, and plugins\/detailmodules\.txt names no copy/]]],
    ["no needle on any meter's slot", { ...whole, "panel2.cfg": Buffer.from("[This]\r\nDaytimeImage = x.bmp\r\n") },
      [["image-not-found", /"x\.bmp"/], ["no-needle", /No \[Needle\] of panel2\.cfg shows the slot of plugins\/speed\.dll/]]],
  ];
  for (const [name, files, expected] of cases) {
    const folder = writeFolder(path.join(scratch(`train-missing-${expected[0][0]}`), "Train"), files);
    const page = await openPage();
    await page.setInputFiles("#train-input", folder);
    await page.waitForSelector("#train-problems li");
    const said = await problems(page);
    for (const [code, text] of expected) {
      const found = said.find((problem) => problem.code === code);
      assert.ok(found, `${name}: ${JSON.stringify(said)}`);
      assert.match(found.text, text, name);
    }
    assert.equal(await page.$$eval("#train-meters button", (buttons) => buttons.length), 0, name);
    assert.deepEqual(page.errors, [], name);
    await page.context().close();
  }
});

test("the example train folder, with a copy of the plug-in beside its settings, is dropped and calibrated", async () => {
  const folder = path.join(scratch("train-example"), "train");
  fs.cpSync(TRAIN, folder, { recursive: true });
  fs.writeFileSync(path.join(folder, "plugin", "meter.dll"), dll(METER_DESCRIPTION));
  const page = await openPage();
  await page.setInputFiles("#train-input", folder);
  await page.waitForSelector("#train-meters .train-meter");
  assert.deepEqual(await meters(page), [{ heading: "Meter plugin/meter.dll, slot 20 (ats20)",
    needles: ["the [Needle] at panel2.cfg line 16, Subject ats20 Calibrate"] }]);
  assert.deepEqual(await problems(page), []);
  await calibrate(page, 0, [165, 260]);
  const points = await pagePoints(page);
  assert.deepEqual(points.at(-1), [165, 260]);
  await screenshot(page, "train-example");
  assert.deepEqual(page.errors, []);
});
