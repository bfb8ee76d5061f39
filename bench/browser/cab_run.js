// Benchmarks of the dial page in Debian's headless Chromium, printed and
// never asserted (timed figures on a shared machine are noisy): ratios of
// medians measured in the same run, repetitions interleaved.
// - First paint: the time from navigation to the dial's first paint, for
//   the example panel and for a 4096x4096 panel, over a page that shows the
//   same image bare; and the time until the dial shows, the background's
//   transparent colour taken out ("busy done"), over the same.
// - A run: a drive played at 60 frames a second through a panel of eight
//   moving elements (two meters' needles, the speed's and the brake
//   cylinder's, two digits, a sector, a window): the page's work for each
//   display frame (the frames stepped and the panel drawn), its median, its
//   99th percentile and the share over 16 ms.
// usage: METER_BUILD_DIR=build/native node bench/browser/cab_run.js (the build
// holding meterctl; REPETITIONS, 5 by default)
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const h = require("../../tests/browser/harness");
const { writeRunTrain } = require("../../tests/browser/train_fixture");

const REPETITIONS = Number(process.env.REPETITIONS ?? 5);
// How long the run plays, in seconds of display time.
const PLAYED_SECONDS = 20;
const FRAME_BUDGET_MS = 16;

function median(list) {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function percentile(list, share) {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(share * sorted.length) - 1)];
}

// A 4096x4096 panel: a dial with marks over a noisy texture (as large a PNG
// as a photographed panel's), with windows of the default transparent blue.
async function drawLargePanel(browser, file) {
  const page = await browser.newPage();
  const base64 = await page.evaluate(() => {
    const size = 4096;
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
    context.fillStyle = "#0000ff";
    context.fillRect(0, 0, size, 400);
    context.fillStyle = "#eeeade";
    context.beginPath();
    context.arc(2048, 2248, 1700, 0, 2 * Math.PI);
    context.fill();
    return canvas.toDataURL("image/png").split(",")[1];
  });
  await page.close();
  fs.writeFileSync(file, Buffer.from(base64, "base64"));
}

// A page that shows nothing but the image, scaled into the window, and
// says when it first drew it (from navigation start).
function writeBarePage(image, file) {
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
}

async function barePaint(browser, file) {
  const page = await h.newPage(browser);
  await page.goto(`file://${file}`);
  await page.waitForSelector("body[data-ready]");
  const paint = await page.evaluate(() => performance.getEntriesByName("bare first paint")[0].duration);
  await page.close();
  return paint;
}

async function dialPaint(browser, file) {
  const page = await h.newPage(browser);
  await page.goto(`file://${file}`);
  await page.waitForSelector("body[data-ready]");
  const times = await page.evaluate(() => ({
    paint: performance.getEntriesByName("dial first paint")[0].duration,
    shown: performance.getEntriesByName("busy done")[0].startTime,
  }));
  await page.close();
  return times;
}

async function firstPaints(browser) {
  const folder = h.scratch("bench-large");
  await drawLargePanel(browser, path.join(folder, "panel.png"));
  fs.copyFileSync(path.join(h.TRAIN, "needle.png"), path.join(folder, "needle.png"));
  fs.writeFileSync(path.join(folder, "panel2.cfg"), [
    "[This]", "DaytimeImage = panel.png", "",
    "[Needle]", "Subject = ats20", "Location = 2048, 2248", "DaytimeImage = needle.png", "Origin = 12, 176",
    "Radius = 1560", "InitialAngle = -135", "LastAngle = 135", "Minimum = 0", "Maximum = 250", "",
  ].join("\n"));
  const cases = [
    { name: "example", panelFile: h.EXAMPLE.panelFile, image: path.join(h.TRAIN, "panel.png") },
    { name: "4096x4096", panelFile: path.join(folder, "panel2.cfg"), image: path.join(folder, "panel.png") },
  ];
  for (const each of cases) {
    each.dial = path.join(h.OUT, `bench-${each.name}.html`);
    h.meterctl(["dial", each.panelFile, "--table", h.EXAMPLE.table, "--settings", h.EXAMPLE.settings, "-o", each.dial]);
    each.bare = path.join(h.OUT, `bench-${each.name}-bare.html`);
    writeBarePage(each.image, each.bare);
    each.times = { bare: [], paint: [], shown: [] };
  }
  for (let i = 0; i < REPETITIONS; ++i) {
    for (const each of i % 2 ? [...cases].reverse() : cases) {
      each.times.bare.push(await barePaint(browser, each.bare));
      const dial = await dialPaint(browser, each.dial);
      each.times.paint.push(dial.paint);
      each.times.shown.push(dial.shown);
    }
  }
  for (const { name, times } of cases) {
    const bare = median(times.bare);
    console.log(`${name}: bare image ${bare.toFixed(0)} ms; dial's first paint ${median(times.paint).toFixed(0)} ms, ` +
      `${(median(times.paint) / bare).toFixed(2)}x; shown, keyed ${median(times.shown).toFixed(0)} ms, ` +
      `${(median(times.shown) / bare).toFixed(2)}x`);
  }
}

async function playedRun(browser) {
  const train = h.scratch("bench-run");
  await writeRunTrain(browser, train);
  const page = await h.openDial(browser, "bench-run", [train]);
  for (let i = 0; i < 2; ++i) await page.click("#zoom-out");
  await page.fill("#drive-hold", "30");
  await page.click("#run-play");
  const start = await page.evaluate(() => window.dialClock.tickTimes().length);
  const intervals = await page.evaluate((seconds) => new Promise((resolve) => {
    const times = [];
    const frame = (time) => {
      times.push(time);
      if (time - times[0] < seconds * 1000) requestAnimationFrame(frame);
      else resolve(times.slice(1).map((t, i) => t - times[i]));
    };
    requestAnimationFrame(frame);
  }), PLAYED_SECONDS);
  const work = (await page.evaluate(() => window.dialClock.tickTimes())).slice(start);
  const frame = Number(await page.getAttribute("#run-time", "data-frame"));
  await page.close();
  const over = work.filter((ms) => ms > FRAME_BUDGET_MS).length;
  console.log(`run of 8 moving elements at 60 frames a second: ${work.length} display frames, run frame ${frame}; ` +
    `work per frame median ${median(work).toFixed(2)} ms, 99th percentile ${percentile(work, 0.99).toFixed(2)} ms, ` +
    `longest ${Math.max(...work).toFixed(2)} ms, ${over} over ${FRAME_BUDGET_MS} ms; display frame interval median ` +
    `${median(intervals).toFixed(1)} ms, 99th percentile ${percentile(intervals, 0.99).toFixed(1)} ms`);
}

(async () => {
  const browser = await h.launch();
  try {
    await firstPaints(browser);
    await playedRun(browser);
  } finally {
    await browser.close();
  }
})().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
