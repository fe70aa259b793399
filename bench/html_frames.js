"use strict";
// Frame times of pages while they turn, in headless Chromium (software
// WebGL: SwiftShader, the CPU alone, the slowest place a page is turned):
// each page is opened, turned `frames` times by 3 degrees (each frame drawn
// to the end: a pixel read back), whole and as it is drawn while the view
// moves, and the median and the slowest frame are printed with the page's
// size.
//   node bench/html_frames.js FRAMES PAGE.html ...
const fs = require("fs");
const path = require("path");
const { launch, openPage } = require("../tests/html/browser");

async function main() {
  const [frames, ...pages] = process.argv.slice(2);
  const browser = await launch();
  try {
    for (const file of pages) {
      const page = await openPage(browser, "file://" + path.resolve(file), 1200, 1000);
      const size = fs.statSync(file).size;
      // Whole frames, then (where the page has one) the lighter frames it
      // draws while the view moves.
      const lightens = await page.evaluate("Boolean(window.zelk.lightens)");
      for (const moving of lightens ? [false, true] : [false]) {
        const times = await page.evaluate(`(() => {
          const times = [];
          for (let i = 0; i < ${Number(frames)}; i++) {
            const t0 = performance.now();
            window.zelk.turn(3.14159 / 60, ${moving});
            times.push(performance.now() - t0);
          }
          return times;
        })()`);
        times.sort((a, b) => a - b);
        const median = times[times.length >> 1], worst = times[times.length - 1];
        console.log(`${(path.basename(file) + (moving ? " (moving)" : "")).padEnd(34)} ${(size / 1e6).toFixed(2).padStart(7)} MB   ` +
                    `frame median ${median.toFixed(1).padStart(6)} ms, slowest ${worst.toFixed(1).padStart(6)} ms` +
                    (page.errors.length ? "   console: " + page.errors.join("; ").slice(0, 60) : ""));
      }
    }
  } finally {
    await browser.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
