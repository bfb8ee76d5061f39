// The build's joining of the page's modules into one script
// (tools/dial/bundle_modules.cmake): what the joined script does, and the
// modules it refuses.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const script = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../tools/dial/bundle_modules.cmake");
const cmake = process.env.CMAKE_COMMAND ?? "cmake";

// Joins modules given as {name: text}; the script's text, or the error.
function join(modules) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "dial-bundle-"));
  const files = Object.entries(modules).map(([name, text]) => {
    fs.writeFileSync(path.join(folder, `${name}.js`), text);
    return path.join(folder, `${name}.js`);
  });
  const output = path.join(folder, "joined.js");
  try {
    execFileSync(cmake, [`-DOUTPUT=${output}`, `-DMODULES=${files.join(",")}`, "-P", script], { stdio: "pipe" });
    return { text: fs.readFileSync(output, "utf8") };
  } catch (error) {
    return { error: String(error.stderr) };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

test("joined modules keep their own names and see each other's exports", () => {
  const { text, error } = join({
    a: "const hidden = 2;\nexport function twice(x) {\n  return x * hidden;\n}\nexport const ten = 10;\n" +
      "export class Box {\n  constructor(v) {\n    this.v = v;\n  }\n}\n",
    b: 'import { twice, ten, Box } from "./a.js";\nconst hidden = 3;\n' +
      "export const result = () => [twice(ten), new Box(hidden).v, `${\"a;b\"}`];\n",
    main: 'import { result } from "./b.js";\nglobalThis.seen = result();\n',
  });
  assert.equal(error, undefined, error);
  new Function(text)();
  assert.deepEqual(globalThis.seen, [20, 3, "a;b"]);
});

test("imports out of order, other forms of import and export, and </script are refused", () => {
  const cases = [
    [{ b: 'import { x } from "./a.js";\n', a: "export const x = 1;\n" }, /not\s+among\s+the\s+modules\s+before\s+it/],
    [{ a: 'import * as all from "./b.js";\n' }, /only\s+imports\s+of\s+the\s+form/],
    [{ a: "export default 1;\n" }, /only\s+export\s+function/],
    [{ a: 'export const tag = "</script>";\n' }, /<\/script/],
  ];
  for (const [modules, message] of cases) assert.match(join(modules).error ?? "", message);
});
