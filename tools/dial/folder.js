// A train folder handed to the page: dropped, picked with the folder input,
// or chosen with the browser's folder picker. Its files are read as
// [{path, bytes}] (paths relative to the folder, '/' between folders) for
// the core; where the browser gives the folder's handle (the File System
// Access API of Chromium-based browsers), the table is saved back into it.

import { readBytes, writeWhole } from "./saving.js";

// The files the reader may need: ats.cfg and panel2.cfg, module lists,
// DLLs, settings, tables and images. Others (sounds, models) are not read.
const NEEDED = /\.(cfg|txt|ini|csv|dll|bmp|png|jpe?g|gif|webp)$/i;

export function isNeeded(path) {
  return NEEDED.test(path);
}

// The folder's name and the paths under it from paths that start with it
// ("train/ats.cfg"): the first part, which every path shares.
export function splitRoot(paths) {
  const root = paths.length ? paths[0].split("/")[0] : "";
  const inside = paths.every((path) => path.startsWith(`${root}/`));
  return inside ? root : "";
}

// The entries' files read, [{path, bytes}]; progress(done, total) hears
// the bytes read so far after each file.
async function readAll(entries, progress) {
  const total = entries.reduce((sum, { file }) => sum + file.size, 0);
  let done = 0;
  progress(done, total);
  return Promise.all(entries.map(async ({ path, file }) => {
    const bytes = new Uint8Array(await file.arrayBuffer());
    done += bytes.length;
    progress(done, total);
    return { path, bytes };
  }));
}

// The files of a folder input (<input type=file webkitdirectory>): {root,
// files}. Such a folder cannot be written to. progress as readAll's.
export async function readFileList(list, progress) {
  const all = [...list].map((file) => ({ path: file.webkitRelativePath || file.name, file }));
  const root = splitRoot(all.map(({ path }) => path));
  const entries = all
    .filter(({ path }) => isNeeded(path))
    .map(({ path, file }) => ({ path: root ? path.slice(root.length + 1) : path, file }));
  return { root, files: await readAll(entries, progress), directory: null };
}

// The files under a FileSystemDirectoryHandle, walked.
async function handleEntries(directory, prefix = "") {
  const entries = [];
  for await (const handle of directory.values()) {
    const path = prefix + handle.name;
    if (handle.kind === "directory") entries.push(...(await handleEntries(handle, `${path}/`)));
    else if (isNeeded(path)) entries.push({ path, file: await handle.getFile() });
  }
  return entries;
}

// The files under a FileSystemDirectoryEntry (the older entries API), walked.
async function entryEntries(directory, prefix = "") {
  const children = [];
  const reader = directory.createReader();
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (!batch.length) break;
    children.push(...batch);
  }
  const entries = [];
  for (const child of children) {
    const path = prefix + child.name;
    if (child.isDirectory) entries.push(...(await entryEntries(child, `${path}/`)));
    else if (isNeeded(path)) entries.push({ path, file: await new Promise((resolve, reject) => child.file(resolve, reject)) });
  }
  return entries;
}

// The folder a directory handle holds: {root, files, directory}.
export async function readDirectoryHandle(directory, progress) {
  return { root: directory.name, files: await readAll(await handleEntries(directory), progress), directory };
}

// The folder dropped: {root, files, directory}, directory the handle where
// the browser gives one. Null when no folder was dropped. progress as
// readAll's. The items are
// asked for their handles before anything is awaited: they are gone once
// the drop event has been handled.
export async function readDrop(dataTransfer, progress) {
  const items = [...dataTransfer.items].filter((item) => item.kind === "file");
  const handles = items.map((item) => (item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null));
  const entries = items.map((item) => item.webkitGetAsEntry?.() ?? null);
  for (let i = 0; i < items.length; ++i) {
    const handle = await handles[i]?.catch(() => null);
    if (handle?.kind === "directory") return readDirectoryHandle(handle, progress);
    const entry = entries[i];
    if (entry?.isDirectory) {
      return { root: entry.name, files: await readAll(await entryEntries(entry), progress), directory: null };
    }
  }
  return null;
}

// Saves a meter's table where the plug-in reads it. With the folder's handle
// it replaces the table's file in the folder (writeWhole: a new file first,
// which replaces the old one whole on close, the old one untouched if the
// write fails); without, the table is downloaded under its name, for the
// author to put where it goes. The interface is TableSaver's (saving.js).
export class FolderTableSaver {
  // tablePath: the table's path in the folder ("plugins/meter1.csv"); root:
  // the folder's name.
  constructor(directory, root, tablePath) {
    this.directory = directory;
    this.root = root;
    this.parts = tablePath.split("/");
    this.name = this.parts[this.parts.length - 1];
    this.downloadFolder = this.where("");
  }

  get canPick() {
    return false;
  }

  // The file Save writes, when it writes into the folder.
  get target() {
    return this.directory ? this.where(this.name) : null;
  }

  // The path under the folder's name: "train/plugins/meter1.csv".
  where(last) {
    return [this.root, ...this.parts.slice(0, -1), last].filter(Boolean).join("/");
  }

  async open() {
    return this.directory && (await this.mayWrite()) ? "ready" : "download";
  }

  // The handle of the table's folder (the plug-in DLL's).
  async folder() {
    let folder = this.directory;
    for (const part of this.parts.slice(0, -1)) folder = await folder.getDirectoryHandle(part);
    return folder;
  }

  async read() {
    try {
      return await readBytes(await (await this.folder()).getFileHandle(this.name));
    } catch (error) {
      if (error.name === "NotFoundError") return null;
      throw error;
    }
  }

  async write(text) {
    await writeWhole(await (await this.folder()).getFileHandle(this.name, { create: true }), text);
  }

  // Whether the page may write into the folder: a dropped folder was handed
  // over to read; the browser asks the author once (Save is the gesture it
  // needs). Refused, the table is downloaded instead.
  async mayWrite() {
    const mode = { mode: "readwrite" };
    if (typeof this.directory.queryPermission !== "function") return true;
    const state = await this.directory.queryPermission(mode);
    if (state === "granted") return true;
    return state === "prompt" && (await this.directory.requestPermission(mode)) === "granted";
  }
}
