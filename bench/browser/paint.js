// Measurements of the page, printed, for scripts/bench.sh: the time to the
// dial's first paint for a 4096x4096 panel image and a 10,000-point table,
// against a page that shows the bare image, and the time to redraw the
// needle after an input change; for an 8192x8192 panel in a train folder,
// the time from Calibrate to the dial, step by step, with what the page says
// meanwhile; and the time "Find the marks" takes to find a dial's marks and
// read their labels. A benchmark, not a test: nothing here passes or fails
// by its figures.
// usage: METER_BUILD_DIR=build/native node bench/browser/paint.js
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const h = require("../../tests/browser/harness");
const { METER_DESCRIPTION, dll } = require("../../tests/browser/train_fixture.js");

let browser;

// A panel of size x size pixels: a dial with marks over a noisy texture, so
// that the PNG is as large as a photographed panel's.
async function drawLargePanel(file, size = 4096) {
  const page = await browser.newPage();
  const base64 = await page.evaluate((size) => {
    const canvas = document.createElement("canvas");
    canvas.width = size;
    canvas.height = size;
    const context = canvas.getContext("2d");
    const texture = context.createImageData(size, 256);
    let seed = 1;
    for (let i = 0; i < texture.data.length; i += 4) {
      seed = (seed * 1103515245 + 12345) >>> 0;
      const grey = 60 + ((seed >>> 16) % 40);
      texture.data.set([grey, grey + 4, grey + 8, 255], i);
    }
    for (let y = 0; y < size; y += 256) context.putImageData(texture, 0, y);
    // The dial, in units of a 4096 panel.
    const unit = size / 4096;
    const centre = size / 2;
    context.fillStyle = "#eeeade";
    context.beginPath();
    context.arc(centre, centre, 1700 * unit, 0, 2 * Math.PI);
    context.fill();
    context.strokeStyle = "#111";
    for (let i = 0; i <= 160; ++i) {
      const a = ((-135 + (270 * i) / 160) * Math.PI) / 180;
      const inner = (i % 10 === 0 ? 1450 : 1530) * unit;
      context.lineWidth = (i % 10 === 0 ? 14 : 7) * unit;
      context.beginPath();
      context.moveTo(centre + inner * Math.sin(a), centre - inner * Math.cos(a));
      context.lineTo(centre + 1600 * unit * Math.sin(a), centre - 1600 * unit * Math.cos(a));
      context.stroke();
    }
    return canvas.toDataURL("image/png").split(",")[1];
  }, size);
  await page.close();
  fs.writeFileSync(file, Buffer.from(base64, "base64"));
}

function report(what, milliseconds) {
  console.log(`  measured: ${what}: ${milliseconds.toFixed(1)} ms`);
}

function median(list) {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// The input changed the way the number box changes it, then the time until
// the frame that draws the needle, and that frame's own drawing time.
async function measureRedraws(page, inputs) {
  return page.evaluate(async (values) => {
    const box = document.getElementById("input-number");
    const waits = [];
    const draws = [];
    for (const value of values) {
      const start = performance.now();
      box.value = String(value);
      box.dispatchEvent(new Event("input"));
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      waits.push(performance.now() - start);
      draws.push(performance.getEntriesByName("dial render").at(-1).duration);
    }
    return { waits, draws };
  }, inputs);
}

// A page that shows nothing but the image, scaled into the window as the
// dial shows it, and says when it first drew it (from navigation start).
async function bareFirstPaint(image, name) {
  const file = path.join(h.OUT, `${name}.html`);
  fs.writeFileSync(file, `<!DOCTYPE html><body style="margin:0"><canvas id="c" style="width:100vw;height:100vh">
</canvas><script>
const image = new Image();
image.src = "data:image/png;base64,${fs.readFileSync(image).toString("base64")}";
image.decode().then(() => requestAnimationFrame(() => {
  const canvas = document.getElementById("c");
  canvas.width = innerWidth;
  canvas.height = innerHeight;
  const scale = Math.min(canvas.width / image.naturalWidth, canvas.height / image.naturalHeight);
  canvas.getContext("2d").drawImage(image, 0, 0, image.naturalWidth * scale, image.naturalHeight * scale);
  performance.measure("bare first paint");
  document.body.dataset.ready = "true";
}));
</script></body>`);
  const page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
  await page.goto(`file://${file}`);
  await page.waitForSelector("body[data-ready]");
  const paint = await page.evaluate(() => performance.getEntriesByName("bare first paint")[0].duration);
  await page.close();
  return paint;
}

async function firstPaint(page) {
  return page.evaluate(() => {
    const [paint] = performance.getEntriesByName("dial first paint");
    return paint.duration;
  });
}

async function measureLargePanel() {
  const folder = h.scratch("large");
  await drawLargePanel(path.join(folder, "panel.png"));
  fs.copyFileSync(path.join(h.TRAIN, "needle.png"), path.join(folder, "needle.png"));
  const largePanel = path.join(folder, "panel2.cfg");
  fs.writeFileSync(largePanel, [
    "[This]", "DaytimeImage = panel.png", "",
    "[Needle]", "Subject = ats20", "Location = 2048, 2048", "DaytimeImage = needle.png", "Origin = 12, 176",
    "Radius = 1560", "InitialAngle = -135", "LastAngle = 135", "Minimum = 0", "Maximum = 10000", "",
  ].join("\n"));
  const lines = ["# 10,000 points"];
  for (let i = 0; i < 10000; ++i) lines.push(`${(i * 0.016).toFixed(3)},${Math.round(i + 20 * Math.sin(i / 300))}`);
  const largeTable = h.tableFile(folder, "large.csv", lines);
  const imageBytes = fs.statSync(path.join(folder, "panel.png")).size;

  const page = await h.openDial(browser, "measure-large", [largePanel, "--table", largeTable, "--settings",
    h.EXAMPLE.settings]);
  const pageBytes = fs.statSync(path.join(h.OUT, "measure-large.html")).size;
  console.log(`  large panel: 4096x4096 PNG of ${(imageBytes / 1e6).toFixed(1)} MB, 10,000 points, ` +
    `page of ${(pageBytes / 1e6).toFixed(1)} MB`);
  const dialPaint = await firstPaint(page);
  report("time to the dial's first paint (from navigation start)", dialPaint);
  const barePaint = await bareFirstPaint(path.join(folder, "panel.png"), "measure-bare");
  report("a page showing the bare image: time to its first paint", barePaint);
  console.log(`  measured: the dial's first paint over the bare image's: ${(dialPaint / barePaint).toFixed(2)}`);
  // The background's transparent colour is taken out pixel by pixel, once.
  const keyedPanel = path.join(folder, "keyed.cfg");
  fs.writeFileSync(keyedPanel,
    fs.readFileSync(largePanel, "utf8").replace("[This]\n", "[This]\nTransparentColor = 255, 0, 255\n"));
  const keyed = await h.openDial(browser, "measure-keyed", [keyedPanel, "--table", largeTable, "--settings",
    h.EXAMPLE.settings]);
  const keyedPaint = await firstPaint(keyed);
  report("with the background's TransparentColor: time to the dial's first paint", keyedPaint);
  console.log(`  measured: that first paint over the bare image's: ${(keyedPaint / barePaint).toFixed(2)}`);
  await keyed.close();
  // The figures are the whole table's: every point is on the page.
  assert.equal((await h.pagePoints(page)).length, 10000);
  const inputs = Array.from({ length: 60 }, (_, i) => (i * 159.9) / 59);
  const large = await measureRedraws(page, inputs);
  report("large: input change to the frame with the needle, median", median(large.waits));
  report("large: drawing that frame, median", median(large.draws));
  await h.screenshot(page, "measure-large");

  const example = await h.openDial(browser, "measure-example", [h.EXAMPLE.panelFile, "--table", h.EXAMPLE.table,
    "--settings", h.EXAMPLE.settings]);
  report("example: time to the dial's first paint", await firstPaint(example));
  const small = await measureRedraws(example, inputs);
  report("example: input change to the frame with the needle, median", median(small.waits));
  report("example: drawing that frame, median", median(small.draws));
}

async function measureHugeFolder() {
  const folder = path.join(h.scratch("huge"), "Huge");
  fs.mkdirSync(path.join(folder, "plugin"), { recursive: true });
  await drawLargePanel(path.join(folder, "panel.png"), 8192);
  fs.copyFileSync(path.join(h.TRAIN, "needle.png"), path.join(folder, "needle.png"));
  fs.writeFileSync(path.join(folder, "panel2.cfg"), [
    "[This]", "DaytimeImage = panel.png", "",
    "[Needle]", "Subject = ats20", "Location = 4096, 4096", "DaytimeImage = needle.png", "Origin = 12, 176",
    "Radius = 3120", "InitialAngle = -135", "LastAngle = 135", "Minimum = 0", "Maximum = 250", "",
  ].join("\r\n"));
  fs.writeFileSync(path.join(folder, "ats.cfg"), "plugin\\meter.dll\r\n");
  fs.writeFileSync(path.join(folder, "plugin", "meter.dll"), dll(METER_DESCRIPTION));
  fs.copyFileSync(h.EXAMPLE.settings, path.join(folder, "plugin", "meter.ini"));
  fs.copyFileSync(h.EXAMPLE.table, path.join(folder, "plugin", "meter.csv"));
  const imageBytes = fs.statSync(path.join(folder, "panel.png")).size;
  console.log(`  huge panel: 8192x8192 PNG of ${(imageBytes / 1e6).toFixed(1)} MB in a train folder`);

  const page = await h.newPage(browser, { viewport: { width: 1366, height: 900 } });
  await page.goto(`file://${path.join(process.env.METER_BUILD_DIR, "dial.html")}`);
  await page.waitForSelector("body[data-ready='folder']");
  let start = Date.now();
  await page.setInputFiles("#train-input", folder);
  await page.waitForSelector("#train-meters button", { timeout: 120000 });
  report("huge: the folder read and its meters listed", Date.now() - start);
  // What the page says while it works, looked at every 100 ms.
  const said = new Set();
  await page.evaluate(() => {
    window.saidWhileBusy = [];
    const look = setInterval(() => {
      const line = document.getElementById("busy");
      if (!line.hidden) window.saidWhileBusy.push(document.getElementById("busy-text").textContent.replace(/, \d+ s$/, ""));
      if (document.body.dataset.ready === "true") clearInterval(look);
    }, 100);
    delete document.body.dataset.ready;
  });
  start = Date.now();
  await page.click("#train-meters button");
  await page.waitForSelector("body[data-ready='true']", { timeout: 120000 });
  report("huge: Calibrate to the dial drawn and shown", Date.now() - start);
  const marks = await page.evaluate(() => performance.getEntriesByType("mark")
    .filter((mark) => mark.name.startsWith("busy ")).map((mark) => [mark.name, mark.startTime]));
  const making = marks.findIndex(([name]) => name === "busy busy.making");
  for (let i = making; i >= 0 && i < marks.length - 1; ++i) {
    report(`huge: ${marks[i][0].replace("busy busy.", "step ")}`, marks[i + 1][1] - marks[i][1]);
  }
  for (const line of await page.evaluate(() => window.saidWhileBusy)) said.add(line);
  console.log(`  the page said meanwhile:\n    ${[...said].join("\n    ")}`);
  await h.screenshot(page, "measure-huge");
  assert.deepEqual(page.errors, []);
}

// "Find the marks" on the example dial and on the large panel: the time to
// find the marks and read their labels ("dial read"), the first time in a
// page opened just now (the digits' templates drawn then, unless the page
// was idle long enough to draw them before), and the median of later
// reads; and the time to draw the templates.
async function measureReading() {
  const reads = async (name, args, count) => {
    const page = await h.openDial(browser, name, args);
    const timesRead = [];
    for (let i = 0; i < count; ++i) {
      await page.click("#find-marks");
      await page.waitForSelector("#found-card:not([hidden])");
      timesRead.push(await page.evaluate(() => performance.getEntriesByName("dial read").at(-1).duration));
      await page.click("#found-close");
    }
    const labels = await page.$$eval("#found-list li input", (inputs) => inputs.filter((input) => input.value).length);
    await page.close();
    return { first: timesRead[0], later: median(timesRead.slice(1)), labels };
  };
  const exampleArgs = [h.EXAMPLE.panelFile, "--settings", h.EXAMPLE.settings];
  const example = await reads("measure-read-example", exampleArgs, 6);
  report("example: Find the marks, first read in a page just opened", example.first);
  report("example: Find the marks, later reads, median", example.later);
  // The templates alone: a page left idle draws them, and says so.
  const page = await h.openDial(browser, "measure-templates", exampleArgs);
  await page.waitForSelector("body[data-reader='ready']");
  report("drawing the digits' templates (once a page, while it is idle)",
    await page.evaluate(() => performance.getEntriesByName("dial templates")[0].duration));
  await page.close();
  const largeArgs = [path.join(h.OUT, "work", "large", "panel2.cfg"), "--settings", h.EXAMPLE.settings];
  if (fs.existsSync(largeArgs[0])) {
    const large = await reads("measure-read-large", largeArgs, 4);
    report("large panel (160 marks): Find the marks, later reads, median", large.later);
  }
}

(async () => {
  browser = await h.launch();
  try {
    await measureLargePanel();
    await measureHugeFolder();
    await measureReading();
  } finally {
    await browser.close();
  }
})().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
