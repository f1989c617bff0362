// The capture tool for node where its inputs or streams are not what they
// seem: each case ends on its own, in good time, with its message and
// status, and leaves the user's files as they were.
//
// Usage: node capture_refusals.mjs NODE_TOOL_JS DATA_DIR [NODE FLAGS...]
import { spawnSync, execFileSync } from "node:child_process";
import { closeSync, copyFileSync, existsSync, mkdtempSync, openSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [nodeTool, dataDir, ...nodeFlags] = process.argv.slice(2);
if (!nodeTool || !dataDir) {
  console.error("usage: capture_refusals.mjs NODE_TOOL_JS DATA_DIR [NODE FLAGS...]");
  process.exit(2);
}

// A folder with the show's data, changed by `arrange`.
function folder(arrange) {
  const dir = mkdtempSync(join(tmpdir(), "capture-refusals-"));
  copyFileSync(join(dataDir, "pvorn.qpk"), join(dir, "pvorn.qpk"));
  copyFileSync(join(dataDir, "pump2.xm"), join(dir, "pump2.xm"));
  arrange(dir);
  return dir;
}
const fifoAt = (dir, name) => {
  rmSync(join(dir, name));
  execFileSync("mkfifo", [join(dir, name)]);
};

const cases = [
  // Opened, a FIFO with no writer would hold the run for ever.
  { name: "a FIFO as pvorn.qpk", arrange: (d) => fifoAt(d, "pvorn.qpk"), args: ["--slot", "0", "-n", "2"],
    status: 1, message: "pvorn.qpk in the current folder: not a regular file" },
  { name: "a FIFO as pump2.xm", arrange: (d) => fifoAt(d, "pump2.xm"), args: ["-n", "2"],
    status: 1, message: "pump2.xm in the current folder: not a regular file" },
  // An error stream that is a file gets no progress line: carriage returns
  // and terminal controls belong on a terminal.
  { name: "the error stream a file", arrange: () => {}, args: ["--slot", "0", "-n", "30"], status: 0, message: "" },
];

let failed = 0;
for (const c of cases) {
  const dir = folder(c.arrange);
  const errors = join(dir, "errors.txt");
  const errorFd = openSync(errors, "w");
  const run = spawnSync(process.execPath, [...nodeFlags, nodeTool, ...c.args, "--raw", "frames.raw"], {
    cwd: dir, stdio: ["ignore", "ignore", errorFd], timeout: 120_000, killSignal: "SIGKILL" });
  closeSync(errorFd);
  const said = readFileSync(errors, "utf8");
  const problems = [];
  if (run.status !== c.status) problems.push(`status ${run.status} (signal ${run.signal}), not ${c.status}`);
  if (c.message && !said.includes(c.message)) problems.push(`no "${c.message}"`);
  if (c.status !== 0 && said.split("\n").length !== 2) problems.push("not one line");
  if (/[\r\x1b]/.test(said)) problems.push("a carriage return or a terminal control on the error stream");
  if (c.status !== 0 && existsSync(join(dir, "frames.raw"))) problems.push("frames.raw was written");
  if (problems.length) {
    failed++;
    console.log(`FAIL ${c.name}: ${problems.join("; ")}\n${JSON.stringify(said)}`);
  } else {
    console.log(`ok   ${c.name}`);
  }
  rmSync(dir, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
