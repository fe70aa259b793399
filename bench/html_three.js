"use strict";
// The same scene drawn by three.js, for the comparison bench/html.sh makes:
// a zelkhtml page's scene (its JSON and its packed arrays, as they are)
// with three.js's UMD build in place of the page's own drawing code, turned
// the same way (window.zelk.turn).  Lines and the surface's faces only:
// what the frames cost.
//   node bench/html_three.js PAGE.html THREE.min.js OUT.html
const fs = require("fs");
const [pageFile, threeFile, outFile] = process.argv.slice(2);
const page = fs.readFileSync(pageFile, "utf8");
const scripts = [...page.matchAll(/<script type="application\/(?:json|octet-stream)" id="[^"]*">[^<]*<\/script>/g)]
  .map((m) => m[0]).join("\n");
const driver = `
(function () {
  const $ = (id) => document.getElementById(id);
  const scene = JSON.parse($("scene").textContent);
  const floats = (id) => { const b = atob($(id).textContent), u = new Uint8Array(b.length);
    for (let i = 0; i < b.length; i++) u[i] = b.charCodeAt(i); return new Float32Array(u.buffer, 0, u.length >> 2); };
  const [w, h] = scene.pixels;
  const renderer = new THREE.WebGLRenderer({ antialias: false, preserveDrawingBuffer: true });
  renderer.setSize(w, h);
  renderer.setClearColor(0xffffff);
  document.body.appendChild(renderer.domElement);
  const world = new THREE.Scene();
  const points = floats("points");
  let segments = 0;
  for (const [, count] of scene.strips) segments += count - 1;
  const index = new Uint32Array(2 * segments);
  let n = 0;
  for (const [f, count] of scene.strips) for (let i = 0; i + 1 < count; i++) index[n++] = f + i, index[n++] = f + i + 1;
  const lines = new THREE.BufferGeometry();
  lines.setAttribute("position", new THREE.BufferAttribute(points, 3));
  lines.setIndex(new THREE.BufferAttribute(index, 1));
  world.add(new THREE.LineSegments(lines, new THREE.LineBasicMaterial({ color: 0x000000 })));
  const hiding = floats("hiding");
  if (hiding.length) {
    const faces = new THREE.BufferGeometry();
    faces.setAttribute("position", new THREE.BufferAttribute(hiding, 3));
    world.add(new THREE.Mesh(faces, new THREE.MeshBasicMaterial({ color: 0xffffff, side: THREE.DoubleSide,
      polygonOffset: true, polygonOffsetFactor: 1, polygonOffsetUnits: 2 })));
  }
  const o = scene.view.observer, d = scene.view.diagonal;
  const camera = new THREE.PerspectiveCamera(2 * Math.atan(d / 2 / Math.hypot(...o)) * 180 / Math.PI * 1.2, w / h,
                                             Math.hypot(...o) / 100, Math.hypot(...o) * 10);
  camera.up.set(0, 0, 1);
  let angle = Math.atan2(o[1], o[0]);
  const r = Math.hypot(o[0], o[1]);
  const gl = renderer.getContext(), px = new Uint8Array(4);
  function draw() {
    camera.position.set(r * Math.cos(angle), r * Math.sin(angle), o[2]);
    camera.lookAt(0, 0, 0);
    renderer.render(world, camera);
  }
  window.zelk = { turn: (a) => { angle += a; draw(); gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px); } };
  draw();
  document.body.dataset.drawn = "yes";
})();`;
fs.writeFileSync(outFile, `<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>three.js</title></head><body style="margin:0">\n` +
  scripts + "\n<script>" + fs.readFileSync(threeFile, "utf8") + "</script>\n<script>" + driver + "</script>\n</body></html>\n");
