// Handing the table's text over: into a file the author picks and the page
// remembers, as a downloaded file, and to the clipboard.
//
// A saver (TableSaver here, FolderTableSaver in folder.js) is used in
// steps, so that the page can look at the file before it replaces it:
// open() says whether Save writes a file ("ready"), downloads ("download")
// or was cancelled ("cancelled"); once ready, read() gives the file's bytes
// (null when there is no such file) and write(text) replaces it whole.
// name is the table's file name; target, the file Save writes once known;
// downloadFolder, where a downloaded table goes (null when unknown).

import { t } from "./i18n.js";

// Saves the table where the plug-in reads it. Chromium-based browsers let
// the page write a file the author picks (showSaveFilePicker); that file is
// remembered and each later save replaces it. Other browsers download it.
export class TableSaver {
  // name: the table's file name; folder: the folder the page's table was
  // read from, as named (null: none given).
  constructor(name, folder = null) {
    this.name = name;
    this.downloadFolder = folder;
    this.handle = null;
  }

  get canPick() {
    return typeof window.showSaveFilePicker === "function";
  }

  // The name of the file picked, or null.
  get target() {
    return this.handle?.name ?? null;
  }

  // Asks for the file the first time, or when choose is set.
  async open({ choose = false } = {}) {
    if (!this.canPick) return "download";
    if (this.handle === null || choose) {
      try {
        this.handle = await window.showSaveFilePicker({
          suggestedName: this.target ?? this.name,
          types: [{ description: t("save.fileType"), accept: { "text/csv": [".csv"] } }],
        });
      } catch (error) {
        if (error.name === "AbortError") return "cancelled";
        throw error;
      }
    }
    return "ready";
  }

  read() {
    return readBytes(this.handle);
  }

  write(text) {
    return writeWhole(this.handle, text);
  }
}

// The bytes of a FileSystemFileHandle's file; null when it does not exist
// (yet).
export async function readBytes(handle) {
  try {
    return new Uint8Array(await (await handle.getFile()).arrayBuffer());
  } catch (error) {
    if (error.name === "NotFoundError") return null;
    throw error;
  }
}

// Replaces the file of a FileSystemFileHandle with text, whole.
// createWritable writes into a new file beside it (a swap file), which
// replaces it only on close(): the file holds the old table or the new one,
// never part of either, and nothing of the old text is left after a shorter
// new one; on a failed write the swap file is dropped (abort) and the old
// table stays. Bytes, not a string, so that nothing on the way touches the
// line ends.
export async function writeWhole(handle, text) {
  const writable = await handle.createWritable();
  try {
    await writable.write(new TextEncoder().encode(text));
    await writable.close();
  } catch (error) {
    await writable.abort().catch(() => {});
    throw error;
  }
}

// Downloads text as a file of this name.
export function download(text, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([text], { type: "text/csv" }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// Copies text to the clipboard; false when the browser refuses, and then
// the text stands selected in the fallback field for the person to copy.
export async function copy(text, fallback) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    // Pages opened from file:// may be refused the clipboard API.
  }
  // The older copy command hands the text over exactly, CR LF included
  // (a text field would turn the line ends into LF).
  const putText = (event) => {
    event.clipboardData.setData("text/plain", text);
    event.preventDefault();
  };
  document.addEventListener("copy", putText);
  const copied = document.execCommand("copy");
  document.removeEventListener("copy", putText);
  if (copied) return true;
  fallback.value = text;
  fallback.hidden = false;
  fallback.focus();
  fallback.select();
  return false;
}
