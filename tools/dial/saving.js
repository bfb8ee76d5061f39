// Handing the table's text over: into a file the author picks and the page
// remembers, as a downloaded file, and to the clipboard.

import { t } from "./i18n.js";

// Saves the table where the plug-in reads it. Chromium-based browsers let
// the page write a file the author picks (showSaveFilePicker); that file is
// remembered and each later save replaces it. Other browsers download it.
export class TableSaver {
  constructor(name) {
    this.name = name;
    this.handle = null;
  }

  get canPick() {
    return typeof window.showSaveFilePicker === "function";
  }

  // The name of the remembered file, or null.
  get file() {
    return this.handle?.name ?? null;
  }

  // Saves text, asking for the file the first time or when choose is set:
  // {saved: name} into a picked file, {downloaded: name}, or {cancelled}
  // when the author closed the picker. Other failures throw.
  async save(text, { choose = false } = {}) {
    if (!this.canPick) {
      download(text, this.name);
      return { downloaded: this.name };
    }
    if (this.handle === null || choose) {
      try {
        this.handle = await window.showSaveFilePicker({
          suggestedName: this.file ?? this.name,
          types: [{ description: t("save.fileType"), accept: { "text/csv": [".csv"] } }],
        });
      } catch (error) {
        if (error.name === "AbortError") return { cancelled: true };
        throw error;
      }
    }
    await writeWhole(this.handle, text);
    return { saved: this.handle.name };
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
