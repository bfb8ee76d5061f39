// The page's one script, as the build joins it (tools/dial/bundle.mjs), run
// under node as page.html runs it: a module, with the WebAssembly core from
// the page, here on a small stand-in of the browser's document. The page by
// itself (no data) starts, asks for a train folder, and reads the example
// train folder handed to its folder input with the core. A module the
// joining left out, a name it left unbound or a script that does not parse
// fails here, without a browser.
import assert from "node:assert/strict";
import { File } from "node:buffer";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { corePath } from "./core.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const scriptPath = process.env.DIAL_SCRIPT ?? path.join(root, "build", "native", "tools", "dial", "dial.js");

// An element: what the page sets on it, its children and its listeners.
class Element {
  constructor(tag, id = "") {
    this.tagName = tag.toUpperCase();
    this.id = id;
    this.hidden = false;
    this.textContent = "";
    this.className = "";
    this.value = "";
    this.dataset = {};
    this.style = {};
    this.children = [];
    this.attributes = new Map();
    this.listeners = new Map();
    this.classList = { add() {}, remove() {}, toggle() {}, contains: () => false };
  }

  setAttribute(name, value) {
    this.attributes.set(name, String(value));
  }

  getAttribute(name) {
    return this.attributes.get(name) ?? null;
  }

  hasAttribute(name) {
    return this.attributes.has(name);
  }

  removeAttribute(name) {
    this.attributes.delete(name);
  }

  toggleAttribute(name, force = !this.attributes.has(name)) {
    if (force) this.attributes.set(name, "");
    else this.attributes.delete(name);
    return force;
  }

  addEventListener(type, listener) {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
  }

  removeEventListener() {}

  append(...nodes) {
    this.children.push(...nodes);
  }

  prepend(...nodes) {
    this.children.unshift(...nodes);
  }

  replaceChildren(...nodes) {
    this.children = nodes;
  }

  cloneNode() {
    return new Element(this.tagName, this.id);
  }

  replaceWith() {}

  remove() {}

  focus() {}

  closest() {
    return null;
  }

  querySelector() {
    return null;
  }

  querySelectorAll() {
    return [];
  }

  // The text of the element and its children, as the page shows it.
  get text() {
    const texts = this.children.map((child) => (typeof child === "string" ? child : child.text));
    return [this.textContent, ...texts].join("");
  }

  // The elements under this one, depth first.
  *all() {
    for (const child of this.children) {
      if (typeof child === "string") continue;
      yield child;
      yield* child.all();
    }
  }
}

// The document page.html makes: its elements by id, made when first asked
// for; the script's own elements in the script's data.
function standInDocument(core) {
  const elements = new Map();
  const byId = (id) => {
    if (!elements.has(id)) elements.set(id, new Element("div", id));
    return elements.get(id);
  };
  byId("dial-data").textContent = "null";
  byId("dial-core").textContent = core.toString("base64");
  const document = {
    documentElement: new Element("html"),
    body: new Element("body"),
    getElementById: byId,
    createElement: (tag) => new Element(tag),
    querySelector: (selector) => byId(selector),
    querySelectorAll: () => [],
    addEventListener() {},
  };
  return { document, byId };
}

// A stand-in DLL that the train folder reader takes for a copy of the
// plug-in: its version resource's FileDescription in UTF-16LE.
function meterDll() {
  const description = fs.readFileSync(path.join(root, "plugin", "version.h"), "utf8")
    .match(/#define METER_PLUGIN_DESCRIPTION "([^"]*)"/)[1];
  return Buffer.concat([Buffer.from("MZ", "latin1"), Buffer.alloc(62), Buffer.from("FileDescription", "utf16le"),
    Buffer.alloc(2), Buffer.from(description, "utf16le"), Buffer.alloc(2)]);
}

// The example train folder as the folder input hands it over, with the
// stand-in DLL beside the meter's settings.
function exampleFolder() {
  const files = [];
  const walk = (folder, prefix) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      if (entry.isDirectory()) walk(path.join(folder, entry.name), `${prefix}${entry.name}/`);
      else files.push([`${prefix}${entry.name}`, fs.readFileSync(path.join(folder, entry.name))]);
    }
  };
  walk(path.join(root, "examples", "train"), "train/");
  files.push(["train/plugin/meter.dll", meterDll()]);
  return files.map(([relative, bytes]) => {
    const file = new File([bytes], path.basename(relative));
    Object.defineProperty(file, "webkitRelativePath", { value: relative });
    return file;
  });
}

async function until(condition, what) {
  for (let i = 0; i < 500 && !condition(); ++i) await new Promise((resolve) => setTimeout(resolve, 10));
  assert.ok(condition(), `waited for ${what}`);
}

test("the joined script starts the page by itself and reads a train folder handed to it", async (t) => {
  const { document, byId } = standInDocument(fs.readFileSync(corePath));
  // The page's timers, kept so that the test ends them: a page lives on.
  const timers = new Set();
  const { setTimeout: later, setInterval: every } = globalThis;
  const keep = (timer) => {
    timers.add(timer);
    return timer;
  };
  Object.assign(globalThis, {
    document, window: globalThis, localStorage: undefined, addEventListener() {}, removeEventListener() {},
    setTimeout: (...args) => keep(later(...args)),
    setInterval: (...args) => keep(every(...args)),
    requestAnimationFrame: (callback) => globalThis.setTimeout(() => callback(performance.now()), 16),
  });
  t.after(() => {
    for (const timer of timers) clearTimeout(timer);
  });
  Object.defineProperty(globalThis, "navigator", { value: { languages: ["en-US"], language: "en-US" } });
  const script = fs.readFileSync(scriptPath, "utf8");
  await import(`data:text/javascript;base64,${Buffer.from(script).toString("base64")}`);

  await until(() => document.body.dataset.ready !== undefined, "the page to start");
  assert.equal(document.body.dataset.ready, "folder", document.body.text);
  assert.equal(byId("train").hidden, false);
  assert.equal(document.documentElement.lang, "en");
  assert.match(byId("train-heading").textContent, /\S/);
  assert.deepEqual(byId("language").children.map((option) => option.value), ["en", "ja"]);

  const input = byId("train-input");
  input.files = exampleFolder();
  for (const listener of input.listeners.get("change")) listener({ target: input });
  await until(() => byId("train-meters").children.length > 0, "the folder's meters");
  assert.deepEqual(byId("train-problems").children.map((problem) => problem.text), []);
  const [meter] = byId("train-meters").children;
  assert.equal(meter.children[0].text, "Meter plugin/meter.dll, slot 20 (ats20)");
  const buttons = [...meter.all()].filter((node) => node.tagName === "BUTTON");
  assert.deepEqual(buttons.map((button) => button.getAttribute("data-needle")), ["0"]);
});
