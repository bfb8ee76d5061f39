// The dial page's WebAssembly core for tests without a browser: the one
// every build of this tree shares (build/dial-core), or DIAL_CORE's.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { loadCore } from "../../tools/dial/core.js";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
export const corePath = process.env.DIAL_CORE ?? path.join(root, "build", "dial-core", "dial_core.wasm");

export function newCore() {
  return loadCore(fs.readFileSync(corePath));
}
