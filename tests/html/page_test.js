"use strict";
// zelkhtml's page in headless Chromium: it loads from a file with no console
// error and no request leaving it; at the view it opens with it shows what
// zelkpng draws for the same command; a drag turns it, and the view numbers
// it then shows draw with zelkpng the picture it then shows.
//
//   node page_test.js PROGRAMS_DIR SCRATCH_DIR
const assert = require("assert");
const { execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const { launch, openPage } = require("./browser");
const { readPng, strayInk, changedShare } = require("./pictures");

const [programs, scratch] = process.argv.slice(2);
fs.rmSync(scratch, { recursive: true, force: true });
fs.mkdirSync(scratch, { recursive: true });
const examples = path.join(__dirname, "..", "..", "examples");

// 4 by 3 inches at 150 dpi: 600 by 450 pixels, quick to draw and compare;
// the data read as zelkhtml reads them by default (zelkpng reads tables
// unless --classic), in the window from the box's diagonal, as the page
// opens (zelkpng fills its page unless --no-fill).
const SIZE = ["--size", "4in,3in", "--batch", "--quiet", "--classic", "--no-fill"];
// How far (pixels) the ink of one picture may lie from the other's.
const NEAR = 4;

function run(program, args) {
  return execFileSync(path.join(programs, program), args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
}

function drawBoth(name, args) {
  const html = path.join(scratch, name + ".html"), png = path.join(scratch, name + ".png");
  run("zelkhtml", [...args, ...SIZE, "--output", html]);
  run("zelkpng", [...args, ...SIZE, "--output", png]);
  return { html, png: readPng(fs.readFileSync(png)) };
}

// The page's picture as the browser shows it (kept in the scratch folder to
// be looked at when a comparison fails).
async function screenshot(page, width, height, name) {
  const shot = await page.send("Page.captureScreenshot", {
    format: "png", clip: { x: 0, y: 0, width, height, scale: 1 }, captureBeyondViewport: false,
  });
  const bytes = Buffer.from(shot.data, "base64");
  fs.writeFileSync(path.join(scratch, name + "-shown.png"), bytes);
  return readPng(bytes);
}

function assertSamePicture(what, shown, drawn) {
  for (const [a, b, which] of [[shown, drawn, "the page's ink away from zelkpng's"],
                               [drawn, shown, "zelkpng's ink away from the page's"]]) {
    const { inked, stray } = strayInk(a, b, NEAR);
    assert.ok(inked > 100, `${what}: hardly any ink (${inked} pixels)`);
    assert.ok(stray.length === 0,
              `${what}: ${which}: ${stray.length} of ${inked} pixels, at ${stray.slice(0, 8).map((p) => p.join(",")).join(" ")}`);
  }
}

// The commands the page must draw as zelkpng draws them: lines, labels and
// the decorations; markers; parallel projection; a surface that hides the
// lines behind it; faces filled in colour.
const cases = [
  ["helix", [path.join(examples, "helix.dat")]],
  ["knot-markers", [path.join(examples, "knot.dat"), "-m", "-23", "-33", "-43", "-p"]],
  ["wave-side", [path.join(examples, "wave.dat"), "-o", "8", "-3", "2", "-s", "1.3", "--title", "a wave"]],
  ["hidden-surface", ["--function", "sin(x)*cos(y)", "--x-range", "-3,3", "--y-range", "-3,3", "--samples", "16,16", "--hidden"]],
  ["colour-faces", ["--function", "sin(x)*cos(y)", "--x-range", "-3,3", "--y-range", "-3,3", "--samples", "12,12",
                    "--color-by", "z", "-o", "5", "-8", "6"]],
];

// The points are in the page in binary: 32-bit floats from the box's
// centre, base64 (not as text), so that the page stays near the size of the
// data: at most twice the floats' size, plus the code.
function pointsArePacked() {
  const n = 20000, lines = [];
  for (let i = 0; i < n; i++) {
    const t = i / 100;
    lines.push(`${Math.cos(t) * (1 + t / 50)} ${Math.sin(t) * (1 + t / 50)} ${t / 10}`);
  }
  const data = path.join(scratch, "spiral.dat");
  fs.writeFileSync(data, lines.join("\n") + "\n");
  const html = path.join(scratch, "spiral.html"), two = path.join(scratch, "two.html");
  run("zelkhtml", [data, "--table", ...SIZE, "--output", html]);
  fs.writeFileSync(path.join(scratch, "two.dat"), "0 0 0\n1 1 1\n");
  run("zelkhtml", [path.join(scratch, "two.dat"), ...SIZE, "--output", two]);
  const page = fs.readFileSync(html, "utf8");
  const scene = JSON.parse(page.match(/<script type="application\/json" id="scene">([^<]*)<\/script>/)[1]);
  const packed = Buffer.from(page.match(/<script type="application\/octet-stream" id="points">([^<]*)<\/script>/)[1], "base64");
  const points = new Float32Array(packed.buffer.slice(packed.byteOffset, packed.byteOffset + packed.length));
  // (Every point of the polyline is there, as finite floats; the world's
  // coordinates are the data's as the plot scales them.)
  const held = scene.strips.reduce((sum, s) => sum + s[1], 0);
  assert.ok(held >= n && points.length === 3 * held, `${points.length} floats for ${held} points of ${n}`);
  assert.ok(points.every(Number.isFinite), "a point that is not a number");
  assert.ok(!page.includes(lines[777].split(" ")[0]), "a point written as text");
  const code = fs.statSync(two).size, size = fs.statSync(html).size;
  assert.ok(size <= 2 * 12 * n + code, `a page of ${size} bytes for ${n} points (code ${code})`);
  console.log(`ok   points packed: ${n} points in a page of ${size} bytes (code ${code})`);
}

async function main() {
  const failures = [];
  try {
    pointsArePacked();
  } catch (e) {
    failures.push(e);
    console.log("FAIL points packed: " + e.message);
  }
  const browser = await launch();
  try {
    for (const [name, args] of cases) {
      try {
        const { html, png } = drawBoth(name, args);
        const page = await openPage(browser, "file://" + html, png.width, png.height + 60);
        const shown = await screenshot(page, png.width, png.height, name);
        assert.deepStrictEqual(page.errors, [], name + ": console errors");
        assert.deepStrictEqual(page.requests.filter((u) => u !== "file://" + html), [], name + ": requests");
        assertSamePicture(name + " at the opening view", shown, png);
        console.log("ok   " + name + ": the page's picture is zelkpng's");
      } catch (e) {
        failures.push(e);
        console.log("FAIL " + name + ": " + e.message);
      }
    }

    // A drag turns the view: the picture and the numbers change, and the
    // numbers drawn with zelkpng give the picture the page shows once the
    // mouse rests (a scene of many lines is drawn lighter while it moves,
    // and whole again after).
    const lorenz = path.join(scratch, "lorenz.dat");
    {
      let x = 1, y = 1, z = 1;
      const out = [];
      for (let i = 0; i < 60000; i++) {
        const dx = 10 * (y - x), dy = x * (28 - z) - y, dz = x * y - (8 / 3) * z;
        x += 0.001 * dx, y += 0.001 * dy, z += 0.001 * dz;
        out.push(`${x.toFixed(6)} ${y.toFixed(6)} ${z.toFixed(6)}`);
      }
      fs.writeFileSync(lorenz, out.join("\n") + "\n");
    }
    for (const [name, args] of [
      ["lorenz-turned", [lorenz, "--table", "--no-ticks"]],
      ["helix-turned", [path.join(examples, "helix.dat"), "--no-ticks"]],
      ["surface-turned", ["--function", "sin(x)*cos(y)", "--x-range", "-3,3", "--y-range", "-3,3", "--samples", "16,16",
                          "--hidden", "--no-ticks"]],
    ]) {
      try {
        const { html, png } = drawBoth(name, args);
        const page = await openPage(browser, "file://" + html, png.width, png.height + 60);
        const before = await screenshot(page, png.width, png.height, name + "-before");
        const numbersBefore = await page.evaluate("document.getElementById('numbers').textContent");
        const mouse = (type, x, y) =>
          page.send("Input.dispatchMouseEvent", { type, x, y, button: "left", buttons: type === "mouseReleased" ? 0 : 1, clickCount: 1 });
        await mouse("mousePressed", 300, 200);
        for (let i = 1; i <= 8; i++) await mouse("mouseMoved", 300 + 10 * i, 200 + 5 * i);
        await mouse("mouseReleased", 380, 240);
        await page.evaluate("new Promise((r) => setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(r)), 400))");
        const after = await screenshot(page, png.width, png.height, name + "-after");
        const numbers = await page.evaluate("document.getElementById('numbers').textContent");
        assert.notStrictEqual(numbers, numbersBefore, name + ": the numbers did not change");
        assert.ok(changedShare(before, after) > 0.001, name + ": the picture did not change");
        assert.deepStrictEqual(page.errors, [], name + ": console errors");
        const turned = path.join(scratch, name + "-again.png");
        run("zelkpng", [...args, ...numbers.split(" "), ...SIZE, "--output", turned]);
        const again = readPng(fs.readFileSync(turned));
        assertSamePicture(name + " after the drag (" + numbers + ")", after, again);
        // (The comparison tells the views apart: the picture before the
        // drag is not the turned one.)
        assert.ok(strayInk(before, again, NEAR).stray.length > 50, name + ": the comparison cannot tell the views apart");
        // r: back to the opening view.
        await page.send("Input.dispatchKeyEvent", { type: "keyDown", key: "r", text: "r" });
        await page.evaluate("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))");
        assert.strictEqual(await page.evaluate("document.getElementById('numbers').textContent"), numbersBefore,
                           name + ": r did not return to the first view");
        console.log("ok   " + name + ": turned by a drag to " + numbers + ", as zelkpng draws it");
      } catch (e) {
        failures.push(e);
        console.log("FAIL " + name + ": " + e.message);
      }
    }
    // While the view moves, a surface too fine to turn smoothly is drawn
    // as every k-th row and column of its grid, faces and lines alike: a
    // 181 by 181 grid (k = 3) turning shows the picture the 61 by 61 grid
    // of the same surface shows at rest; and once the view rests, the
    // whole grid again.  (The peaks and troughs of cos(x)cos(y) fall on
    // both grids, so that both have the same box.)
    try {
      const surface = (n) => ["--function", "cos(x)*cos(y)", "--x-range", "-3,3", "--y-range", "-3,3",
                              "--samples", `${n},${n}`, "--hidden", "--no-ticks"];
      const { html: fine, png } = drawBoth("surface-181", surface(181));
      const coarse = path.join(scratch, "surface-61.html");
      run("zelkhtml", [...surface(61), ...SIZE, "--output", coarse]);
      const turned = async (page, moving, name) => {
        await page.evaluate(`window.zelk.turn(${moving ? 0.7 : 0}, ${moving})`);
        return screenshot(page, png.width, png.height, name);
      };
      const finePage = await openPage(browser, "file://" + fine, png.width, png.height + 60);
      const moving = await turned(finePage, true, "surface-181-moving");
      const rest = await turned(finePage, false, "surface-181-rest");
      assert.deepStrictEqual(finePage.errors, [], "the 181 by 181 surface: console errors");
      const coarsePage = await openPage(browser, "file://" + coarse, png.width, png.height + 60);
      await coarsePage.evaluate("window.zelk.turn(0.7)");
      const rest61 = await screenshot(coarsePage, png.width, png.height, "surface-61-rest");
      assertSamePicture("the 181 by 181 surface while it turns, and the 61 by 61 one", moving, rest61);
      const { inked: movingInk } = strayInk(moving, rest61, NEAR), { inked: restInk } = strayInk(rest, rest61, NEAR);
      assert.ok(restInk > 1.5 * movingInk, `at rest, the 181 by 181 surface is drawn whole: ${restInk} inked pixels, ${movingInk} while it turns`);
      console.log("ok   a fine surface turns as every third row and column of its grid");
    } catch (e) {
      failures.push(e);
      console.log("FAIL lighter surface: " + e.message);
    }
    // Decorations are laid out for the view the page opens with: turned,
    // the page names the axes at their ends instead of numbers that would
    // no longer fit, and r brings them back.
    try {
      const { html, png } = drawBoth("helix-decorated", [path.join(examples, "helix.dat")]);
      const page = await openPage(browser, "file://" + html, png.width, png.height + 60);
      const texts = () => page.evaluate("window.zelk.texts()");
      const opening = await texts();
      for (const t of ["0.5", "2.5", "x", "start", "top of helix"]) assert.ok(opening.includes(t), `opening view: no ${t} in ${opening}`);
      await page.send("Input.dispatchKeyEvent", { type: "keyDown", key: "p", text: "p" });
      await page.evaluate("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))");
      const turned = await texts();
      assert.deepStrictEqual([...turned].sort(), ["start", "top of helix", "x", "y", "z"], "another view's texts");
      await page.send("Input.dispatchKeyEvent", { type: "keyDown", key: "r", text: "r" });
      await page.evaluate("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))");
      assert.deepStrictEqual(await texts(), opening, "r: the first view's texts again");
      console.log("ok   decorations at the first view, the axes named at any other");
    } catch (e) {
      failures.push(e);
      console.log("FAIL decorations: " + e.message);
    }
    // Turned, the texts at points keep clear of each other: labels on a
    // line that the turns bring end on to the eye move aside or are left
    // out, inside the page, rather than drawn over each other.
    try {
      const crowd = path.join(scratch, "crowd.dat");
      const rows = ["-2 -2 -2", "2 2 2", ""];
      for (let i = 0; i < 9; i++) rows.push(`${(i - 4) / 4} 0 0 label${i}`);
      fs.writeFileSync(crowd, rows.join("\n") + "\n");
      const html = path.join(scratch, "crowd.html");
      run("zelkhtml", [crowd, "--table", ...SIZE, "--output", html]);
      const page = await openPage(browser, "file://" + html, 600, 510);
      const [unitsX, unitsY] = await page.evaluate("JSON.parse(document.getElementById('scene').textContent).units");
      let moved = 0, views = 0;
      for (let step = 0; step < 24; step++) {
        const boxes = await page.evaluate(`(window.zelk.turn(${Math.PI / 12}), window.zelk.textBoxes())`);
        const labels = boxes.filter((b) => b.text.startsWith("label"));
        assert.ok(labels.length > 0, `turn ${step}: no label drawn`);
        for (let i = 0; i < boxes.length; i++) {
          const a = boxes[i].box;
          assert.ok(a[0] >= 0 && a[1] >= 0 && a[2] <= unitsX && a[3] <= unitsY, `turn ${step}: ${boxes[i].text} off the page`);
          for (let j = 0; j < i; j++) {
            const b = boxes[j].box;
            assert.ok(!(a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3]),
                      `turn ${step}: ${boxes[i].text} over ${boxes[j].text}`);
          }
        }
        moved += labels.filter((b) => b.moved).length + (9 - labels.length);
        views++;
      }
      // (The turns do crowd them: some label had to move or give way.)
      assert.ok(moved > 0, "no label ever left its place: the scene does not test the placing");
      assert.deepStrictEqual(page.errors, [], "crowded labels: console errors");
      console.log(`ok   labels kept apart over ${views} turns (${moved} moved or left out)`);
    } catch (e) {
      failures.push(e);
      console.log("FAIL crowded labels: " + e.message);
    }
  } finally {
    await browser.close();
  }
  if (failures.length) process.exit(1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
