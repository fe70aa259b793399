"use strict";
// Pictures compared by their ink: a PNG read (any filter, 8-bit RGB or
// RGBA), and whether every inked pixel of one lies within a few pixels of
// the other's ink.
const zlib = require("zlib");

function readPng(buffer) {
  const signature = "89504e470d0a1a0a";
  if (buffer.subarray(0, 8).toString("hex") !== signature) throw new Error("not a PNG");
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at), type = buffer.toString("latin1", at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0), height = body.readUInt32BE(4);
      const depth = body[8], colour = body[9];
      if (depth !== 8 || (colour !== 2 && colour !== 6) || body[12] !== 0)
        throw new Error("a PNG of a kind not read here: depth " + depth + ", colour type " + colour);
      channels = colour === 6 ? 4 : 3;
    } else if (type === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = new Uint8Array(width * height * 4);
  let previous = new Uint8Array(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const row = new Uint8Array(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? row[i - channels] : 0, b = previous[i], c = i >= channels ? previous[i - channels] : 0;
      let p;
      switch (filter) {
        case 0: p = 0; break;
        case 1: p = a; break;
        case 2: p = b; break;
        case 3: p = (a + b) >> 1; break;
        case 4: {
          const q = a + b - c, qa = Math.abs(q - a), qb = Math.abs(q - b), qc = Math.abs(q - c);
          p = qa <= qb && qa <= qc ? a : qb <= qc ? b : c;
          break;
        }
        default: throw new Error("PNG filter " + filter);
      }
      row[i] = (row[i] + p) & 255;
    }
    for (let x = 0; x < width; x++) {
      for (let k = 0; k < 3; k++) out[(y * width + x) * 4 + k] = row[x * channels + k];
      out[(y * width + x) * 4 + 3] = 255;
    }
    previous = row;
  }
  return { width, height, rgba: out };
}

// How dark a pixel is: 0 white, 255 a full colour or black.
function darkness(rgba, i) {
  return 255 - Math.min(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
}

// The pixels at least `level` dark, grown by `radius` pixels (a square).
function grownInk(picture, level, radius) {
  const { width, height, rgba } = picture;
  const across = new Uint8Array(width * height), grown = new Uint8Array(width * height);
  // Two passes along each row (the nearest ink on either side), then along
  // each column.
  for (let y = 0; y < height; y++) {
    let left = -1e9;
    const row = new Int32Array(width).fill(1e9);
    for (let x = 0; x < width; x++) {
      if (darkness(rgba, y * width + x) >= level) left = x;
      row[x] = x - left;
    }
    let right = 1e9;
    for (let x = width - 1; x >= 0; x--) {
      if (darkness(rgba, y * width + x) >= level) right = x;
      if (Math.min(row[x], right - x) <= radius) across[y * width + x] = 1;
    }
  }
  for (let x = 0; x < width; x++) {
    let up = -1e9;
    const col = new Int32Array(height);
    for (let y = 0; y < height; y++) {
      if (across[y * width + x]) up = y;
      col[y] = y - up;
    }
    let down = 1e9;
    for (let y = height - 1; y >= 0; y--) {
      if (across[y * width + x]) down = y;
      if (Math.min(col[y], down - y) <= radius) grown[y * width + x] = 1;
    }
  }
  return grown;
}

// The inked pixels of `a` (at least `strong` dark) that lie farther than
// `radius` from any pixel of `b` that is at all inked (`faint`): the ink of
// one that the other lacks, anti-aliasing's faint edges apart.
function strayInk(a, b, radius, strong = 96, faint = 16) {
  if (a.width !== b.width || a.height !== b.height)
    throw new Error(`pictures of different sizes: ${a.width}x${a.height} and ${b.width}x${b.height}`);
  const near = grownInk(b, faint, radius);
  const stray = [];
  let inked = 0;
  for (let i = 0; i < a.width * a.height; i++) {
    if (darkness(a.rgba, i) < strong) continue;
    inked++;
    if (!near[i]) stray.push([i % a.width, Math.floor(i / a.width)]);
  }
  return { inked, stray };
}

// The share of pixels whose darkness differs by more than `by`.
function changedShare(a, b, by = 64) {
  let changed = 0;
  for (let i = 0; i < a.width * a.height; i++)
    if (Math.abs(darkness(a.rgba, i) - darkness(b.rgba, i)) > by) changed++;
  return changed / (a.width * a.height);
}

module.exports = { readPng, strayInk, changedShare };
