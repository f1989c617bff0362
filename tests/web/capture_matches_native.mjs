// The capture tool built for WebAssembly and run by node gives the native
// tool's frames byte for byte: a few slots, the closing fade, a stretch of
// the timeline driven by listed positions, and the start of the whole show.
//
// Usage: node capture_matches_native.mjs NATIVE_TOOL NODE_TOOL_JS DATA_DIR [NODE FLAGS...]
import { strict as assert } from "node:assert";
import { captureSums, firstDifference } from "./frame_sums.mjs";

const [nativeTool, nodeTool, dataDir, ...nodeFlags] = process.argv.slice(2);
if (!nativeTool || !nodeTool || !dataDir) {
  console.error("usage: capture_matches_native.mjs NATIVE_TOOL NODE_TOOL_JS DATA_DIR [NODE FLAGS...]");
  process.exit(2);
}

// Song positions across every window of the schedule, the title cards, the
// greetings and the overlays included, a few frames each.
const positions = [];
for (let p = 250; p <= 4400; p += 9) positions.push(p);
const positionsText = positions.join("\n") + "\n";

const cases = [
  { name: "slot 0", args: ["--slot", "0", "--frames", "40"] },
  { name: "slot 2", args: ["--slot", "2", "--frames", "40"] },
  { name: "slot 4", args: ["--slot", "4", "--frames", "40"] },
  { name: "slot 5", args: ["--slot", "5", "--frames", "40"] },
  { name: "slot 11", args: ["--slot", "11", "--frames", "30"] },
  { name: "slot 13", args: ["--slot", "13", "--frames", "60"] },
  { name: "slot 14 without the boot text", args: ["--slot", "14", "--frames", "40", "--no-boot"] },
  { name: "the closing fade", args: ["--slot", "fadeout", "--frames", "255"] },
  { name: "listed positions (-p)", args: ["-p", "-"], input: positionsText },
  { name: "the whole show's first 4500 frames", args: ["--frames", "4500", "--no-boot"] },
];

let failed = 0;
for (const c of cases) {
  const args = [...c.args, "--raw", "-"];
  try {
    const [native, wasm] = await Promise.all([
      captureSums(nativeTool, args, dataDir, c.input),
      captureSums(process.execPath, [...nodeFlags, nodeTool, ...args], dataDir, c.input),
    ]);
    assert.ok(native.sums.length > 0, "the native tool wrote no frames");
    const at = firstDifference(native.sums, wasm.sums);
    if (at >= 0) {
      failed++;
      console.log(`FAIL ${c.name}: frame ${at} differs (native ${native.sums.length} frames, node ${wasm.sums.length})`);
    } else {
      console.log(`ok   ${c.name}: ${native.sums.length} frames equal`);
    }
  } catch (error) {
    failed++;
    console.log(`FAIL ${c.name}: ${error.message}`);
  }
}
process.exit(failed ? 1 : 0);
