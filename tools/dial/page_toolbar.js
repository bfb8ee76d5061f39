// The toolbar: saving and copying the table's text; undo and redo. page is
// the page's shared state (page.js); page.saver hands the text over.

import { tableText } from "./points.js";
import { copy, TableSaver } from "./saving.js";
import { $ } from "./dom.js";
import { t } from "./i18n.js";
import { pointMessage } from "./page_messages.js";

// The words of saving.
const WORDS = {
  saved: (name, count) => t("save.saved", { name, count }),
  saveFailed: (reason) => t("save.failed", { reason }),
  saveInto: (name) => t("save.into", { name }),
};

// The table's text.
export function csv(page) {
  const { data } = page;
  const tableHeader = `# input (${page.inputUnit || data.input.text || "input"}), panel value; ` +
    `written by ${data.tool} dial from ${data.panelFile}`;
  return tableText(page.points(), tableHeader, page.format);
}

// Save's title: the file it saves into, once there is one.
export function showSaveTitle(page) {
  if (page.saver.file) $("save").title = WORDS.saveInto(page.saver.file);
}

async function save(page, choose) {
  try {
    const result = await page.saver.save(csv(page), { choose });
    if (result.cancelled) pointMessage(t("save.cancelled"), "warn");
    else {
      // A saver into a train folder adds where the downloaded file goes.
      pointMessage([WORDS.saved(result.saved ?? result.downloaded, page.points().length), result.note].join(" ").trim());
    }
    showSaveTitle(page);
  } catch (error) {
    pointMessage(WORDS.saveFailed(error.message), "warn");
  }
}

export function undo(page) {
  if (page.history.undo()) pointMessage(t("history.undone"));
}

export function redo(page) {
  if (page.history.redo()) pointMessage(t("history.redone"));
}

// saver: the one given (a train folder's), else a TableSaver, which saves
// into a file the author picks where the browser lets it, else downloads.
export function startToolbar(page, saver) {
  const savedName = (page.data.tablePath ?? "meter.csv").split(/[\\/]/).pop() || "meter.csv";
  page.saver = saver ?? new TableSaver(savedName);
  $("save-as").hidden = !page.saver.canPick;
  $("save").addEventListener("click", () => save(page, false));
  $("save-as").addEventListener("click", () => save(page, true));
  $("copy").addEventListener("click", async () => {
    if (await copy(csv(page), $("copy-fallback"))) pointMessage(t("save.copied"));
    else pointMessage(t("save.copyRefused"), "warn");
  });
  $("copy-fallback").addEventListener("blur", () => {
    $("copy-fallback").hidden = true;
  });
  $("undo").addEventListener("click", () => undo(page));
  $("redo").addEventListener("click", () => redo(page));
}
