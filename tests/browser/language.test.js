// The page's languages: under a Japanese browser every word it shows is
// Japanese (names of files, keys, keywords and units aside, and what
// meterctl says in English, marked lang="en"); the switch changes the
// language and is remembered; numbers keep "." in every language.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, test } = require("node:test");
const h = require("./harness");

const { panelFile, table, settings } = h.EXAMPLE;
const needle = h.dialNeedle(panelFile, "ats20");
const allowed = JSON.parse(fs.readFileSync(path.join(__dirname, "..", "page", "ja_allowed.json"), "utf8"));

let browser;
let geometry;  // the page's own, for the needle
before(async () => {
  browser = await h.launch();
  geometry = (await h.pageGeometry())(needle);
});
after(async () => {
  await browser.close();
});

// Every text the page shows or says to a screen reader: text nodes, the
// attributes people read, the options and the document's title. Elements
// marked lang="en" (meterctl's own words, the table file's text) and the
// script and data elements are left out.
async function shownTexts(page) {
  return page.evaluate(() => {
    const texts = [document.title];
    const skip = (element) => element.closest("script, style, [lang='en']") !== null;
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!skip(node.parentElement) && node.textContent.trim() !== "") texts.push(node.textContent);
    }
    for (const element of document.body.querySelectorAll("*")) {
      if (skip(element)) continue;
      for (const name of ["title", "aria-label", "placeholder", "alt"]) {
        if (element.hasAttribute(name)) texts.push(element.getAttribute(name));
      }
    }
    return texts;
  });
}

// The English words in texts, once the page's data (paths, the tool's name
// and version, the panel's subjects) and the allowed names are taken out.
function englishWords(texts, data) {
  const subjects = [...(data.needles ?? []), ...(data.digitalNumbers ?? []), ...(data.digitalGauges ?? []),
    ...(data.linearGauges ?? [])].map((entry) => entry.subject);
  const known = [data.panelFile, data.tablePath, data.settingsPath, data.tool, ...subjects].filter(Boolean)
    .sort((a, b) => b.length - a.length);
  const words = [];
  for (let text of texts) {
    for (const name of known) text = text.split(name).join(" ");
    for (let word of text.match(/[A-Za-z][A-Za-z0-9_./\\-]*/g) ?? []) {
      word = word.replace(/[./\\-]+$/, "");
      if (word.length <= 1 || allowed.words.includes(word) || FILE.test(word)) continue;
      if (allowed.patterns.some((pattern) => new RegExp(pattern).test(word))) continue;
      if (word.split(/[/.-]/).every((part) => part.length <= 1 || allowed.words.includes(part))) continue;
      words.push(`${word} (in "${text.trim().slice(0, 80)}")`);
    }
  }
  return words;
}

// A file's name or path: the page names them as they are.
const FILE = /\.(csv|cfg|ini|txt|dll|bmp|png|html)$/i;

const pageData = (page) => page.evaluate(() => JSON.parse(document.getElementById("dial-data").textContent));

// Opens the cards that are hidden at first: the marks found, a clicked
// mark's card with a message, a point's message.
async function openEverything(page) {
  await page.click("#find-marks");
  await page.waitForSelector("#found-card:not([hidden])");
  const [x, y] = await h.toPage(page, geometry.pointOnDial(geometry.angleForPanelValue(92), 170));
  await page.mouse.click(x, y);
  await page.waitForSelector("#mark-card:not([hidden])");
  await page.fill("#mark-label", "forty");
  await page.press("#mark-label", "Enter");
  await page.fill("#point-key", "1");
  await page.fill("#point-value", "x");
  await page.click("#point-set");
}

test("under a Japanese browser the page shows Japanese, with no English words left", async () => {
  const page = await h.openDial(browser, "language-ja", [panelFile, "--table", table, "--settings", settings],
    { locale: "ja-JP" });
  assert.equal(await page.getAttribute("html", "lang"), "ja");
  assert.equal(await page.inputValue("#language"), "ja");
  await openEverything(page);
  const data = await pageData(page);
  assert.deepEqual(englishWords(await shownTexts(page), data), []);
  // What the page says is there, in Japanese.
  assert.equal(await page.textContent("#input-heading"), "入力");
  assert.match(await page.textContent("#mark-message"), /十進数/);
  assert.match(await page.textContent("#found-heading"), /^見つかった目盛り \(\d+/);
  assert.match((await h.warnings(page)).join("\n"), /パネル値 1 で針が/);
  await h.screenshot(page, "language-ja");
  assert.deepEqual(page.errors, []);
});

test("the switch changes the language at once and is remembered", async () => {
  const page = await h.openDial(browser, "language-switch", [panelFile, "--table", table, "--settings", settings],
    { locale: "ja-JP" });
  const [x, y] = await h.toPage(page, geometry.pointOnDial(geometry.angleForPanelValue(92), 170));
  await page.mouse.click(x, y);
  await page.waitForSelector("#mark-card:not([hidden])");
  assert.match(await page.textContent("#mark-where"), /の目盛り: パネル値 92/);
  await page.selectOption("#language", "en");
  assert.equal(await page.getAttribute("html", "lang"), "en");
  assert.match(await page.textContent("#mark-where"), /^Mark at -?[\d.]+°: panel value 92/);
  assert.equal(await page.textContent("#input-heading"), "Input");
  assert.equal(await page.getAttribute("#zoom-fit", "title"), "Fit the dial (0)");
  assert.match(await page.textContent("#title"), /needle ats20/);
  assert.match(await page.textContent("#input-meaning"), /the train speed/);
  assert.match((await h.warnings(page)).join("\n"), /One panel unit turns the needle/);
  const englishList = await page.textContent("#source");
  await h.screenshot(page, "language-en");
  // Back to Japanese: the lists written by the modules change too.
  await page.selectOption("#language", "ja");
  assert.equal(await page.textContent("#input-heading"), "入力");
  assert.match(await page.textContent("#input-meaning"), /列車の速度/);
  assert.notEqual(await page.textContent("#source"), englishList);
  // The choice outlives the page: English again after a reload.
  await page.selectOption("#language", "en");
  await page.reload();
  await page.waitForSelector("body[data-ready]");
  assert.equal(await page.getAttribute("html", "lang"), "en");
  assert.equal(await page.textContent("#input-heading"), "Input");
  assert.deepEqual(page.errors, []);
});

test("numbers keep '.' as their decimal point whatever the browser's language", async () => {
  for (const locale of ["de-DE", "ja-JP"]) {
    const page = await h.openDial(browser, `language-numbers-${locale}`,
      [panelFile, "--table", table, "--settings", settings], { locale });
    await page.fill("#point-key", "16.09344");
    await page.fill("#point-value", "30.5");
    await page.click("#point-set");
    await h.setInput(page, "16.09344");
    assert.equal(await page.inputValue("#input-number"), "16.09344");
    assert.match(await page.textContent("#needle-angle"), /^-?\d+(\.\d+)?°$/);
    assert.match(await page.textContent("#point-message"), /16\.09344 → 30\.5/);
    assert.match(await page.textContent("#csv-text"), /\r\n16\.09344,30\.5\r\n/);
    const cells = await page.$$eval("#point-rows td", (tds) => tds.map((td) => td.textContent));
    assert.ok(cells.includes("16.09344") && cells.includes("30.5"), cells.join(" "));
    assert.ok(!cells.some((cell) => /\d,\d/.test(cell)), cells.join(" "));
    assert.deepEqual(page.errors, []);
  }
});

// A stand-in for the meter plug-in's DLL: what the folder reader recognises
// it by, the version resource's FileDescription in UTF-16LE.
function meterDll() {
  const description = fs.readFileSync(path.join(h.ROOT, "plugin", "version.h"), "utf8")
    .match(/#define METER_PLUGIN_DESCRIPTION "([^"]*)"/)[1];
  const utf16 = (text) => Buffer.from(text, "utf16le");
  return Buffer.concat([Buffer.from("MZ\x90\0", "latin1"), Buffer.alloc(60), utf16("FileDescription"), Buffer.alloc(2),
    utf16(description), Buffer.alloc(2), Buffer.alloc(32, 0x5a)]);
}

test("the page by itself speaks Japanese too: the folder's meters, what is missing, the needle picked", async () => {
  // A train folder with one meter, and a second meter the loader's list
  // names but that is not there. Its folders' names are no English words,
  // which the page would show in the paths it names.
  const folder = path.join(h.scratch("language-folder"), "電車");
  const files = {
    "ats.cfg": "x\\loader.dll\r\n",
    "panel2.cfg": fs.readFileSync(panelFile),
    "x/loader.dll": Buffer.from("MZ\x90\0not the meter", "latin1"),
    "x/detailmodules.txt": "meter.dll\r\nmissing.dll\r\n",
    "x/meter.dll": meterDll(),
    "x/meter.ini": fs.readFileSync(settings),
    "x/meter.csv": fs.readFileSync(table),
  };
  for (const image of fs.readdirSync(path.dirname(panelFile)).filter((name) => /\.(png|bmp)$/i.test(name))) {
    files[image] = fs.readFileSync(path.join(path.dirname(panelFile), image));
  }
  for (const [name, bytes] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
    fs.writeFileSync(path.join(folder, name), bytes);
  }
  const page = await h.newPage(browser, { viewport: { width: 1366, height: 900 }, locale: "ja-JP" });
  const errors = page.errors;
  await page.goto(`file://${path.join(process.env.METER_BUILD_DIR, "dial.html")}`);
  await page.waitForSelector("body[data-ready='folder']");
  // What the page shows of the folder's files: the panel file's name and
  // its needles' subjects.
  const subjects = [...fs.readFileSync(panelFile, "latin1").matchAll(/^\s*Subject\s*=\s*(\S+)/gim)].map((m) => m[1]);
  const none = { panelFile: "panel2.cfg", needles: subjects.map((subject) => ({ subject })) };
  assert.deepEqual(englishWords(await shownTexts(page), none), []);
  await page.setInputFiles("#train-input", folder);
  await page.waitForSelector("#train-meters button");
  assert.match(await page.textContent("#train-problems"), /missing\.dll/);
  assert.deepEqual(englishWords(await shownTexts(page), none), []);
  await page.click("#train-meters button");
  await page.waitForSelector("body[data-ready='true']");
  assert.equal(await page.textContent("#input-heading"), "入力");
  assert.deepEqual(englishWords(await shownTexts(page), none), []);
  await h.screenshot(page, "language-folder-ja");
  // The switch reaches the folder's list as well.
  await page.selectOption("#language", "en");
  assert.match(await page.textContent("#train-meters"), /Calibrate/);
  assert.deepEqual(errors, []);
  await page.context().close();
});
