"use strict";
// Headless Chromium driven through its DevTools protocol over a pipe (no
// port, no WebSocket): a page opened from a file, with everything it says on
// its console and every request it makes noted.
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";

// Software WebGL: headless Chromium on a machine without a GPU draws with
// SwiftShader through ANGLE.
const FLAGS = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--no-first-run", "--no-default-browser-check",
  "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--hide-scrollbars",
  "--remote-debugging-pipe",
];

async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "zelk-chromium-"));
  const child = spawn(CHROMIUM, [...FLAGS, "--user-data-dir=" + profile, "about:blank"], {
    stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => { stderr += d; });
  const toBrowser = child.stdio[3], fromBrowser = child.stdio[4];
  let next = 1;
  const waiting = new Map();
  const listeners = [];
  let pending = Buffer.alloc(0);
  fromBrowser.on("data", (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (let end; (end = pending.indexOf(0)) >= 0;) {
      const message = JSON.parse(pending.subarray(0, end).toString("utf8"));
      pending = pending.subarray(end + 1);
      if (message.id && waiting.has(message.id)) {
        const { resolve, reject } = waiting.get(message.id);
        waiting.delete(message.id);
        if (message.error) reject(new Error(JSON.stringify(message.error)));
        else resolve(message.result);
      } else if (message.method) {
        for (const l of listeners) l(message);
      }
    }
  });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  const send = (method, params = {}, sessionId) =>
    new Promise((resolve, reject) => {
      const id = next++;
      waiting.set(id, { resolve, reject });
      const message = { id, method, params };
      if (sessionId) message.sessionId = sessionId;
      toBrowser.write(JSON.stringify(message) + "\0");
    });
  const browser = {
    send,
    on: (f) => listeners.push(f),
    stderr: () => stderr,
    async close() {
      try { await send("Browser.close"); } catch (e) { child.kill(); }
      await Promise.race([exited, new Promise((r) => setTimeout(r, 5000))]);
      if (child.exitCode === null) child.kill("SIGKILL");
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
  return browser;
}

// A page of width by height CSS pixels (one device pixel each) opened on
// `url`; its console errors, exceptions and requests are collected.
async function openPage(browser, url, width, height) {
  const { targetId } = await browser.send("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await browser.send("Target.attachToTarget", { targetId, flatten: true });
  const page = {
    errors: [],
    requests: [],
    send: (method, params) => browser.send(method, params, sessionId),
  };
  browser.on((m) => {
    if (m.sessionId !== sessionId) return;
    if (m.method === "Runtime.exceptionThrown")
      page.errors.push("exception: " + JSON.stringify(m.params.exceptionDetails));
    else if (m.method === "Runtime.consoleAPICalled" && (m.params.type === "error" || m.params.type === "warning"))
      page.errors.push("console." + m.params.type + ": " + JSON.stringify(m.params.args));
    else if (m.method === "Log.entryAdded" && m.params.entry.level === "error")
      page.errors.push("log: " + m.params.entry.text);
    else if (m.method === "Network.requestWillBeSent") page.requests.push(m.params.request.url);
  });
  await page.send("Runtime.enable");
  await page.send("Log.enable");
  await page.send("Network.enable");
  await page.send("Page.enable");
  await page.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: false });
  await page.send("Page.navigate", { url });
  page.evaluate = async (expression) => {
    const r = await page.send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error("evaluating " + expression + ": " + JSON.stringify(r.exceptionDetails));
    return r.result.value;
  };
  // Until the page has drawn its first frame.
  for (let i = 0; i < 600; i++) {
    const drawn = await page.evaluate("document.body && document.body.dataset.drawn === 'yes'").catch(() => false);
    if (drawn) return page;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("the page did not draw within 30 s; errors: " + page.errors.join("\n"));
}

module.exports = { launch, openPage };
