// The train folder the page-by-itself tests drop: a plug-in loader listing
// two meters (speed.dll on slot 20, pressure.dll on slot 21), a Shift_JIS
// panel file naming Japanese images (one with the byte of '\' inside a
// character), BMP images, and a sound the page does not read.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { ROOT, drawPngs } = require("./harness.js");

// The Shift_JIS bytes of the characters the panel file uses; 表 ends in 0x5C.
const SJIS = { 背: [0x94, 0x77], 景: [0x8c, 0x69], 速: [0x91, 0xac], 度: [0x93, 0x78], 針: [0x90, 0x6a],
  圧: [0x88, 0xb3], 力: [0x97, 0xcd], 表: [0x95, 0x5c] };
function shiftJis(text) {
  return Buffer.from([...text].flatMap((c) => SJIS[c] ?? [c.charCodeAt(0)]));
}

// A 24-bit BMP of width x height in one colour, with a bar of another down
// the middle (a needle's image when drawn).
function bmp(width, height, colour, bar = null) {
  const stride = Math.ceil((width * 3) / 4) * 4;
  const bytes = Buffer.alloc(54 + stride * height);
  bytes.write("BM", 0, "latin1");
  bytes.writeUInt32LE(bytes.length, 2);
  bytes.writeUInt32LE(54, 10);
  bytes.writeUInt32LE(40, 14);
  bytes.writeInt32LE(width, 18);
  bytes.writeInt32LE(height, 22);
  bytes.writeUInt16LE(1, 26);
  bytes.writeUInt16LE(24, 28);
  bytes.writeUInt32LE(stride * height, 34);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const [r, g, b] = bar && Math.abs(x - width / 2) < 2 ? bar : colour;
      bytes.set([b, g, r], 54 + y * stride + x * 3);
    }
  }
  return bytes;
}

// A stand-in DLL: what the reader looks for, the version resource's
// FileDescription in UTF-16LE.
function dll(description) {
  const utf16 = (text) => Buffer.from(text, "utf16le");
  return Buffer.concat([Buffer.from("MZ\x90\0", "latin1"), Buffer.alloc(60), utf16("FileDescription"), Buffer.alloc(2),
    utf16(description), Buffer.alloc(2), Buffer.alloc(32, 0x5a)]);
}
const METER_DESCRIPTION = fs.readFileSync(path.join(ROOT, "plugin", "version.h"), "utf8")
  .match(/#define METER_PLUGIN_DESCRIPTION "([^"]*)"/)[1];

function needleSection(subject, x, image) {
  return `[Needle]\r\nSubject = ${subject}\r\nLocation = ${x}, 150\r\nDaytimeImage = ${image}\r\n` +
    "TransparentColor = #0000FF\r\nOrigin = 5, 60\r\nRadius = 60\r\nInitialAngle = -135\r\nLastAngle = 135\r\n" +
    "Minimum = 0\r\nMaximum = 250\r\n\r\n";
}

// The train folder's files: path -> bytes.
function trainFiles() {
  return {
    "ats.cfg": Buffer.from("plugins\\loader.dll\r\n"),
    "panel2.cfg": shiftJis("[This]\r\nDaytimeImage = 背景.bmp\r\n\r\n" + needleSection("ats20", 150, "速度針.bmp") +
      needleSection("ATS21", 450, "圧力表針") + needleSection("bc", 300, "速度針.bmp")),
    "背景.bmp": bmp(600, 300, [40, 40, 40]),
    "速度針.bmp": bmp(10, 70, [0, 0, 255], [255, 255, 255]),
    "圧力表針.bmp": bmp(10, 70, [0, 0, 255], [255, 200, 0]),
    "plugins/loader.dll": dll("plug-in loader"),
    "plugins/detailmodules.txt": Buffer.from("; the meters\r\nspeed.dll\r\npressure.dll\r\n"),
    "plugins/speed.dll": dll(METER_DESCRIPTION),
    "plugins/speed.ini": Buffer.from("[DATA]\r\ndevelop=0\r\nOutputPanel=20\r\nInputData=SPEED\r\n"),
    "plugins/speed.csv": Buffer.from("0,0\r\n100,150\r\n"),
    "plugins/pressure.dll": dll(METER_DESCRIPTION),
    "plugins/pressure.ini": Buffer.from("[DATA]\r\nOutputPanel=21\r\nInputData=SPEED\r\n"),
    "plugins/pressure.csv": Buffer.from("0,0\r\n"),
    "sounds/horn.wav": Buffer.alloc(4096),
  };
}

function writeFolder(folder, files) {
  for (const [name, bytes] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
    fs.writeFileSync(path.join(folder, name), bytes);
  }
  return folder;
}

// Eight elements: the damped needle of the first meter's slot 20, the
// second meter's needle (slot 21), the speed's and the brake cylinder's,
// the digits of slot 20, a sector of slot 21, a window of slot 20.
const RUN_PANEL = [
  "[This]", "DaytimeImage = panel.png",
  "[Needle]", "Subject = ats20", "Location = 120, 160", "DaytimeImage = red.png", "Origin = 5, 100",
  "InitialAngle = -135", "LastAngle = 135", "Maximum = 200", "NaturalFreq = 8", "DampingRatio = 0.6",
  "[Needle]", "Subject = ats21", "Location = 300, 160", "DaytimeImage = white.png", "Origin = 5, 100",
  "InitialAngle = -90", "LastAngle = 90", "Maximum = 100",
  "[Needle]", "Subject = kmph", "Location = 430, 160", "DaytimeImage = white.png", "Origin = 5, 100",
  "InitialAngle = -120", "LastAngle = 120", "Maximum = 120",
  "[Needle]", "Subject = bc", "Location = 430, 280", "DaytimeImage = orange.png", "Origin = 5, 100",
  "InitialAngle = -90", "LastAngle = 0", "Maximum = 500", "Layer = 1",
  "[DigitalNumber]", "Subject = ats20d0", "Location = 100, 250", "DaytimeImage = digits.png", "Interval = 20",
  "[DigitalNumber]", "Subject = ats20d1", "Location = 78, 250", "DaytimeImage = digits.png", "Interval = 20",
  "[DigitalGauge]", "Subject = ats21", "Location = 300, 250", "Radius = 30", "Color = #40FF80",
  "InitialAngle = -90", "LastAngle = 90", "Maximum = 100", "Step = 5",
  "[LinearGauge]", "Subject = ats20", "Location = 180, 270", "DaytimeImage = bar.png", "Minimum = 0",
  "Maximum = 200", "Width = 50",
];

// The train a run plays through: a plug-in loader listing two meters,
// speed.dll (SPEED to slot 20, table 0,0 40,90 100,200) and current.dll
// (AMABS to slot 21, table 0,0 500,100), and RUN_PANEL with its images,
// written into the folder train.
async function writeRunTrain(browser, train) {
  const needle = (color) => [10, 100, [["#0000ff", 0, 0, 10, 100], [color, 2, 0, 6, 100]]];
  await drawPngs(browser, train, {
    "panel.png": [500, 300, [["#303438", 0, 0, 500, 300], ["#0000ff", 0, 0, 500, 40]]],
    "red.png": needle("#ff3020"), "white.png": needle("#ffffff"), "orange.png": needle("#ffa000"),
    "digits.png": [20, 220, Array.from({ length: 11 }, (_, i) => [`hsl(${i * 33}, 90%, 55%)`, 0, i * 20, 20, 20])],
    "bar.png": [100, 16, [["#40c0ff", 0, 0, 50, 16], ["#ffffff", 50, 0, 50, 16]]],
  });
  writeFolder(train, {
    "ats.cfg": "plugins\\loader.dll\r\n",
    "plugins/loader.dll": dll("plug-in loader"),
    "plugins/detailmodules.txt": "speed.dll\r\ncurrent.dll\r\n",
    "plugins/speed.dll": dll(METER_DESCRIPTION),
    "plugins/speed.ini": "[DATA]\r\ndevelop=0\r\nOutputPanel=20\r\nInputData=SPEED\r\n",
    "plugins/speed.csv": "0,0\r\n40,90\r\n100,200\r\n",
    "plugins/current.dll": dll(METER_DESCRIPTION),
    "plugins/current.ini": "[DATA]\r\ndevelop=0\r\nOutputPanel=21\r\nInputData=AMABS\r\n",
    "plugins/current.csv": "0,0\r\n500,100\r\n",
    "panel2.cfg": [...RUN_PANEL, ""].join("\r\n"),
  });
}

module.exports = { METER_DESCRIPTION, RUN_PANEL, bmp, dll, shiftJis, trainFiles, writeFolder, writeRunTrain };
