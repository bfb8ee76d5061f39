// The mark finder on small synthetic dials drawn here: dark marks on a light
// face and light marks on a dark one, two lengths, with a circle joining the
// marks' outer ends; on the dials of dials.mjs, with numerals beside the
// marks; and on faces of dots, wedges, hairlines and two scales.
import assert from "node:assert/strict";
import { test } from "node:test";
import { findMarks, findScales, finderWindow } from "../../tools/dial/finder.js";
import { needleGeometry } from "../../tools/dial/geometry.js";
import { DIALS, SIZE, drawDial as drawNumberedDial } from "./dials.mjs";

// The window's pixels of a size x size image, as the page hands them over.
function cropped(rgba, size, area) {
  const crop = new Uint8ClampedArray(area.width * area.height * 4);
  for (let y = 0; y < area.height; ++y) {
    const from = 4 * ((y + area.top) * size + area.left);
    crop.set(rgba.subarray(from, from + 4 * area.width), 4 * y * area.width);
  }
  return crop;
}

// A size x size RGBA dial: face colour everywhere, marks as radial strokes
// of the given width from inner to outer, each pixel covered by its centre.
function drawDial({ size, pivot, face, ink, marks, ring = null }) {
  const rgba = new Uint8ClampedArray(size * size * 4);
  for (let y = 0; y < size; ++y) {
    for (let x = 0; x < size; ++x) {
      const dx = x + 0.5 - pivot[0];
      const dy = y + 0.5 - pivot[1];
      const radius = Math.hypot(dx, dy);
      const angle = (Math.atan2(dx, -dy) * 180) / Math.PI;
      let colour = face;
      for (const { angle: at, inner, outer, width } of marks) {
        const a = ((angle - at) * Math.PI) / 180;
        const across = Math.abs(radius * Math.sin(a));
        const along = radius * Math.cos(a);
        if (across <= width / 2 && along >= inner && along <= outer) colour = ink;
      }
      if (ring && Math.abs(radius - ring) <= 0.75) colour = ink;
      rgba.set([...colour, 255], 4 * (y * size + x));
    }
  }
  return rgba;
}

const needle = { location: [120, 120], origin: [6, 88], radius: 80, initialAngle: -120, lastAngle: 120,
  minimum: 0, maximum: 1000, backstop: false };

test("every mark of a synthetic dial is found at its angle", () => {
  const angles = Array.from({ length: 13 }, (_, i) => -120 + 20 * i);
  const cases = [
    { name: "dark on light", face: [235, 230, 220], ink: [20, 20, 20], ring: null },
    { name: "light on dark, with a circle at the ends", face: [25, 25, 30], ink: [240, 240, 240], ring: 100 },
  ];
  const geometry = needleGeometry(needle);
  for (const { name, face, ink, ring } of cases) {
    const marks = angles.map((angle, i) => ({ angle, inner: i % 2 ? 92 : 84, outer: 100, width: i % 2 ? 2 : 3 }));
    const rgba = drawDial({ size: 240, pivot: needle.location, face, ink, marks, ring });
    const area = finderWindow(geometry, 240, 240);
    assert.deepEqual(area, { left: 8, top: 8, width: 225, height: 225 });
    const found = findMarks(cropped(rgba, 240, area), area, geometry);
    // The long marks (even ones) first, then the short, each clockwise.
    const expected = [...angles.filter((_, i) => i % 2 === 0), ...angles.filter((_, i) => i % 2)];
    assert.equal(found.length, angles.length, `${name}: ${found.map((mark) => mark.angle.toFixed(2))}`);
    found.forEach((mark, i) => {
      assert.ok(Math.abs(mark.angle - expected[i]) <= 0.1, `${name}, mark ${i}: ${mark.angle}`);
      assert.ok(Math.abs(mark.outer - 100) <= 2, `${name}, mark ${i} ends at ${mark.outer}`);
      assert.equal(mark.major, i < 7, `${name}, mark ${i}`);
    });
  }
});

// Each drawn mark matched by the found mark nearest it within 0.5 degrees;
// the found marks matched by none are false.
function score(found, drawn) {
  const matched = new Map();
  const falses = [];
  for (const mark of found) {
    const i = drawn.findIndex((other, j) => !matched.has(j) && Math.abs(other.angle - mark.angle) <= 0.5);
    if (i >= 0) matched.set(i, mark);
    else falses.push(mark);
  }
  return { matched, falses };
}

test("on dials with numerals beside the marks every mark is found, the major ones first", () => {
  for (const dial of DIALS) {
    const { needle, geometry, marks } = dial;
    const rgba = drawNumberedDial({ size: SIZE, pivot: needle.location, face: dial.face, ink: dial.ink,
      shapes: dial.shapes });
    const area = finderWindow(geometry, SIZE, SIZE);
    const found = findMarks(cropped(rgba, SIZE, area), area, geometry);
    const { matched, falses } = score(found, marks);
    const list = found.map((mark) => `${mark.angle.toFixed(2)}${mark.major ? "M" : "m"}`).join(" ");
    assert.deepEqual(falses, [], `${dial.name}: false marks in ${list}`);
    assert.equal(matched.size, marks.length, `${dial.name}: ${list}`);
    for (const [i, mark] of matched) {
      assert.ok(Math.abs(mark.angle - marks[i].angle) <= 0.2, `${dial.name}: ${mark.angle} for ${marks[i].angle}`);
      assert.equal(mark.major, marks[i].major, `${dial.name}: the mark at ${marks[i].angle}`);
    }
    // Majors first, each group in the needle's order from InitialAngle.
    const sense = Math.sign(needle.lastAngle - needle.initialAngle);
    const expected = [...marks].sort((a, b) => (b.major - a.major) || sense * (a.angle - b.angle));
    assert.deepEqual(found.map((mark) => mark.major), expected.map((mark) => mark.major), dial.name);
    found.forEach((mark, i) => assert.ok(Math.abs(mark.angle - expected[i].angle) <= 0.2, `${dial.name}, ${i}: ${list}`));
  }
});

test("marks beyond the needle's range are left out", () => {
  // The ammeter's scale read by a needle that turns over its middle only.
  const dial = DIALS.find((one) => one.name === "counter-clockwise ammeter");
  const needle = { ...dial.needle, initialAngle: 62, lastAngle: -62 };
  const geometry = needleGeometry(needle);
  const rgba = drawNumberedDial({ size: SIZE, pivot: needle.location, face: dial.face, ink: dial.ink,
    shapes: dial.shapes });
  const area = finderWindow(geometry, SIZE, SIZE);
  const found = findMarks(cropped(rgba, SIZE, area), area, geometry);
  assert.deepEqual(found.map((mark) => Math.round(mark.angle)), [60, 30, 0, -30, -60, 45, 15, -15, -45]);
});

test("a plain face, or one mark alone, gives no marks", () => {
  const geometry = needleGeometry(needle);
  const area = { left: 0, top: 0, width: 240, height: 240 };
  const plain = drawDial({ size: 240, pivot: needle.location, face: [200, 200, 200], ink: [0, 0, 0], marks: [] });
  assert.deepEqual(findMarks(plain, area, geometry), []);
  const one = drawDial({ size: 240, pivot: needle.location, face: [200, 200, 200], ink: [0, 0, 0],
    marks: [{ angle: 30, inner: 84, outer: 100, width: 3 }] });
  assert.deepEqual(findMarks(one, area, geometry), []);
  // A pivot outside the background leaves nothing to look at.
  assert.equal(finderWindow(needleGeometry({ ...needle, location: [-500, -500] }), 240, 240), null);
});

test("round dots, wedges, hairlines and two scales on either side of a circle are found", () => {
  const base = { location: [170, 170], origin: [6, 100], radius: 100, minimum: 0, maximum: 1000, backstop: false,
    initialAngle: -120, lastAngle: 120 };
  const geometry = needleGeometry(base);
  const angles = (count) => Array.from({ length: count }, (_, i) => -120 + (240 / (count - 1)) * i);
  const text = (angle, radius, chars) => ({ text: { angle, radius, height: 12, chars, radial: true } });
  // km/h every 15 degrees outwards from a circle at 120, mph inwards from
  // it where the same needle reads 5 mph more each.
  const kmh = angles(17);
  const mph = Array.from({ length: 20 }, (_, i) => -120 + (240 * 5 * i * 1.609344) / 160);
  const faces = [
    {
      name: "dots, large and small",
      scales: [angles(13).map((angle, i) => ({ angle, major: i % 2 === 0 }))],
      shapes: [...angles(13).map((angle, i) => ({ dot: { angle, radius: 124, diameter: i % 2 ? 4 : 7 } })),
        ...angles(13).filter((_, i) => i % 2 === 0).map((angle, i) => text(angle, 108, String(2 * i)))],
    },
    {
      name: "short wedges pointing in",
      scales: [angles(12).map((angle) => ({ angle, major: true }))],
      shapes: [...angles(12).map((angle) => ({ wedge: { angle, tip: 122, base: 130, width: 7 } })),
        ...angles(12).map((angle, i) => text(angle, 112, String(i)))],
    },
    {
      name: "wedges pointing out",
      scales: [angles(12).map((angle) => ({ angle, major: true }))],
      shapes: angles(12).map((angle) => ({ wedge: { angle, tip: 130, base: 116, width: 6 } })),
    },
    {
      name: "hairlines",
      scales: [angles(25).map((angle, i) => ({ angle, major: i % 2 === 0 }))],
      shapes: angles(25).map((angle, i) => ({ mark: { angle, inner: i % 2 ? 122 : 114, outer: 130, width: 1 } })),
    },
    {
      name: "two scales",
      scales: [kmh.map((angle, i) => ({ angle, major: i % 2 === 0 })), mph.map((angle, i) => ({ angle, major: i % 2 === 0 }))],
      shapes: [{ ring: { radius: 120, width: 1.5 } },
        ...kmh.map((angle, i) => ({ mark: { angle, inner: 120.75, outer: i % 2 ? 128 : 134, width: i % 2 ? 1.5 : 2.5 } })),
        ...mph.map((angle, i) => ({ mark: { angle, inner: i % 2 ? 113 : 108, outer: 119.25, width: i % 2 ? 1.5 : 2 } }))],
    },
  ];
  for (const face of faces) {
    const rgba = drawNumberedDial({ size: SIZE, pivot: base.location, face: [236, 232, 220], ink: [20, 20, 24],
      shapes: face.shapes });
    const area = finderWindow(geometry, SIZE, SIZE);
    const { polarity, scales } = findScales(cropped(rgba, SIZE, area), area, geometry);
    assert.equal(polarity, 1, face.name);
    // The scales found, the outer one first, against those drawn.
    const outer = (marks) => Math.max(...marks.map((mark) => mark.outer));
    const found = [...scales].sort((a, b) => outer(b) - outer(a));
    assert.equal(found.length, face.scales.length, face.name);
    found.forEach((marks, k) => {
      const drawn = face.scales[k];
      const { matched, falses } = score(marks, drawn);
      const list = marks.map((mark) => `${mark.angle.toFixed(2)}${mark.major ? "M" : "m"}`).join(" ");
      assert.deepEqual(falses, [], `${face.name}, scale ${k}: false marks in ${list}`);
      assert.equal(matched.size, drawn.length, `${face.name}, scale ${k}: ${list}`);
      for (const [i, mark] of matched) {
        assert.ok(Math.abs(mark.angle - drawn[i].angle) <= 0.2, `${face.name}: ${mark.angle} for ${drawn[i].angle}`);
        assert.equal(mark.major, drawn[i].major, `${face.name}, scale ${k}: the mark at ${drawn[i].angle}`);
      }
    });
  }
});
