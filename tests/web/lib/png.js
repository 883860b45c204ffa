// PNG decoding and comparison for the browser tests: 8-bit greyscale, RGB, RGBA (with or
// without alpha), non-interlaced, as the engine and Chromium write them.
'use strict';
const zlib = require('zlib');

const SIGNATURE = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);

// {width, height, rgba: Uint8Array} or throws on anything else.
function decode(buf) {
  if (!Buffer.isBuffer(buf)) buf = Buffer.from(buf);
  if (buf.length < 8 || !buf.subarray(0, 8).equals(SIGNATURE)) throw new Error('not a PNG');
  let pos = 8, width = 0, height = 0, depth = 0, type = 0, interlace = 0;
  const idat = [];
  while (pos + 8 <= buf.length) {
    const len = buf.readUInt32BE(pos);
    const kind = buf.toString('latin1', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (kind === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      depth = data[8];
      type = data[9];
      interlace = data[12];
    } else if (kind === 'IDAT') {
      idat.push(data);
    } else if (kind === 'IEND') {
      break;
    }
    pos += 12 + len;
  }
  const channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[type];
  if (depth !== 8 || !channels || interlace !== 0) throw new Error(`unsupported PNG (depth ${depth}, type ${type}, interlace ${interlace})`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  if (raw.length < (stride + 1) * height) throw new Error('PNG data too short');
  const px = new Uint8Array(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = px.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? px.subarray((y - 1) * stride, y * stride) : null;
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? row[i - channels] : 0;
      const b = up ? up[i] : 0;
      const c = up && i >= channels ? up[i - channels] : 0;
      let v = src[i];
      switch (filter) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) >> 1; break;
        case 4: {
          const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: throw new Error('bad PNG filter ' + filter);
      }
      row[i] = v & 255;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0, j = 0; i < width * height; i++, j += channels) {
    const g = px[j];
    rgba[i * 4] = channels >= 3 ? px[j] : g;
    rgba[i * 4 + 1] = channels >= 3 ? px[j + 1] : g;
    rgba[i * 4 + 2] = channels >= 3 ? px[j + 2] : g;
    rgba[i * 4 + 3] = channels === 4 ? px[j + 3] : channels === 2 ? px[j + 1] : 255;
  }
  return { width, height, rgba };
}

// The colour as shown on an opaque frame: straight RGBA over black.
function shown(img, i, c) {
  return Math.round(img.rgba[i * 4 + c] * img.rgba[i * 4 + 3] / 255);
}

// How two pictures of the same size differ, per channel of the shown colour:
// {differing: share of pixels with any channel off by more than `slack`, mean: mean
//  absolute difference over all channels (0-255), max}.
function compare(a, b, slack = 0) {
  if (a.width !== b.width || a.height !== b.height)
    return { sizeMismatch: `${a.width}x${a.height} against ${b.width}x${b.height}`, differing: 1, mean: 255, max: 255 };
  const n = a.width * a.height;
  let differing = 0, sum = 0, max = 0;
  for (let i = 0; i < n; i++) {
    let off = false;
    for (let c = 0; c < 3; c++) {
      const d = Math.abs(shown(a, i, c) - shown(b, i, c));
      sum += d;
      if (d > max) max = d;
      if (d > slack) off = true;
    }
    if (off) differing++;
  }
  return { differing: differing / n, mean: sum / (3 * n), max };
}

// Spread of the shown colours: a blank, black or single-colour frame has almost none.
function variety(img) {
  const n = img.width * img.height;
  const seen = new Set();
  let lum = 0, lum2 = 0;
  for (let i = 0; i < n; i += 7) {
    const r = shown(img, i, 0), g = shown(img, i, 1), b = shown(img, i, 2);
    seen.add((r << 16) | (g << 8) | b);
    const l = 0.299 * r + 0.587 * g + 0.114 * b;
    lum += l;
    lum2 += l * l;
  }
  const m = n / 7;
  return { colours: seen.size, meanLuma: lum / m, stddevLuma: Math.sqrt(Math.max(0, lum2 / m - (lum / m) ** 2)) };
}

// Half the size, each pixel the mean of four (a frame drawn at twice the pixels).
function halve(img) {
  const w = img.width >> 1, h = img.height >> 1;
  const rgba = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      for (let c = 0; c < 4; c++) {
        const at = (yy, xx) => img.rgba[((2 * y + yy) * img.width + 2 * x + xx) * 4 + c];
        rgba[(y * w + x) * 4 + c] = (at(0, 0) + at(0, 1) + at(1, 0) + at(1, 1) + 2) >> 2;
      }
    }
  }
  return { width: w, height: h, rgba };
}

// A straight RGBA picture as PNG (no filter, for keeping test pictures).
function encode(img) {
  const raw = Buffer.alloc((img.width * 4 + 1) * img.height);
  for (let y = 0; y < img.height; y++) {
    raw[y * (img.width * 4 + 1)] = 0;
    Buffer.from(img.rgba.buffer, img.rgba.byteOffset + y * img.width * 4, img.width * 4).copy(raw, y * (img.width * 4 + 1) + 1);
  }
  const crcTable = [];
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }
  const crc = (b) => { let c = 0xffffffff; for (const x of b) c = crcTable[(c ^ x) & 255] ^ (c >>> 8); return (c ^ 0xffffffff) >>> 0; };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const c = Buffer.alloc(4); c.writeUInt32BE(crc(td));
    return Buffer.concat([len, td, c]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(img.width, 0); ihdr.writeUInt32BE(img.height, 4);
  ihdr[8] = 8; ihdr[9] = 6;
  return Buffer.concat([SIGNATURE, chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

module.exports = { decode, encode, compare, variety, halve };
