// What the browser tests share: meterctl from the build under test, Debian's
// chromium, pages written by `meterctl dial` and opened from file://, and
// the page's own needle geometry to check them against.
"use strict";

const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const zlib = require("node:zlib");
const { chromium } = require("playwright-core");

const ROOT = path.resolve(__dirname, "..", "..");
const EXAMPLES = path.join(ROOT, "examples");
// The example train folder, and its instrument: the panel file (its images
// beside it), the meter's table and settings.
const TRAIN = path.join(EXAMPLES, "train");
const EXAMPLE = {
  panelFile: path.join(TRAIN, "panel2.cfg"),
  table: path.join(TRAIN, "plugin", "meter.csv"),
  settings: path.join(TRAIN, "plugin", "meter.ini"),
};
// Each test file's pages, screenshots and scratch folders in a folder of its
// own, so that files run side by side never share one.
const OUT = path.join(ROOT, "build", "browser",
  path.basename(require.main?.filename ?? "browser").replace(/(\.test)?\.js$/, ""));
const BUILD = process.env.METER_BUILD_DIR;
if (!BUILD) throw new Error("METER_BUILD_DIR is not set: run tests/browser/run.sh BUILD_DIR");
const METERCTL = path.join(BUILD, "meterctl");

fs.mkdirSync(OUT, { recursive: true });

// Runs meterctl; returns its standard output, and its standard error and
// status when asked to (a non-zero status then does not throw).
function meterctl(args, { allowStatus = false } = {}) {
  try {
    // A page written to standard output holds its images: no cap but memory.
    const stdout = execFileSync(METERCTL, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"],
      maxBuffer: 1 << 30 });
    return allowStatus ? { stdout, status: 0 } : stdout;
  } catch (error) {
    if (!allowStatus || error.status === null) {
      throw new Error(`meterctl ${args.join(" ")} failed: ${error.stderr || error.message}`);
    }
    return { stdout: error.stdout, stderr: error.stderr, status: error.status };
  }
}

// The panel values the plug-in writes for these inputs (meterctl eval).
function evalTable(table, inputs) {
  const rows = meterctl(["eval", table, ...inputs.map(String)]).trim().split("\n").slice(1);
  assert.equal(rows.length, inputs.length);
  return rows.map((row) => Number(row.split(",")[1]));
}

// The points meterctl check reads from a table file, in file order.
function checkPoints(table) {
  const { stdout, status } = meterctl(["check", table], { allowStatus: true });
  const points = [...stdout.matchAll(/:\d+: point \(([^,]+), ([^)]+)\)$/gm)].map((m) => [Number(m[1]), Number(m[2])]);
  return { points, status, stdout };
}

// A fresh folder under build/browser/ for one test's files.
function scratch(name) {
  const folder = path.join(OUT, "work", name);
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  return folder;
}

// The needle of a panel file's [Needle] with this Subject, as the page has
// it: from the data meterctl dial writes into the page (the panel-file
// reader's reading, defaults filled in).
function dialNeedle(panelFile, subject) {
  const page = meterctl(["dial", panelFile, "--needle", subject, "-o", "-"]);
  const data = page.match(/<script type="application\/json" id="dial-data">([\s\S]*?)<\/script>/);
  return JSON.parse(data[1]).needle;
}

// The page's own geometry (tools/dial/geometry.js, an ES module):
// needleGeometry(needle) turns panel values into angles and back, and angles
// into points around the pivot, exactly as the page does.
async function pageGeometry() {
  const url = pathToFileURL(path.join(ROOT, "tools", "dial", "geometry.js"));
  return (await import(url.href)).needleGeometry;
}

// The geometry of a panel file's needle with this Subject, as the page
// computes it.
async function dialGeometry(panelFile, subject) {
  return (await pageGeometry())(dialNeedle(panelFile, subject));
}

// Debian's chromium, headless, as root. Playwright starts each browser with
// a fresh user data folder of its own. Nothing waits against a clock of its
// own (Playwright's default is 30 s for every wait and action): on a busy
// machine that would fail what is only slow. The one limit is the test
// file's, which ctest sets far above what a file takes.
async function launch() {
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    timeout: 0,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
  // browser.newPage makes its context through browser.newContext.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    context.setDefaultTimeout(0);
    return context;
  };
  return browser;
}

// A new page in a context of its own whose page.errors gathers every script
// error and every request that leaves the file. The browser's language is
// English unless locale says otherwise: the page speaks the browser's.
async function newPage(browser, { viewport = { width: 1366, height: 768 }, locale = "en-US" } = {}) {
  const context = await browser.newContext({ viewport, locale, acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("request", (request) => {
    if (!/^(file|data|blob):/.test(request.url())) errors.push(`request to ${request.url()}`);
  });
  page.errors = errors;
  return page;
}

// Writes the page with meterctl dial and opens it; fails on any script
// error or request that leaves the file.
async function openDial(browser, name, args, options = {}) {
  const file = path.join(OUT, `${name}.html`);
  meterctl(["dial", ...args, "-o", file]);
  const page = await newPage(browser, options);
  await page.goto(`file://${file}`);
  await page.waitForSelector("body[data-ready]");
  assert.equal(await page.getAttribute("body", "data-ready"), "true", page.errors.join("\n"));
  return page;
}

// Drags the mouse from one page point to another in ten moves.
async function drag(page, from, to) {
  await page.mouse.move(...from);
  await page.mouse.down();
  for (let i = 1; i <= 10; ++i) {
    await page.mouse.move(from[0] + ((to[0] - from[0]) * i) / 10, from[1] + ((to[1] - from[1]) * i) / 10);
  }
  await page.mouse.up();
}

// The view's mapping from background pixels to the page, as the canvas shows it.
async function viewOf(page) {
  return page.$eval("#dial", (canvas) => {
    const rect = canvas.getBoundingClientRect();
    return {
      scale: Number(canvas.dataset.viewScale),
      x: rect.left + Number(canvas.dataset.viewX),
      y: rect.top + Number(canvas.dataset.viewY),
    };
  });
}

async function toPage(page, [x, y]) {
  const view = await viewOf(page);
  return [view.x + x * view.scale, view.y + y * view.scale];
}

// Types a value into the input's number box, as a user does.
async function setInput(page, value) {
  await page.fill("#input-number", String(value));
}

async function readout(page) {
  return {
    panelValue: Number(await page.textContent("#panel-value")),
    angle: Number(await page.getAttribute("#needle-angle", "data-angle")),
  };
}

// The points the page shows, as numbers, from the text it would save (the
// list itself holds only the rows in view).
async function pagePoints(page) {
  const text = await page.textContent("#csv-text");
  return text.split("\r\n").slice(1, -1).map((line) => line.split(",").map(Number));
}

async function warnings(page) {
  return page.$$eval("#warnings li", (items) => items.map((item) => item.textContent));
}

// Waits until the dial has drawn what the page state says: a damped needle
// at rest, then two frames.
async function settled(page) {
  await page.waitForFunction(() => document.getElementById("dial").dataset.swinging !== "true");
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// The RGB bytes of an 8-bit RGB or RGBA PNG, as Chromium's screenshots are:
// at([x, y]) gives the pixel nearest that point.
function decodePng(buffer) {
  assert.equal(buffer.toString("latin1", 1, 4), "PNG");
  const width = buffer.readUInt32BE(16);
  const height = buffer.readUInt32BE(20);
  const [depth, colorType, , , interlace] = buffer.subarray(24, 29);
  assert.ok(depth === 8 && (colorType === 2 || colorType === 6) && interlace === 0, "an 8-bit RGB(A) PNG");
  const channels = colorType === 6 ? 4 : 3;
  const chunks = [];
  for (let at = 8; at < buffer.length;) {
    const length = buffer.readUInt32BE(at);
    if (buffer.toString("latin1", at + 4, at + 8) === "IDAT") chunks.push(buffer.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; ++i) {
      const value = raw[y * (stride + 1) + 1 + i];
      const left = i >= channels ? pixels[y * stride + i - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const upLeft = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      pixels[y * stride + i] = (value + predictor) & 255;
    }
  }
  return {
    width,
    height,
    at([x, y]) {
      const offset = Math.round(y) * stride + Math.round(x) * channels;
      return [pixels[offset], pixels[offset + 1], pixels[offset + 2]];
    },
  };
}

async function screenshot(page, name, options = {}) {
  await settled(page);
  const file = path.join(OUT, `${name}.png`);
  await page.screenshot({ path: file, ...options });
  return file;
}

// PNGs of coloured rectangles, drawn in the browser and written into folder:
// {name: [width, height, [[colour, x, y, width, height], ...]]}, later
// rectangles over earlier ones.
async function drawPngs(browser, folder, images) {
  const page = await browser.newPage();
  const drawn = await page.evaluate((specs) => Object.fromEntries(Object.entries(specs).map(([name, [w, h, rects]]) => {
    const canvas = document.createElement("canvas");
    canvas.width = w;
    canvas.height = h;
    const context = canvas.getContext("2d");
    for (const [color, x, y, width, height] of rects) {
      context.fillStyle = color;
      context.fillRect(x, y, width, height);
    }
    return [name, canvas.toDataURL("image/png").split(",")[1]];
  })), images);
  await page.close();
  for (const [name, base64] of Object.entries(drawn)) fs.writeFileSync(path.join(folder, name), Buffer.from(base64, "base64"));
}

function tableFile(folder, name, lines) {
  const file = path.join(folder, name);
  fs.writeFileSync(file, lines.map((line) => `${line}\n`).join(""));
  return file;
}

module.exports = {
  ROOT, EXAMPLES, TRAIN, EXAMPLE, OUT, meterctl, evalTable, checkPoints, scratch, dialNeedle, pageGeometry, dialGeometry,
  launch, newPage, openDial, drag, viewOf, toPage, setInput, readout, pagePoints, warnings, settled, screenshot, tableFile,
  decodePng, drawPngs,
};
