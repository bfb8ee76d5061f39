// The simulator's reading of a panel file, rule by rule, as the page shows
// it: each rule a table of cases written into one panel file, the page's
// elements (their order, value and angle) and its warnings checked against
// what the simulator does.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, test } = require("node:test");
const h = require("./harness");

let browser;
let folder;
before(async () => {
  browser = await h.launch();
  folder = h.scratch("rules");
  await h.drawPngs(browser, folder, {
    "bg.png": [400, 300, [["#404040", 0, 0, 400, 300]]],
    "needle.png": [10, 100, [["#0000ff", 0, 0, 10, 100], ["#ffffff", 2, 0, 6, 100]]],
    // A needle framed in each colour a TransparentColor below names, its
    // core white.
    "framed-fe.png": [30, 100, [["#ff00fe", 0, 0, 30, 100], ["#ffffff", 11, 0, 8, 100]]],
    "framed-red.png": [30, 100, [["#ff0000", 0, 0, 30, 100], ["#ffffff", 11, 0, 8, 100]]],
    "framed-blue.png": [30, 100, [["#0000ff", 0, 0, 30, 100], ["#ffffff", 11, 0, 8, 100]]],
  });
  // The plug-in writes the input itself: panel value = input.
  fs.writeFileSync(path.join(folder, "t.csv"), "0,0\n1000,1000\n");
  fs.writeFileSync(path.join(folder, "m.ini"), "[DATA]\r\nOutputPanel=20\r\nInputData=SPEED\r\n");
});
after(async () => {
  await browser.close();
});

// The page for a panel of these lines after the background.
async function openPanel(name, lines) {
  const panelFile = path.join(folder, `${name}.cfg`);
  fs.writeFileSync(panelFile, ["[This]", "DaytimeImage = bg.png", ...lines, ""].join("\n"));
  return h.openDial(browser, name, [panelFile, "--table", path.join(folder, "t.csv"), "--settings",
    path.join(folder, "m.ini")]);
}

// The page's elements at an input, by line (and the drawing order).
async function elementsAt(page, input) {
  await h.setInput(page, input);
  const elements = await page.evaluate(() => window.dialClock.elements());
  return { order: elements.map((e) => (e.kind === "background" ? "background" : e.line)),
    byLine: Object.fromEntries(elements.filter((e) => e.line).map((e) => [e.line, e])) };
}

// The line each section of lines starts on, after the two background lines.
function sectionLines(lines) {
  return lines.map((line, i) => [line, i + 3]).filter(([line]) => line.startsWith("[")).map(([, n]) => n);
}

const needle = (header, ...keys) => [header, "Subject = ats20", "DaytimeImage = needle.png", ...keys];

test("section names: spaces removed, digits after the name, any case; a tab keeps a section unknown", async () => {
  const cases = [
    ["[Needle]", true], ["[Needle 1]", true], ["[ Needle ]", true], ["[NEEDLE2]", true], ["[nee dle 12]", true],
    ["[Needle\t3]", false], ["[Needles]", false], ["[Digital Number]", "digitalNumber"],
  ];
  const lines = cases.flatMap(([header, kind]) => kind === "digitalNumber" ?
    [header, "Subject = ats20", "DaytimeImage = needle.png", "Interval = 10"] : needle(header));
  const page = await openPanel("rules-sections", lines);
  const { byLine } = await elementsAt(page, 0);
  const starts = sectionLines(lines);
  cases.forEach(([header, kind], i) => {
    const shown = byLine[starts[i]];
    assert.equal(shown?.kind ?? false, kind === true ? "needle" : kind, `${header} at line ${starts[i]}`);
  });
  const warnings = await h.warnings(page);
  assert.ok(warnings.some((w) => w.includes(`:${starts[5]}: "[Needle\\t3]" has a tab in its name: the simulator ` +
    "removes only spaces")), warnings.join("\n"));
  assert.deepEqual(page.errors, []);
});

test("key names: spaces removed, any case, the first of a key given twice; a tab leaves the key unknown", async () => {
  // Each needle's angle at input 500, halfway from InitialAngle to LastAngle.
  const cases = [
    [["Initial Angle = -90", "last angle = 90"], 0],
    [["  INITIALANGLE = 0", "LastAngle = 90"], 45],
    [["InitialAngle = 30", "InitialAngle = -30", "LastAngle = 90"], 60],
    [["InitialAngle = 0", "Last\tAngle = 90"], 60],  // LastAngle stays 120
  ];
  const lines = cases.flatMap(([keys]) => needle("[Needle]", ...keys));
  const page = await openPanel("rules-keys", lines);
  const { byLine } = await elementsAt(page, 500);
  const starts = sectionLines(lines);
  cases.forEach(([keys, angle], i) => assert.equal(byLine[starts[i]].angle, angle, keys.join("; ")));
  const warnings = await h.warnings(page);
  assert.ok(warnings.some((w) => /"Last\\tAngle" has a tab in its name: .*\(LastAngle\) and ignores the line/.test(w)),
    warnings.join("\n"));
  assert.ok(warnings.some((w) => /InitialAngle is given again: the simulator keeps the value at line \d+/.test(w)));
});

test("numbers: every blank removed, an en or em dash a minus, the longest leading number", async () => {
  // The needle's angle at input 1000 for its Maximum, and at 0 for its
  // InitialAngle.
  const cases = [
    [["Maximum = 2 000"], 1000, 0], [["Maximum = 2\t000"], 1000, 0], [["InitialAngle = - 90", "LastAngle = 90"], 0, -90],
    [["InitialAngle = \u201390", "LastAngle = 90"], 0, -90], [["InitialAngle = \u201445", "LastAngle = 90"], 0, -45],
    [["Maximum = 1,000"], 1, 120], [["InitialAngle = -135deg"], 0, -135], [["Maximum = 2e3"], 1000, 0],
  ];
  const lines = cases.flatMap(([keys]) => needle("[Needle]", ...keys));
  const page = await openPanel("rules-numbers", lines);
  const starts = sectionLines(lines);
  for (const [i, [keys, input, angle]] of cases.entries()) {
    const { byLine } = await elementsAt(page, input);
    assert.equal(byLine[starts[i]].angle, angle, `${keys.join("; ")} at ${input}`);
  }
  const warnings = await h.warnings(page);
  assert.ok(warnings.some((w) => /Maximum "1,000" reads as 1: the simulator ignores what follows/.test(w)));
  assert.ok(!warnings.some((w) => /2 000|2\\t000/.test(w)), "blanks inside a number are no surprise");
});

test("whole-number keys are rounded halves to even: Layer orders the elements so", async () => {
  const cases = [["Layer = 2.5", 2], ["Layer = 3.5", 4], ["Layer = 2.7", 3], ["Layer = -0.5", 0], ["Layer = 1.5", 2],
    ["Layer = -1.5", -2]];
  const lines = cases.flatMap(([layer]) => needle("[Needle]", layer));
  const page = await openPanel("rules-layers", lines);
  const starts = sectionLines(lines);
  const { order } = await elementsAt(page, 0);
  const expected = [...cases.map(([, layer], i) => ({ layer, line: starts[i] })), { layer: 0, line: -Infinity }]
    .sort((a, b) => a.layer - b.layer || a.line - b.line)
    .map((e) => (e.line === -Infinity ? "background" : e.line));
  assert.deepEqual(order, expected);
  const warnings = await h.warnings(page);
  assert.ok(warnings.some((w) => /Layer "2\.5" is no whole number: the simulator rounds it to 2/.test(w)));
});

test("Backstop is true for 1 or true only; anything else that seems to say so is warned about", async () => {
  // At input 1500, beyond Maximum 1000: held at LastAngle 120 with a stop.
  const cases = [["Backstop = 1", 120], ["Backstop = TRUE", 120], ["Backstop = 2", 240], ["Backstop = yes", 240],
    ["Backstop = 1.0", 240], ["Backstop = -1", 240], ["Backstop = 0", 240]];
  const lines = cases.flatMap(([backstop]) => needle("[Needle]", backstop));
  const page = await openPanel("rules-backstop", lines);
  const starts = sectionLines(lines);
  const { byLine } = await elementsAt(page, 1500);
  cases.forEach(([backstop, angle], i) => assert.equal(byLine[starts[i]].angle, angle, backstop));
  const warnings = await h.warnings(page);
  for (const value of ["2", "yes", "1.0", "-1"]) {
    assert.ok(warnings.some((w) => w.includes(`Backstop "${value}" is false: the simulator takes only 1 or true`)),
      value);
  }
  assert.ok(!warnings.some((w) => /Backstop "0"/.test(w)));
});

test("colours: # with any number of hex digits, or three decimals with fractions; the key taken out", async () => {
  const cases = [["framed-blue.png", "TransparentColor = #FF"], ["framed-fe.png", "TransparentColor = 255.9, 0, 254.2"],
    ["framed-red.png", "TransparentColor = #1FF0000"], ["framed-blue.png", ""]];
  const lines = cases.flatMap(([image, key], i) => ["[Needle]", "Subject = ats20", `DaytimeImage = ${image}`,
    `Location = ${60 + 90 * i}, 200`, "Origin = 15, 100", "InitialAngle = 0", ...(key ? [key] : [])]);
  const page = await openPanel("rules-colours", lines);
  for (let i = 0; i < 3; ++i) await page.click("#zoom-out");
  await h.setInput(page, 0);
  const png = h.decodePng(fs.readFileSync(await h.screenshot(page, "rules-colours")));
  const view = await h.viewOf(page);
  const at = ([x, y]) => png.at([view.x + x * view.scale, view.y + y * view.scale]);
  cases.forEach(([image, key], i) => {
    const x = 60 + 90 * i;
    // The frame, 10 pixels left of the pivot, shows the panel; the core
    // stays white.
    assert.deepEqual(at([x - 10, 150]), [0x40, 0x40, 0x40], `${image} ${key}: the frame is keyed out`);
    assert.deepEqual(at([x, 150]), [255, 255, 255], `${image} ${key}: the core stays`);
  });
});

test("subjects: ats020 and ats 20 read slot 20, a number that does not read slot 0, a d suffix one digit", async () => {
  const cases = [["ats20", "slot:20", 437], ["ats020", "slot:20", 437], ["ats 20", "slot:20", 437],
    ["ATS20", "slot:20", 437], ["ats20d0", "slot:20", 7], ["ats20d1", "slot:20", 3], ["ats20d2", "slot:20", 4],
    ["ats20d3", "slot:20", 10], ["atsX", "slot:0", 0], ["ats[20]", "slot:0", 0], ["ats 2 0", "slot:0", 0],
    ["kmph", "quantity:kmph", 0]];
  const lines = cases.flatMap(([subject]) => ["[Needle]", `Subject = ${subject}`, "DaytimeImage = needle.png"]);
  const page = await openPanel("rules-subjects", lines);
  const starts = sectionLines(lines);
  const { byLine } = await elementsAt(page, 437);
  cases.forEach(([subject, key, value], i) => {
    assert.equal(byLine[starts[i]].key, key, subject);
    assert.equal(byLine[starts[i]].value, value, subject);
  });
  const warnings = await h.warnings(page);
  for (const subject of ["atsX", "ats[20]", "ats 2 0"]) {
    assert.ok(warnings.some((w) => w.includes(`Subject "${subject}" is not ats and a whole number: the simulator ` +
      "shows slot 0 (ats0) there")), subject);
  }
  // The author sets what slot 0 shows: every element reading it follows.
  await page.locator('#cab-needles li[data-key="slot:0"] input').fill("5");
  const set = await page.evaluate(() => window.dialClock.elements());
  for (const i of [8, 9, 10]) assert.equal(set.find((e) => e.line === starts[i]).value, 5);
});
