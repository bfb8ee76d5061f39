// A stand-in for the File System Access API over a real folder on disk: the
// page's folder picker hands it a directory handle whose files are the
// folder's, read and written through functions the test exposes, so that
// meterctl can change a table between two of the page's saves. A write goes
// to a swap file that replaces the file on close, as the browser's does.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

function walk(folder, prefix = "") {
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => entry.isDirectory()
    ? walk(path.join(folder, entry.name), `${prefix}${entry.name}/`) : [`${prefix}${entry.name}`]);
}

// Gives the page (before it is opened; it stays through reloads) a
// showDirectoryPicker that picks folder. permission is what the browser
// says of writing into it ("prompt": the author is asked, and refuses).
async function diskFolder(page, folder, { permission = "granted" } = {}) {
  const inside = (relative) => {
    const file = path.resolve(folder, relative);
    if (!file.startsWith(path.resolve(folder) + path.sep)) throw new Error(`${relative} is outside ${folder}`);
    return file;
  };
  await page.exposeFunction("diskList", () => walk(folder));
  await page.exposeFunction("diskRead", (relative) => {
    const file = inside(relative);
    return fs.existsSync(file) ? fs.readFileSync(file).toString("base64") : null;
  });
  await page.exposeFunction("diskWrite", (relative, base64) => {
    const file = inside(relative);
    fs.writeFileSync(`${file}.swap`, Buffer.from(base64, "base64"));
    fs.renameSync(`${file}.swap`, file);
  });
  await page.addInitScript(({ root, permission: said }) => {
    const notFound = () => new DOMException("no such file", "NotFoundError");
    const toBase64 = (bytes) => {
      let binary = "";
      for (const byte of bytes) binary += String.fromCharCode(byte);
      return btoa(binary);
    };
    const fileHandle = (filePath, name) => ({
      kind: "file",
      name,
      getFile: async () => {
        const base64 = await window.diskRead(filePath);
        if (base64 === null) throw notFound();
        return new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name);
      },
      createWritable: async () => {
        let swap = new Uint8Array(0);
        return {
          write: async (bytes) => {
            swap = new Uint8Array(bytes);
          },
          close: () => window.diskWrite(filePath, toBase64(swap)),
          abort: async () => {},
        };
      },
    });
    const directoryHandle = (prefix, name) => ({
      kind: "directory",
      name,
      queryPermission: async () => said,
      requestPermission: async () => "denied",
      async *values() {
        const seen = new Set();
        for (const filePath of await window.diskList()) {
          if (!filePath.startsWith(prefix)) continue;
          const [first, ...rest] = filePath.slice(prefix.length).split("/");
          if (seen.has(first)) continue;
          seen.add(first);
          yield rest.length ? directoryHandle(`${prefix}${first}/`, first) : fileHandle(filePath, first);
        }
      },
      getDirectoryHandle: async (child) => directoryHandle(`${prefix}${child}/`, child),
      getFileHandle: async (child, options = {}) => {
        if (!options.create && (await window.diskRead(`${prefix}${child}`)) === null) throw notFound();
        return fileHandle(`${prefix}${child}`, child);
      },
    });
    window.showDirectoryPicker = async () => directoryHandle("", root);
  }, { root: path.basename(folder), permission });
}

module.exports = { diskFolder };
