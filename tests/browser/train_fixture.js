// The train folder the page-by-itself tests drop: a plug-in loader listing
// two meters (speed.dll on slot 20, pressure.dll on slot 21), a Shift_JIS
// panel file naming Japanese images (one with the byte of '\' inside a
// character), BMP images, and a sound the page does not read.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { ROOT } = require("./harness.js");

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

module.exports = { METER_DESCRIPTION, bmp, dll, shiftJis, trainFiles, writeFolder };
