// The toolbar: saving (page_save.js) and copying the table's text; undo and
// redo. page is the page's shared state (page.js); page.saver hands the
// text over.

import { copy, TableSaver } from "./saving.js";
import { $, text } from "./dom.js";
import { t } from "./i18n.js";
import { pointMessage } from "./page_messages.js";
import { csv, save, saveTitle } from "./page_save.js";

// Save's words: its button names the table it writes, its title what
// it does with it.
export function showSave(page) {
  text($("save"), t("page.save", { name: page.saver.name }));
  $("save").title = saveTitle(page.saver);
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
  // The table meterctl read: its name, and its folder as named.
  const tablePath = page.data.tablePath ?? "";
  const cut = tablePath.search(/[\\/][^\\/]*$/);
  page.saver = saver ?? new TableSaver(tablePath.slice(cut + 1) || "meter.csv", cut > 0 ? tablePath.slice(0, cut) : null);
  $("save-as").hidden = !page.saver.canPick;
  showSave(page);
  $("save").addEventListener("click", () => save(page));
  $("save-as").addEventListener("click", () => save(page, { choose: true }));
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
