"use strict";
// The page's drawing code: the scene the program wrote into the page (world
// coordinates, the points packed as 32-bit floats) drawn with WebGL from
// any view, projected as the program's own core projects it, so that at the
// view the page opens with it shows what zelkpng draws.  Texts and what was
// laid out on the page are drawn on a second canvas over the first.
(function () {
  const $ = (id) => document.getElementById(id);
  const scene = JSON.parse($("scene").textContent);

  function bytesOf(id) {
    const text = $(id).textContent;
    const bin = atob(text);
    const out = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  }
  function floatsOf(id) {
    const b = bytesOf(id);
    return new Float32Array(b.buffer, 0, b.length >> 2);
  }

  const WORLD_BOX = 1, WORLD_VIEW_LAYOUT = 2, WORLD_AWAY_FROM_LAYOUT = 4;
  const [pixelsX, pixelsY] = scene.pixels;
  const [unitsX, unitsY] = scene.units;
  const [ndcW, ndcH] = scene.ndc;
  const k = scene.scale;  // pixels per device unit
  const first = scene.view;
  const NEAREST = 0.5, FARTHEST = 1000, SMALLEST_SCALE = 1e-3, LARGEST_SCALE = 1e3;

  // ---- the view, as the program keeps it and moves it ----------------------
  function firstView() {
    return {
      ox: first.observer[0], oy: first.observer[1], oz: first.observer[2],
      scale: first.scale, heightStep: first.heightStep, zoom: first.zoom,
      perspective: first.perspective, frame: first.frame,
    };
  }
  let view = firstView();
  const distance = () => Math.hypot(Math.hypot(view.ox, view.oy), view.oz);
  function range(d) {
    return [Math.min(NEAREST * first.diagonal, d), Math.max(FARTHEST * first.diagonal, d)];
  }
  function moveCloser(closer) {
    const z = view.zoom, d = distance();
    if (!(d > 0) || !isFinite(d)) return;
    const [lo, hi] = range(d);
    const want = closer ? d / z : d * z;
    const f = Math.min(Math.max(want, lo), hi) / d;
    view.ox *= f, view.oy *= f, view.oz *= f;
    view.heightStep *= f;
  }
  function enlarge(larger) {
    const s = view.scale;
    const lo = Math.min(SMALLEST_SCALE, s), hi = Math.max(LARGEST_SCALE, s);
    view.scale = Math.min(Math.max(larger ? s * view.zoom : s / view.zoom, lo), hi);
  }
  function moveHigher(dz) {
    const d = distance();
    if (!isFinite(d)) return;
    let oz = view.oz + dz;
    const [lo, hi] = range(d);
    const across = Math.hypot(view.ox, view.oy);
    const heightAt = (r) => Math.sqrt(Math.max(r - across, 0)) * Math.sqrt(r + across);
    const to = Math.hypot(across, oz);
    if (!(to <= hi)) oz = Math.sign(oz || 1) * heightAt(hi);
    else if (to < lo) oz = Math.sign(view.oz || 1) * heightAt(lo);
    view.oz = oz;
  }
  function turn(angle) {
    const c = Math.cos(angle), s = Math.sin(angle);
    const ox = view.ox * c - view.oy * s, oy = view.ox * s + view.oy * c;
    view.ox = ox, view.oy = oy;
  }
  const atFirstView = () =>
    view.ox === first.observer[0] && view.oy === first.observer[1] && view.oz === first.observer[2] &&
    view.scale === first.scale && view.perspective === first.perspective && view.frame === first.frame;

  // ---- the projection: the core's matrix from world to device units -------
  // Rows X, Y, Z (each with its constant) for world points given from the
  // centre of the box, as the page holds them.
  function viewMatrix() {
    const sz = -1;  // the core's left-handed world: z counted the other way
    const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const unit = (a) => { const l = Math.sqrt(dot(a, a)); return [a[0] / l, a[1] / l, a[2] / l]; };
    const cross = (U, n) => [U[1] * n[2] - U[2] * n[1], U[2] * n[0] - U[0] * n[2], U[0] * n[1] - U[1] * n[0]];
    const n = unit([-view.ox, -view.oy, sz * -view.oz]);
    const U = [0, 0, sz];
    const u = unit(cross(U, n));
    const vv = unit([n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]]);  // n x u
    const P = [view.ox, view.oy, sz * view.oz];
    const pu0 = -dot(u, P), pv0 = -dot(vv, P);
    const ws = first.windowBase / view.scale;
    const W = ndcW, H = ndcH;
    const u0 = -ws * W, u1 = ws * W, v0 = -ws * H, v1 = ws * H;
    const A = ndcH / ndcW;
    let sx, sy;
    if (H / W > A) sy = unitsY - 1, sx = (unitsX - 1) * A * W / H;
    else sx = unitsX - 1, sy = (unitsY - 1) / A / (W / H);
    const kx = sx / W, ky = sy / H;
    const xmin = 0, xmax = W, ymin = 0, ymax = H;
    const ax = kx * (xmax - xmin) / (u1 - u0), ay = -ky * (ymax - ymin) / (v1 - v0);
    const bx = kx * (u1 * xmin - u0 * xmax) / (u1 - u0);
    const by = -ky * (v1 * ymin - v0 * ymax) / (v1 - v0) + sy;
    // The rows work on points from the centre (the view reference point):
    // their constants are not reduced by it.
    const row = (mx, my, mz, c) => [mx, my, mz, c];
    if (!view.perspective) {
      return [
        row((pu0 * n[0] + u[0]) * ax, (pu0 * n[1] + u[1]) * ax, (pu0 * n[2] + u[2]) * ax * sz, bx),
        row((pv0 * n[0] + vv[0]) * ay, (pv0 * n[1] + vv[1]) * ay, (pv0 * n[2] + vv[2]) * ay * sz, by),
        row(n[0], n[1], n[2] * sz, 0),
      ];
    }
    const D = -dot(n, P);
    const pu = -pu0 / D, pv = -pv0 / D, w = 1 / D;
    const bx2 = ax * pu + bx * w, by2 = ay * pv + by * w;
    return [
      row(ax * u[0] + bx2 * n[0], ax * u[1] + bx2 * n[1], (ax * u[2] + bx2 * n[2]) * sz, ax * pu0 + bx2 * D),
      row(ay * vv[0] + by2 * n[0], ay * vv[1] + by2 * n[1], (ay * vv[2] + by2 * n[2]) * sz, ay * pv0 + by2 * D),
      row(w * n[0], w * n[1], w * n[2] * sz, w * D),
    ];
  }
  // The device point of a world point (from the centre), or null at or
  // behind the eye.
  function project(M, x, y, z) {
    const X = M[0][0] * x + M[0][1] * y + M[0][2] * z + M[0][3];
    const Y = M[1][0] * x + M[1][1] * y + M[1][2] * z + M[1][3];
    if (!view.perspective) return [X, Y];
    const Z = M[2][0] * x + M[2][1] * y + M[2][2] * z + M[2][3];
    return Z > 0 ? [X / Z, Y / Z] : null;
  }

  // Whether a world point lies behind the surface, as the program finds it:
  // in the view's own coordinates (the page's x and y, and a third that grows
  // toward the eye) the triangles are still planes, and a point is hidden
  // where it lies inside a triangle's picture and behind its plane.
  function viewPoint(M, x, y, z, out, at) {
    const X = M[0][0] * x + M[0][1] * y + M[0][2] * z + M[0][3];
    const Y = M[1][0] * x + M[1][1] * y + M[1][2] * z + M[1][3];
    const Z = M[2][0] * x + M[2][1] * y + M[2][2] * z + M[2][3];
    if (!view.perspective) { out[at] = X, out[at + 1] = Y, out[at + 2] = -Z; return true; }
    if (!(Z > 0)) return false;
    out[at] = X / Z, out[at + 1] = Y / Z, out[at + 2] = 1 / Z;
    return true;
  }
  // (The triangles' view points are worked out at the first label asked
  // about in a frame.)
  function behindSurface(M, hiding) {
    let test = null;
    return (x, y, z) => (test || (test = surfaceTest(M, hiding)))(x, y, z);
  }
  function surfaceTest(M, hiding) {
    const n = hiding.length / 9;
    if (!n) return () => false;
    const v = new Float64Array(hiding.length), ok = new Uint8Array(n);
    let lo = Infinity, hi = -Infinity;
    for (let t = 0; t < n; t++) {
      let all = true;
      for (let c = 0; c < 3; c++) {
        const i = 9 * t + 3 * c;
        all = viewPoint(M, hiding[i], hiding[i + 1], hiding[i + 2], v, i) && all;
        lo = Math.min(lo, v[i + 2]), hi = Math.max(hi, v[i + 2]);
      }
      ok[t] = all ? 1 : 0;
    }
    const eps = hi > lo ? (hi - lo) * 1e-7 : 1e-12;
    const p = new Float64Array(3);
    return (x, y, z) => {
      if (!viewPoint(M, x, y, z, p, 0)) return false;
      const [u, w0, w] = p;
      for (let t = 0; t < n; t++) {
        if (!ok[t]) continue;
        const i = 9 * t;
        const au = v[i], av = v[i + 1], aw = v[i + 2], bu = v[i + 3], bv = v[i + 4], bw = v[i + 5];
        const cu = v[i + 6], cv = v[i + 7], cw = v[i + 8];
        const det = (bu - au) * (cv - av) - (cu - au) * (bv - av);
        if (!(Math.abs(det) > 1e-12)) continue;
        const s1 = ((bu - u) * (cv - w0) - (cu - u) * (bv - w0)) / det;
        const s2 = ((cu - u) * (av - w0) - (au - u) * (cv - w0)) / det;
        const s3 = 1 - s1 - s2;
        if (s1 <= 1e-9 || s2 <= 1e-9 || s3 <= 1e-9) continue;
        if (s1 * aw + s2 * bw + s3 * cw > w + eps) return true;
      }
      return false;
    };
  }

  // Triples of 32-bit numbers, each numbered in the order first seen (at
  // most `most` of them): an open-addressed table, as a Map of strings
  // costs seconds for a large surface.
  function tripleTable(most) {
    let size = 16;
    while (size < 2 * most) size *= 2;
    const slots = new Int32Array(size).fill(-1), keys = new Uint32Array(3 * most);
    let count = 0;
    // The triple's number; -1 where it has none and `add` is false (or
    // the table is full).
    return (a, b, c, add) => {
      a >>>= 0, b >>>= 0, c >>>= 0;
      let h = Math.imul(a ^ (a >>> 16), 0x85ebca6b) ^ Math.imul(b ^ (b >>> 13), 0xc2b2ae35) ^ Math.imul(c ^ (c >>> 16), 0x9e3779b1);
      h ^= h >>> 15;
      for (let s = h & (size - 1); ; s = (s + 1) & (size - 1)) {
        const n = slots[s];
        if (n < 0) {
          if (!add || count === most) return -1;
          slots[s] = count, keys[3 * count] = a, keys[3 * count + 1] = b, keys[3 * count + 2] = c;
          return count++;
        }
        if (keys[3 * n] === a && keys[3 * n + 1] === b && keys[3 * n + 2] === c) return n;
      }
    };
  }

  // A surface's faces as a grid.  The program writes a face as the
  // triangles (a b c) (a c d) of its corners a b c d, in one turn for all,
  // and neighbours share corners; each corner is given its place (i, j) on
  // the grid by walking from face to face across their edges (the corners
  // of a piece apart from the others counted from its own).  Null where the
  // triangles are not such a grid.
  function gridOf(a) {
    if (!a.length || a.length % 18) return null;
    const Q = a.length / 18;
    const bits = new Uint32Array(a.buffer, a.byteOffset, a.length);
    const numbered = tripleTable(4 * Q + 2);  // a corner by its point's bits
    const where = [];  // the corners' points
    const corner = (v) => {
      const n = numbered(bits[3 * v], bits[3 * v + 1], bits[3 * v + 2], true);
      if (3 * n === where.length) where.push(a[3 * v], a[3 * v + 1], a[3 * v + 2]);
      return n;
    };
    const quads = new Int32Array(4 * Q);  // each face's a b c d (its triangles 2q, 2q + 1)
    for (let q = 0; q < Q; q++) {
      const t = 6 * q;
      const c0 = corner(t), c1 = corner(t + 1), c2 = corner(t + 2), c3 = corner(t + 5);
      if (corner(t + 3) !== c0 || corner(t + 4) !== c2 || c0 === c1 || c0 === c2 || c0 === c3 || c1 === c2 ||
          c1 === c3 || c2 === c3) return null;
      quads[4 * q] = c0, quads[4 * q + 1] = c1, quads[4 * q + 2] = c2, quads[4 * q + 3] = c3;
    }
    const V = where.length / 3;
    // Each corner's edges to the next corner in a face's turn (at most
    // four on a grid): that corner and the face.
    const edges = new Int32Array(8 * V).fill(-1);
    const faceAlong = (v, u) => {
      for (let k = 0; k < 4; k++) if (edges[8 * v + 2 * k] === u) return edges[8 * v + 2 * k + 1];
      return -1;
    };
    for (let q = 0; q < Q; q++)
      for (let e = 0; e < 4; e++) {
        const v = quads[4 * q + e], u = quads[4 * q + ((e + 1) & 3)];
        if (faceAlong(v, u) >= 0) return null;  // (two faces on one side of an edge)
        let k = 0;
        while (k < 4 && edges[8 * v + 2 * k] >= 0) k++;
        if (k === 4) return null;
        edges[8 * v + 2 * k] = u, edges[8 * v + 2 * k + 1] = q;
      }
    const ij = new Int32Array(2 * V), piece = new Int32Array(V).fill(-1);
    const reached = new Uint8Array(Q);
    let pieces = 0;
    const place = (v, i, j, p) => {
      if (piece[v] < 0) piece[v] = p, ij[2 * v] = i, ij[2 * v + 1] = j;
      return piece[v] === p && ij[2 * v] === i && ij[2 * v + 1] === j;
    };
    const queue = [];
    for (let start = 0; start < Q; start++) {
      if (reached[start]) continue;
      const p = pieces++, c = quads.subarray(4 * start, 4 * start + 4);
      if (!place(c[0], 0, 0, p) || !place(c[1], 1, 0, p) || !place(c[2], 1, 1, p) || !place(c[3], 0, 1, p)) return null;
      reached[start] = 1;
      for (queue.push(start); queue.length;) {
        const q = queue.pop();
        for (let e = 0; e < 4; e++) {
          const u = quads[4 * q + e], v = quads[4 * q + ((e + 1) & 3)], m = faceAlong(v, u);
          if (m < 0 || reached[m]) continue;
          // The neighbour goes along the edge the other way, and on in
          // the same turn: a quarter turn from the edge.
          let at = 0;
          while (quads[4 * m + at] !== v) at++;
          if (quads[4 * m + ((at + 1) & 3)] !== u) return null;
          const di = ij[2 * u] - ij[2 * v], dj = ij[2 * u + 1] - ij[2 * v + 1];
          if (!place(quads[4 * m + ((at + 2) & 3)], ij[2 * u] - dj, ij[2 * u + 1] + di, p) ||
              !place(quads[4 * m + ((at + 3) & 3)], ij[2 * v] - dj, ij[2 * v + 1] + di, p)) return null;
          reached[m] = 1;
          queue.push(m);
        }
      }
    }
    // Each piece counted from its first row and column.
    const low = new Int32Array(2 * pieces).fill(0x7fffffff);
    for (let v = 0; v < V; v++)
      for (let c = 0; c < 2; c++) low[2 * piece[v] + c] = Math.min(low[2 * piece[v] + c], ij[2 * v + c]);
    const placed = tripleTable(V);  // a corner by its piece and place
    for (let v = 0; v < V; v++) {
      ij[2 * v] -= low[2 * piece[v]], ij[2 * v + 1] -= low[2 * piece[v] + 1];
      placed(piece[v], ij[2 * v], ij[2 * v + 1], true);  // (numbered v: in this order)
    }
    return {
      where, quads, faces: Q, ij, piece, corners: V,
      // The corner at this point (its coordinates' bits), or -1.
      cornerOf: (bx, by, bz) => numbered(bx, by, bz, false),
      // The corner at (i, j) of a piece, or -1.
      at: (p, i, j) => placed(p, i, j, false),
    };
  }


  // ---- WebGL ------------------------------------------------------------------
  const glCanvas = $("gl"), pageCanvas = $("page");
  const gl = glCanvas.getContext("webgl2", { antialias: false, preserveDrawingBuffer: true, alpha: false });
  const ctx = pageCanvas.getContext("2d");
  if (!gl) {
    ctx.font = "16px sans-serif";
    ctx.fillText("This page needs WebGL 2.", 20, 30);
    return;
  }

  const vertexShader = `#version 300 es
    in vec3 p;
    in vec2 offset;
    in vec4 colour;
    uniform vec4 r0, r1, r2;
    uniform vec2 toClip;
    uniform vec2 depth;
    uniform bool perspective;
    uniform vec2 shift;
    uniform float pointSize;
    out vec4 vColour;
    void main() {
      float X = dot(r0.xyz, p) + r0.w, Y = dot(r1.xyz, p) + r1.w, Z = dot(r2.xyz, p) + r2.w;
      vec2 o = offset + shift;
      vColour = colour;
      gl_PointSize = pointSize;
      if (perspective)
        gl_Position = vec4((X + o.x * Z) * toClip.x - Z, Z - (Y + o.y * Z) * toClip.y, depth.x * Z + depth.y, Z);
      else
        gl_Position = vec4((X + o.x) * toClip.x - 1.0, 1.0 - (Y + o.y) * toClip.y, depth.x * Z + depth.y, 1.0);
    }`;
  const fragmentShader = `#version 300 es
    precision mediump float;
    in vec4 vColour;
    uniform vec4 ink;
    uniform bool vertexColour;
    out vec4 colour;
    void main() { colour = vertexColour ? vColour : ink; }`;
  function compile(type, source) {
    const s = gl.createShader(type);
    gl.shaderSource(s, source);
    gl.compileShader(s);
    if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s));
    return s;
  }
  const program = gl.createProgram();
  gl.attachShader(program, compile(gl.VERTEX_SHADER, vertexShader));
  gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragmentShader));
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
  gl.useProgram(program);
  const at = {
    p: gl.getAttribLocation(program, "p"),
    offset: gl.getAttribLocation(program, "offset"),
    colour: gl.getAttribLocation(program, "colour"),
  };
  const un = {};
  for (const name of ["r0", "r1", "r2", "toClip", "depth", "perspective", "shift", "pointSize", "ink", "vertexColour"])
    un[name] = gl.getUniformLocation(program, name);

  function buffer(data, target = gl.ARRAY_BUFFER) {
    const b = gl.createBuffer();
    gl.bindBuffer(target, b);
    gl.bufferData(target, data, gl.STATIC_DRAW);
    return b;
  }

  // The lines: one index buffer, its segments grouped by pen, width and part.
  const points = floatsOf("points");
  const groups = new Map();
  for (const [firstPoint, count, pen, width, , part] of scene.strips) {
    const key = pen + "," + width + "," + part;
    if (!groups.has(key)) groups.set(key, { pen, width, part, strips: [] });
    groups.get(key).strips.push([firstPoint, count]);
  }
  // The surface's faces: those that only hide, and those filled in colour.
  const hiding = floatsOf("hiding");
  const faces = floatsOf("faces");
  const faceColours = bytesOf("face-colours");
  const hides = hiding.length > 0 || faces.length > 0;

  // While the view moves, a scene of many lines or faces is drawn from a
  // lighter copy of its own, and whole again once it rests: each long
  // polyline through every k-th of its points, every k-th marker, and a
  // surface as every k-th row and column of its grid, its faces as well as
  // its lines (so that the lines still lie on the faces that hide them).
  const LIGHT = 30000;
  const step = (n) => Math.max(1, Math.ceil(n / LIGHT));
  let segments = 0;
  for (const g of groups.values()) {
    g.segments = 0;
    for (const [, count] of g.strips) g.segments += count - 1;
    segments += g.segments;
  }
  const triangles = (hiding.length + faces.length) / 9;
  const light = segments + triangles > LIGHT;
  const lightens = light || scene.markers.some((m) => m[1] > LIGHT);  // (many markers alone too)
  // (the hiding faces and the coloured ones may be the same grid twice)
  const hidingGrid = light ? gridOf(hiding) : null, faceGrid = light ? gridOf(faces) : null;
  const grid = hidingGrid || faceGrid;  // the one the lines are on
  const every = Math.ceil(Math.sqrt((segments + triangles) / LIGHT));  // the grid's k
  const mod = (i) => ((i % every) + every) % every;
  // The corner k (or fewer, at the grid's end) places on from corner v,
  // along i or j; -1 where there is none.
  function onward(v, alongI, grid) {
    const p = grid.piece[v], i = grid.ij[2 * v], j = grid.ij[2 * v + 1];
    for (let s = every; s > 0; s--) {
      const w = grid.at(p, alongI ? i + s : i, alongI ? j : j + s);
      if (w >= 0) return w;
    }
    return -1;
  }
  const indices = new Uint32Array(2 * segments);
  const lightPoints = [], lightIndices = [];
  const lineDraws = [];
  {
    const lightPoint = (x, y, z) => (lightPoints.push(x, y, z), lightPoints.length / 3 - 1);
    const corner = (v) => lightPoint(grid.where[3 * v], grid.where[3 * v + 1], grid.where[3 * v + 2]);
    const bits = new Uint32Array(points.buffer, points.byteOffset, points.length);
    const gridCorner = (at) => grid.cornerOf(bits[3 * at], bits[3 * at + 1], bits[3 * at + 2]);
    let n = 0;
    for (const g of groups.values()) {
      const from = n, lightFrom = lightIndices.length, k = step(segments);
      const seen = new Set();
      for (const [f, count] of g.strips) {
        for (let i = 0; i + 1 < count; i++) indices[n++] = f + i, indices[n++] = f + i + 1;
        if (!light) continue;
        if (grid && count > 1 && gridCorner(f) >= 0) {
          // A line of the mesh: its segments on every k-th row or column,
          // k corners long.
          for (let i = 0; i + 1 < count; i++) {
            let a = gridCorner(f + i), b = gridCorner(f + i + 1);
            if (a < 0 || b < 0 || grid.piece[a] !== grid.piece[b]) continue;
            const di = grid.ij[2 * b] - grid.ij[2 * a], dj = grid.ij[2 * b + 1] - grid.ij[2 * a + 1];
            if (Math.abs(di) + Math.abs(dj) !== 1) continue;
            if (di < 0 || dj < 0) [a, b] = [b, a];
            const alongI = di !== 0, i0 = grid.ij[2 * a], j0 = grid.ij[2 * a + 1];
            // (a row or column at the mesh's edge is kept as well)
            const edge = grid.at(grid.piece[a], alongI ? i0 : i0 + 1, alongI ? j0 + 1 : j0) < 0;
            if (mod(alongI ? i0 : j0) || (mod(alongI ? j0 : i0) && !edge)) continue;
            const c = onward(a, alongI, grid);
            if (c < 0 || seen.has(a * grid.corners + c)) continue;
            seen.add(a * grid.corners + c);
            lightIndices.push(corner(a), corner(c));
          }
          continue;
        }
        // (a short polyline, the box's or a key's, is kept whole)
        const by = count > 8 * k ? k : 1;
        for (let i = 0; i < count; i += by) {
          const j = Math.min(i + by, count - 1);
          const at = lightPoint(points[3 * (f + i)], points[3 * (f + i) + 1], points[3 * (f + i) + 2]);
          if (j > i) {
            lightPoint(points[3 * (f + j)], points[3 * (f + j) + 1], points[3 * (f + j) + 2]);
            lightIndices.push(at, at + 1);
          }
        }
      }
      lineDraws.push({ pen: g.pen, width: g.width, part: g.part, from, count: n - from,
                       lightFrom, lightCount: lightIndices.length - lightFrom });
    }
  }
  // The lighter faces: on every k-th row and column of the grid, a face k
  // corners wide and high (fewer at the grid's end), in the colour of the
  // face at its first corner.
  function lighterFaces(grid, colours) {
    const out = [], rgba = [];
    for (let q = 0; q < grid.faces; q++) {
      let a = grid.quads[4 * q];
      for (let k = 1; k < 4; k++) {
        const v = grid.quads[4 * q + k];
        if (grid.ij[2 * v] + grid.ij[2 * v + 1] < grid.ij[2 * a] + grid.ij[2 * a + 1]) a = v;
      }
      if (mod(grid.ij[2 * a]) || mod(grid.ij[2 * a + 1])) continue;
      const b = onward(a, true, grid), d = onward(a, false, grid);
      if (b < 0 || d < 0) continue;
      const c = grid.at(grid.piece[a], grid.ij[2 * b], grid.ij[2 * d + 1]);
      if (c < 0) continue;
      for (const v of [a, b, c, a, c, d]) out.push(grid.where[3 * v], grid.where[3 * v + 1], grid.where[3 * v + 2]);
      if (colours) for (let i = 24 * q; i < 24 * q + 24; i++) rgba.push(colours[i]);
    }
    return { corners: new Float32Array(out), colours: new Uint8Array(rgba) };
  }
  const lightHiding = hidingGrid ? lighterFaces(hidingGrid).corners : hiding;
  const lightFaces = faceGrid ? lighterFaces(faceGrid, faceColours) : { corners: faces, colours: faceColours };
  let moving = false, restTimer = 0;
  const lineVao = gl.createVertexArray();
  gl.bindVertexArray(lineVao);
  buffer(points);
  gl.enableVertexAttribArray(at.p);
  gl.vertexAttribPointer(at.p, 3, gl.FLOAT, false, 0, 0);
  buffer(indices, gl.ELEMENT_ARRAY_BUFFER);
  const lightVao = gl.createVertexArray();
  gl.bindVertexArray(lightVao);
  buffer(new Float32Array(lightPoints));
  gl.enableVertexAttribArray(at.p);
  gl.vertexAttribPointer(at.p, 3, gl.FLOAT, false, 0, 0);
  buffer(new Uint32Array(lightIndices), gl.ELEMENT_ARRAY_BUFFER);

  // The markers: each glyph's strokes once, drawn at every marker's point.
  const markerPoints = floatsOf("marker-points");
  const markerBuffer = buffer(markerPoints);
  const glyphs = scene.glyphs.map((strokes) => {
    const lines = [], dots = [];
    for (let i = 0; i < strokes.length; i += 4) {
      const [x0, y0, x1, y1] = strokes.slice(i, i + 4);
      if (x0 === x1 && y0 === y1) dots.push(x0, y0);
      else lines.push(x0, y0, x1, y1);
    }
    return { lines: buffer(new Float32Array(lines)), nLines: lines.length / 2, dots: buffer(new Float32Array(dots)), nDots: dots.length / 2 };
  });
  const markerVao = gl.createVertexArray();

  // The faces, whole and lighter: those that only hide, and those filled
  // in colour.
  function faceVaos(hidingCorners, faceCorners, colours) {
    const hidingVao = gl.createVertexArray();
    gl.bindVertexArray(hidingVao);
    buffer(hidingCorners);
    gl.enableVertexAttribArray(at.p);
    gl.vertexAttribPointer(at.p, 3, gl.FLOAT, false, 0, 0);
    const faceVao = gl.createVertexArray();
    gl.bindVertexArray(faceVao);
    buffer(faceCorners);
    gl.enableVertexAttribArray(at.p);
    gl.vertexAttribPointer(at.p, 3, gl.FLOAT, false, 0, 0);
    buffer(colours);
    gl.enableVertexAttribArray(at.colour);
    gl.vertexAttribPointer(at.colour, 4, gl.UNSIGNED_BYTE, true, 0, 0);
    gl.bindVertexArray(null);
    return { hiding: hidingCorners, hidingVao, faces: faceCorners, faceVao };
  }
  const wholeFaces = faceVaos(hiding, faces, faceColours);
  const lighterFacesDrawn = grid ? faceVaos(lightHiding, lightFaces.corners, lightFaces.colours) : wholeFaces;

  const colourOf = (pen) => scene.palette[pen] || [0, 0, 0];
  const cssColour = (rgb) =>
    "rgb(" + rgb.map((c) => Math.round(c * 255)).join(",") + ")";
  // The ticks, numbers and axis titles were laid out for the first view:
  // at any other the axes are named at their ends instead.
  const shown = (part) => (part !== WORLD_BOX || view.frame) && (part !== WORLD_VIEW_LAYOUT || atFirstView()) &&
    (part !== WORLD_AWAY_FROM_LAYOUT || !atFirstView());

  let drawnTexts = [], drawnBoxes = [];  // the last frame's, for a test to read
  // Whether the program laid out decorations (ticks, numbers, names kept
  // off each other), which it marks as for the first view or for others.
  const decorated = scene.texts.some((t) => t[7] === WORLD_VIEW_LAYOUT || t[7] === WORLD_AWAY_FROM_LAYOUT) ||
    scene.lines.some((l) => l[6] === WORLD_VIEW_LAYOUT);

  // A text's box on the page (device units, y downward) started at (x, y):
  // its width, and its ink above and below the baseline.
  const textBox = (x, y, size) => [x, y - size[1], x + size[0], y + size[2]];
  const overlaps = (a, b) => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
  // Where a text at the point (ax, ay), laid out to start at (lx, ly), goes
  // clear of the texts drawn so far; null where there is no room near it.
  function placeText(ax, ay, lx, ly, size) {
    const [w, up, down] = size;
    const gap = Math.max(1, up / 4);
    const candidates = [[lx, ly]];
    for (let ring = 0; ring < 6; ring++) {
      const out = ring * (up + down + gap);
      candidates.push([ax + out, ay], [ax - w - gap - out, ay], [ax - w / 2, ay - gap - down - out],
                      [ax - w / 2, ay + gap + up + out]);
    }
    for (const [x, y] of candidates) {
      const b = textBox(x, y, size);
      if (b[0] < 0 || b[1] < 0 || b[2] > unitsX - 1 || b[3] > unitsY - 1) continue;
      if (drawnBoxes.some((d) => overlaps(d.box, b))) continue;
      return [x, y];
    }
    return null;
  }

  // ---- a frame ----------------------------------------------------------------
  function draw() {
    const M = viewMatrix();
    gl.viewport(0, 0, pixelsX, pixelsY);
    gl.clearColor(1, 1, 1, 1);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    gl.useProgram(program);
    gl.uniform4f(un.r0, M[0][0], M[0][1], M[0][2], M[0][3]);
    gl.uniform4f(un.r1, M[1][0], M[1][1], M[1][2], M[1][3]);
    gl.uniform4f(un.r2, M[2][0], M[2][1], M[2][2], M[2][3]);
    gl.uniform2f(un.toClip, 2 * k / pixelsX, 2 * k / pixelsY);
    gl.uniform1i(un.perspective, view.perspective ? 1 : 0);
    // Depth from the sphere around the box (and well beyond it: labels
    // and marks outside the box are not cut off).
    const reach = Math.hypot(M[2][0], M[2][1], M[2][2]) * first.diagonal * 2;
    const zc = M[2][3];
    if (view.perspective) {
      const far = zc + reach, near = Math.max(zc - reach, far * 1e-5);
      const b = -2 / (1 / near - 1 / far), a = 1 - b / far;
      gl.uniform2f(un.depth, a, b);
    } else {
      const near = zc - reach, far = zc + reach;
      const a = 2 / (far - near);
      gl.uniform2f(un.depth, a, -1 - a * near);
    }
    gl.uniform2f(un.shift, 0, 0);
    gl.uniform1f(un.pointSize, Math.max(1, scene.lineWidth * k));
    gl.uniform1i(un.vertexColour, 0);
    gl.vertexAttrib2f(at.offset, 0, 0);
    gl.disableVertexAttribArray(at.offset);
    if (hides) {
      gl.enable(gl.DEPTH_TEST);
      gl.depthFunc(gl.LEQUAL);
      gl.enable(gl.POLYGON_OFFSET_FILL);
      gl.polygonOffset(1, 2);
      const f = moving && light ? lighterFacesDrawn : wholeFaces;
      gl.bindVertexArray(f.hidingVao);
      gl.uniform4f(un.ink, 1, 1, 1, 1);
      gl.drawArrays(gl.TRIANGLES, 0, f.hiding.length / 3);
      gl.bindVertexArray(f.faceVao);
      gl.uniform1i(un.vertexColour, 1);
      gl.drawArrays(gl.TRIANGLES, 0, f.faces.length / 3);
      gl.uniform1i(un.vertexColour, 0);
      gl.disable(gl.POLYGON_OFFSET_FILL);
    } else {
      gl.disable(gl.DEPTH_TEST);
    }
    // The lines; a wide one drawn as several a pixel apart.
    gl.bindVertexArray(moving && light ? lightVao : lineVao);
    for (const d of lineDraws) {
      if (!shown(d.part) || !d.count) continue;
      const [r, g, b] = colourOf(d.pen);
      gl.uniform4f(un.ink, r, g, b, 1);
      const across = (scene.lineWidth * d.width * k - 1) / 2;  // pixels either side of the middle
      const steps = Math.max(0, Math.round(across));
      for (let i = -steps; i <= steps; i++)
        for (let j = -steps; j <= steps; j++) {
          if (i * i + j * j > steps * steps) continue;
          gl.uniform2f(un.shift, i / k, j / k);
          if (moving && light) gl.drawElements(gl.LINES, d.lightCount, gl.UNSIGNED_INT, d.lightFrom * 4);
          else gl.drawElements(gl.LINES, d.count, gl.UNSIGNED_INT, d.from * 4);
        }
    }
    gl.uniform2f(un.shift, 0, 0);
    // The markers.
    gl.bindVertexArray(markerVao);
    for (const [firstMarker, count, glyph, pen, part] of scene.markers) {
      if (!shown(part)) continue;
      const [r, g, b] = colourOf(pen);
      gl.uniform4f(un.ink, r, g, b, 1);
      const gd = glyphs[glyph];
      const every = moving ? step(count) : 1, shownCount = Math.ceil(count / every);
      gl.bindBuffer(gl.ARRAY_BUFFER, markerBuffer);
      gl.enableVertexAttribArray(at.p);
      gl.vertexAttribPointer(at.p, 3, gl.FLOAT, false, 12 * every, firstMarker * 12);
      gl.vertexAttribDivisor(at.p, 1);
      gl.enableVertexAttribArray(at.offset);
      if (gd.nLines) {
        gl.bindBuffer(gl.ARRAY_BUFFER, gd.lines);
        gl.vertexAttribPointer(at.offset, 2, gl.FLOAT, false, 0, 0);
        gl.drawArraysInstanced(gl.LINES, 0, gd.nLines, shownCount);
      }
      if (gd.nDots) {
        gl.bindBuffer(gl.ARRAY_BUFFER, gd.dots);
        gl.vertexAttribPointer(at.offset, 2, gl.FLOAT, false, 0, 0);
        gl.drawArraysInstanced(gl.POINTS, 0, gd.nDots, shownCount);
      }
    }
    gl.bindVertexArray(null);

    // The page: fills, lines, texts.
    ctx.clearRect(0, 0, pixelsX, pixelsY);
    ctx.save();
    ctx.scale(k, k);
    for (const [rgb, part, xy] of scene.fills) {
      if (!shown(part)) continue;
      ctx.beginPath();
      for (let i = 0; i < xy.length; i += 2) ctx.lineTo(xy[i], xy[i + 1]);
      ctx.closePath();
      ctx.fillStyle = ctx.strokeStyle = cssColour(rgb);
      ctx.fill();
      ctx.lineWidth = 1;
      ctx.stroke();
    }
    ctx.lineCap = ctx.lineJoin = "round";
    for (const [x0, y0, x1, y1, pen, width, part, dashes] of scene.lines) {
      if (!shown(part)) continue;
      ctx.beginPath();
      ctx.moveTo(x0, y0);
      ctx.lineTo(x1, y1);
      ctx.strokeStyle = cssColour(colourOf(pen));
      ctx.lineWidth = width;
      ctx.setLineDash(dashes);
      ctx.stroke();
    }
    ctx.setLineDash([]);
    const hidden = behindSurface(M, (moving && light ? lighterFacesDrawn : wholeFaces).hiding);
    drawnTexts = [];
    drawnBoxes = [];
    ctx.font = 'bold 54.3px "DejaVu Sans", sans-serif';
    ctx.textBaseline = "alphabetic";
    // At the first view the texts are where the program laid them out, and
    // in the classic picture (no decorations) where they fall, as the
    // program draws them there.  At any other view of a decorated picture
    // the texts at points move: those on the page first, then
    // each text at a point where it was laid out beside its point, else
    // (as the program places a label) at the point, left of it, above or
    // below it, then the same farther out: the first place inside the page
    // and clear of the texts drawn; with no room, left out.
    const laidOut = atFirstView() || !decorated;
    const order = laidOut ? scene.texts : [...scene.texts.filter((t) => !t[0]), ...scene.texts.filter((t) => t[0])];
    for (const [atPoint, wx, wy, wz, x, y, pen, part, s] of order) {
      if (!shown(part)) continue;
      let px = x, py = y, moved = false;
      const m = ctx.measureText(s);
      const size = [m.width, m.actualBoundingBoxAscent, m.actualBoundingBoxDescent];
      if (atPoint) {
        const q = project(M, wx, wy, wz);
        if (!q || hidden(wx, wy, wz)) continue;
        const ax = Math.trunc(q[0]), ay = Math.trunc(q[1]);
        px += ax, py += ay;
        if (!laidOut) {
          const place = placeText(ax, ay, px, py, size);
          if (!place) continue;
          moved = place[0] !== px || place[1] !== py;
          [px, py] = place;
        }
      }
      ctx.fillStyle = cssColour(colourOf(pen));
      ctx.fillText(s, px, py);
      drawnTexts.push(s);
      drawnBoxes.push({ text: s, box: textBox(px, py, size), moved });
    }
    ctx.restore();
    $("numbers").textContent = numbers();
  }

  // The options that draw this view with the other programs.
  function numbers() {
    let s = "-o " + view.ox + " " + view.oy + " " + view.oz + " -s " + view.scale;
    if (!view.perspective) s += " -p";
    if (!view.frame) s += " -f";
    return s;
  }

  // ---- the mouse, the wheel, a pinch and the keys ---------------------------
  let queued = false;
  function redraw() {
    if (queued) return;
    queued = true;
    requestAnimationFrame(() => { queued = false; draw(); });
  }
  // A move of the mouse, the wheel or a pinch: the lighter copy while they
  // go on, the whole scene a fifth of a second after they stop.
  function moved() {
    if (lightens) {
      moving = true;
      clearTimeout(restTimer);
      restTimer = setTimeout(() => { moving = false; redraw(); }, 200);
    }
    redraw();
  }
  // A drag as zelk's mouse: three degrees a column (8 pixels), and the
  // observer raised or lowered an eighth of the height step a row (16).
  const picture = $("picture");
  const pointers = new Map();
  let pinch = 0;
  picture.addEventListener("pointerdown", (e) => {
    picture.setPointerCapture(e.pointerId);
    pointers.set(e.pointerId, [e.clientX, e.clientY]);
    if (pointers.size === 2) {
      const [a, b] = [...pointers.values()];
      pinch = Math.hypot(a[0] - b[0], a[1] - b[1]);
    }
  });
  picture.addEventListener("pointermove", (e) => {
    const was = pointers.get(e.pointerId);
    if (!was) return;
    const now = [e.clientX, e.clientY];
    pointers.set(e.pointerId, now);
    if (pointers.size === 2) {
      const [a, b] = [...pointers.values()];
      const apart = Math.hypot(a[0] - b[0], a[1] - b[1]);
      if (pinch > 0 && Math.abs(Math.log(apart / pinch)) >= Math.log(view.zoom) / 2) {
        wheel(apart > pinch);
        pinch = apart;
      }
      return;
    }
    const dx = (now[0] - was[0]) / 8, dy = (now[1] - was[1]) / 16;
    if (!dx && !dy) return;
    turn((-dx * 3.14159) / 60);
    if (dy) moveHigher((dy * view.heightStep) / 8);
    moved();
  });
  const release = (e) => { pointers.delete(e.pointerId); pinch = 0; };
  picture.addEventListener("pointerup", release);
  picture.addEventListener("pointercancel", release);
  function wheel(closer) {
    if (view.perspective) moveCloser(closer);
    else enlarge(closer);
    moved();
  }
  picture.addEventListener("wheel", (e) => {
    e.preventDefault();
    if (e.deltaY) wheel(e.deltaY < 0);
  }, { passive: false });
  document.addEventListener("keydown", (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === "r") view = firstView();
    else if (e.key === "p") view.perspective = !view.perspective;
    else if (e.key === "f") view.frame = !view.frame;
    else return;
    redraw();
  });
  // The picture as a PNG file, made here (no request leaves the page).
  function picturePng() {
    const c = document.createElement("canvas");
    c.width = pixelsX, c.height = pixelsY;
    const g = c.getContext("2d");
    g.drawImage(glCanvas, 0, 0);
    g.drawImage(pageCanvas, 0, 0);
    return c;
  }
  $("save").addEventListener("click", () => {
    picturePng().toBlob((blob) => {
      const a = document.createElement("a");
      a.href = URL.createObjectURL(blob);
      a.download = "zelk-view.png";
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 1000);
    });
  });

  // What a test or a measurement asks of the page.
  window.zelk = {
    numbers,
    draw: () => { draw(); gl.finish(); },
    // A frame turned by `angle`, drawn to the end (whole, or as while the
    // view moves).
    turn: (angle, whileMoving = false) => {
      moving = whileMoving && lightens;
      turn(angle);
      draw();
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
      moving = false;
    },
    pixels: () => {
      const c = picturePng();
      return c.getContext("2d").getImageData(0, 0, pixelsX, pixelsY).data;
    },
    size: [pixelsX, pixelsY],
    texts: () => drawnTexts.slice(),
    // The texts drawn, each with its box and whether it left its place.
    textBoxes: () => drawnBoxes.map((d) => ({ text: d.text, box: d.box.slice(), moved: d.moved })),
    lightens,  // draws a lighter copy while moving
  };
  draw();
  document.body.dataset.drawn = "yes";
})();
