// The opening the page measurement scripts share: the page's folder served
// on a port of its own and a Chromium of their own on a fresh profile
// folder, with what would make it do other work (first-run pages, updates,
// sync, background networking) switched off and sound allowed to start.
//
//   const run = await openPage(pageDir, { name, flags, launch });
//   run.browser, run.base (the page's address); await run.close();
//
// name: the profile folder's prefix; flags: more Chromium switches (such as
// --headless); launch: more of puppeteer's launch options.
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, "../tests/web/package.json"));
const puppeteer = (await import(pathToFileURL(require.resolve("puppeteer-core")).href)).default;
const { serve } = await import(pathToFileURL(join(here, "serve-page.mjs")).href);

export async function openPage(pageDir, { name = "solventia4-page-", flags = [], launch = {} } = {}) {
  const profile = mkdtempSync(join(tmpdir(), name));
  const server = await serve(pageDir, 0);
  const args = ["--no-first-run", "--disable-quic", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--autoplay-policy=no-user-gesture-required", `--user-data-dir=${profile}`, ...flags];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  let browser = null;
  const close = async () => {
    if (browser) await browser.close().catch(() => {});
    server.close();
    rmSync(profile, { recursive: true, force: true });
  };
  try {
    browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: false,
                                       protocolTimeout: 120000, args, env: process.env, ...launch });
  } catch (error) {
    await close();
    throw error;
  }
  return { browser, base: `http://127.0.0.1:${server.address().port}`, close };
}
