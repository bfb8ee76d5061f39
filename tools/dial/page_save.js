// Save: the table's text handed to the saver (saving.js, folder.js), never
// over a file the page has not seen. Before it replaces the table, Save
// reads the file again; when its bytes are not those the page read, it
// shows what changed, point by point, and the author takes the file's
// changes into the page, replaces the file, or cancels. After writing, it
// reads the file back and says whether it holds the page's points. A
// download says where the table goes. page is the page's shared state
// (page.js); page.work is the table's work (table_work.js).

import { samePoints, tableText } from "./points.js";
import { pointChanges, sameBytes, takeChanges } from "./table_changes.js";
import { download } from "./saving.js";
import { $, element, text } from "./dom.js";
import { t } from "./i18n.js";
import { pointMessage } from "./page_messages.js";

// The table's text, as Save writes it.
export function csv(page) {
  const { data } = page;
  const tableHeader = `# input (${page.inputUnit || data.input.text || "input"}), panel value; ` +
    `written by ${data.tool} dial from ${data.panelFile}`;
  return tableText(page.points(), tableHeader, page.format);
}

// The title that says what Save does with the table.
export function saveTitle(saver) {
  if (saver.target) return t("save.into", { name: saver.target });
  if (saver.canPick) return t("save.pick", { name: saver.name });
  return saver.downloadFolder ? t("save.downloadTo", { name: saver.name, folder: saver.downloadFolder })
    : t("save.download", { name: saver.name });
}

// The file's changes in the dialog's rows: the input, its value as the
// page read the file, in the file now, and in the page.
function changeRows(page, changes) {
  const { format } = page;
  const valueOf = (value) => (value === null ? t("changed.none") : format(value));
  const pageValue = new Map(page.points().map(([key, value]) => [key, value]));
  return changes.map(({ key, before, after }) => element("tr", { "data-key": format(key) }, [
    element("td", { text: format(key) }), element("td", { text: valueOf(before) }),
    element("td", { text: valueOf(after), className: "differs" }),
    element("td", { text: valueOf(pageValue.get(key) ?? null) }),
  ]));
}

// Asks what to do with a file that is not as the page read it: "take",
// "keep" or "cancel".
function askChanged(page, name, changes) {
  const dialog = $("changed");
  text($("changed-heading"), t("changed.heading", { name }));
  text($("changed-says"), changes.length ? t("changed.says", { count: changes.length })
    : t("changed.sameSays"));
  $("changed-rows").replaceChildren(...changeRows(page, changes));
  $("changed-rows").closest("table").hidden = changes.length === 0;
  $("changed-take").hidden = changes.length === 0;
  dialog.returnValue = "";
  dialog.showModal();
  $("changed-cancel").focus();
  return new Promise((resolve) => {
    dialog.addEventListener("close", () => resolve(dialog.returnValue || "cancel"), { once: true });
  });
}

const encoded = (text) => new TextEncoder().encode(text);

// Saves the page's table; choose picks the file again (Save as). A Save
// while another is under way (Ctrl+S held, a second click) does nothing.
export async function save(page, { choose = false } = {}) {
  if (page.saving) return;
  page.saving = true;
  const { core, work } = page;
  const saver = page.saver;
  // The points and the text as they are when Save is pressed.
  const points = page.points();
  const table = csv(page);
  const count = points.length;
  try {
    const opened = await saver.open({ choose });
    if (opened === "cancelled") {
      pointMessage(t("save.cancelled"), "warn");
      return;
    }
    if (opened === "download") {
      download(table, saver.name);
      // The table is handed over: the page holds nothing the author
      // would lose by leaving.
      work.fileIs(encoded(table), points);
      pointMessage(saver.downloadFolder ? t("save.downloaded", { name: saver.name, count, folder: saver.downloadFolder })
        : t("save.downloadedBeside", { name: saver.name, count }));
      return;
    }
    const name = saver.target;
    const now = await saver.read();
    // An empty or missing file holds nothing to lose.
    if (now !== null && now.length > 0 && !sameBytes(now, work.file.bytes)) {
      const nowPoints = core.tablePoints(now);
      const changes = pointChanges(work.file.points, nowPoints);
      const choice = await askChanged(page, name, changes);
      if (choice === "cancel") {
        pointMessage(t("save.notSaved", { name }), "warn");
        return;
      }
      if (choice === "take") {
        const taken = takeChanges(work.file.points, nowPoints, page.points());
        work.fileIs(now, nowPoints);
        page.history.change(taken);
        pointMessage(t("save.took", { name, changes: changes.length, count: taken.length }));
        return;
      }
    }
    await saver.write(table);
    const back = await saver.read();
    const backPoints = back === null ? [] : core.tablePoints(back);
    work.fileIs(back, backPoints);
    if (samePoints(backPoints, points)) {
      pointMessage(t("save.saved", { name, count }));
    } else {
      pointMessage(t("save.readBackDiffers", { name, changes: pointChanges(points, backPoints).length }), "warn");
    }
  } catch (error) {
    pointMessage(t("save.failed", { reason: error.message }), "warn");
  } finally {
    page.saving = false;
    $("save").title = saveTitle(saver);
  }
}
