// The page's words: one table per language (en.js, ja.js), the language in
// use, and its change. The language is the author's choice from the page's
// switch, remembered where the browser lets a page opened from disk keep it,
// else the first of the browser's languages that has a table, else English.
// Numbers never pass through the browser's locale: the tables' parameters
// come written by numbers.js, with "." as the decimal point, as the table
// file has them.

import { EN } from "./en.js";
import { JA } from "./ja.js";

export const TABLES = { en: EN, ja: JA };
export const LANGUAGE_NAMES = { en: "English", ja: "日本語" };
const STORAGE_KEY = "meterctl-dial-language";

let current = "en";
const listeners = [];

// The language for a list of BCP 47 tags in order of preference ("ja-JP",
// "en-GB", ...), and a stored choice that, when it names a table, wins.
export function chooseLanguage(languages, stored = null) {
  if (stored && stored in TABLES) return stored;
  for (const tag of languages ?? []) {
    const primary = String(tag).toLowerCase().split("-")[0];
    if (primary in TABLES) return primary;
  }
  return "en";
}

export function language() {
  return current;
}

// The text of key in the current language, with each {name} replaced by
// params[name]. A key missing from a table is a fault the node tests catch;
// the page then shows the English, and the key itself only if that is
// missing too.
export function t(key, params = {}) {
  const text = TABLES[current][key] ?? EN[key] ?? key;
  return text.replace(/\{([A-Za-z]+)\}/g, (whole, name) => (name in params ? String(params[name]) : whole));
}

// Whether the tables have a text for key (the data may name things the
// page has no words for yet).
export function hasText(key) {
  return key in EN;
}

// Calls listener after each change of language, so that a module writes its
// texts again; no more once signal (an AbortSignal) is aborted.
export function onLanguageChange(listener, signal = null) {
  listeners.push(listener);
  signal?.addEventListener("abort", () => listeners.splice(listeners.indexOf(listener), 1), { once: true });
}

export function setLanguage(name, { remember = true } = {}) {
  if (!(name in TABLES)) return;
  current = name;
  if (remember) storeChoice(name);
  if (typeof document !== "undefined") {
    document.documentElement.lang = name;
    fillTexts(document);
  }
  for (const listener of listeners) listener(name);
}

// A page opened from file:// may be refused localStorage (it throws), or
// have none.
function storedChoice() {
  try {
    return globalThis.localStorage?.getItem(STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

function storeChoice(name) {
  try {
    globalThis.localStorage?.setItem(STORAGE_KEY, name);
  } catch {
    // Not remembered: the browser's language decides next time.
  }
}

// The attributes page.html marks its texts with: data-i18n for the
// element's text, data-i18n-title, data-i18n-aria-label for those
// attributes.
const FILLED = [
  ["data-i18n", (node, text) => {
    node.textContent = text;
  }],
  ["data-i18n-title", (node, text) => node.setAttribute("title", text)],
  ["data-i18n-aria-label", (node, text) => node.setAttribute("aria-label", text)],
];

// Writes the marked texts under root in the current language.
export function fillTexts(root) {
  for (const [attribute, fill] of FILLED) {
    for (const node of root.querySelectorAll(`[${attribute}]`)) fill(node, t(node.getAttribute(attribute)));
  }
}

// Chooses the language as the page opens, writes page.html's texts in it and
// wires the switch (a <select>) to change it.
export function startLanguage(select) {
  setLanguage(chooseLanguage(navigator.languages ?? [navigator.language], storedChoice()), { remember: false });
  if (!select) return;
  select.replaceChildren(...Object.entries(LANGUAGE_NAMES).map(([name, label]) => {
    const option = document.createElement("option");
    option.value = name;
    option.textContent = label;
    option.lang = name;
    return option;
  }));
  select.value = current;
  select.addEventListener("change", () => setLanguage(select.value));
}
