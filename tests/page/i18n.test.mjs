// The page's words: the English and Japanese tables hold the same keys with
// the same parameters, the Japanese has no English left in it, and t() fills
// the parameters; the language follows the browser's or the stored choice.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { EN } from "../../tools/dial/en.js";
import { JA } from "../../tools/dial/ja.js";
import { chooseLanguage, language, onLanguageChange, setLanguage, t } from "../../tools/dial/i18n.js";

const here = path.dirname(fileURLToPath(import.meta.url));
const allowed = JSON.parse(fs.readFileSync(path.join(here, "ja_allowed.json"), "utf8"));
const patterns = allowed.patterns.map((pattern) => new RegExp(pattern));

// The ASCII words of a Japanese text that are not allowed names.
function englishWords(text) {
  return (text.match(/[A-Za-z][A-Za-z0-9_./-]*/g) ?? [])
    .map((word) => word.replace(/[./-]+$/, ""))
    // A single letter is a key (Ctrl+Z) or a unit (A), not a word.
    .filter((word) => word.length > 1)
    .filter((word) => !allowed.words.includes(word) && !patterns.some((pattern) => pattern.test(word)))
    .filter((word) => !word.split(/[/.-]/).every((part) => part.length <= 1 || allowed.words.includes(part) ||
      /^\d+$/.test(part)));
}

const parameters = (text) => [...text.matchAll(/\{([A-Za-z]+)\}/g)].map((match) => match[1]).sort();

test("every key is in both tables, with the same parameters", () => {
  assert.deepEqual(Object.keys(JA).sort(), Object.keys(EN).sort());
  for (const key of Object.keys(EN)) {
    assert.equal(typeof EN[key], "string", key);
    assert.deepEqual([...new Set(parameters(JA[key]))], [...new Set(parameters(EN[key]))], key);
  }
});

test("the Japanese table has no English words, only names, keys, keywords and units", () => {
  for (const [key, text] of Object.entries(JA)) {
    const words = englishWords(text.replace(/\{[A-Za-z]+\}/g, ""));
    assert.deepEqual(words, [], `${key}: ${text}`);
  }
  // The checker itself: it finds English, and lets names through.
  assert.deepEqual(englishWords("Click a mark"), ["Click", "mark"]);
  assert.deepEqual(englishWords("meter.csv を保存、Subject ats20、km/h、Ctrl+C"), []);
});

test("Japanese sentences end as Japanese sentences do", () => {
  for (const [key, text] of Object.entries(JA)) assert.ok(!/[a-z]\.$/.test(text), `${key}: ${text}`);
});

test("t fills parameters, leaves unknown ones, and falls back to English, then to the key", () => {
  setLanguage("en", { remember: false });
  assert.equal(t("point.set", { key: "16.09344", value: "92.5" }), "Point 16.09344 → 92.5.");
  assert.equal(t("source.slot", { slot: 12 }), "slot 12 (ats12)");
  assert.equal(t("point.set", { key: "1" }), "Point 1 → {value}.");
  assert.equal(t("no.such.key"), "no.such.key");
  setLanguage("ja", { remember: false });
  assert.equal(t("point.set", { key: "0.5", value: "1234.25" }), "校正点 0.5 → 1234.25。");
  // A parameter's text is used as given: the numbers keep their point.
  assert.equal(t("found.mark", { angle: "-12.5", value: 3 }), "-12.5° (パネル値 3)");
  setLanguage("en", { remember: false });
});

test("a change of language tells the listeners, and an unknown language changes nothing", () => {
  const heard = [];
  onLanguageChange((name) => heard.push(name));
  setLanguage("ja", { remember: false });
  setLanguage("fr", { remember: false });
  assert.equal(language(), "ja");
  setLanguage("en", { remember: false });
  assert.deepEqual(heard, ["ja", "en"]);
});

test("the language follows the stored choice, else the browser's first language with a table", () => {
  const cases = [
    [["ja-JP", "en-US"], null, "ja"], [["ja"], null, "ja"], [["en-GB", "ja"], null, "en"],
    [["fr-FR", "ja-JP"], null, "ja"], [["fr-FR", "de"], null, "en"], [[], null, "en"], [undefined, null, "en"],
    [["JA-jp"], null, "ja"], [["ja-JP"], "en", "en"], [["en-US"], "ja", "ja"], [["ja-JP"], "xx", "ja"],
  ];
  for (const [languages, stored, expected] of cases) {
    assert.equal(chooseLanguage(languages, stored), expected, JSON.stringify([languages, stored]));
  }
});

test("no page module writes numbers through the browser's locale", () => {
  const dial = path.join(here, "../../tools/dial");
  for (const file of fs.readdirSync(dial).filter((name) => name.endsWith(".js"))) {
    const source = fs.readFileSync(path.join(dial, file), "utf8");
    assert.ok(!/toLocaleString|NumberFormat|toLocaleFixed/.test(source), file);
  }
});
