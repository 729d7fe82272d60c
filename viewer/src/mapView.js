// The map from above on a canvas. Walls are drawn once, one pixel per cell, into a canvas of
// their own that each frame scales onto the screen: a 1024 x 1024 map costs one image copy
// a frame, not a million rectangles.

import { standsOnMap } from './match.js';

export const TEAM_COLOURS = { blue: '#2f6bff', red: '#e8322e' };
const OTHER_TEAM = '#9a9a9a';
const FLOOR = [236, 231, 219];
const WALL = [58, 60, 68];
const DEAD = 'rgba(96, 72, 56, 0.55)';
const SHOT = 'rgba(255, 200, 0, 0.85)';
const BLAST = 'rgba(255, 120, 0, 0.6)';
const GRENADE = '#1f7a3a';
const SELECTED = '#ffd000';

export const teamColour = (team) => TEAM_COLOURS[team] ?? OTHER_TEAM;

export class MapView {
  constructor(canvas) {
    this.canvas = canvas;
    this.ctx = canvas.getContext('2d');
    this.walls = null;
    this.width = 1;
    this.height = 1;
    this.zoom = 1;
    this.centre = null; // cell coordinates of the view's centre when zoomed; null: the map's
  }

  // A new map: paints its walls once.
  setMap(map) {
    this.width = map.width;
    this.height = map.height;
    this.zoom = 1;
    this.centre = null;
    const walls = document.createElement('canvas');
    walls.width = map.width;
    walls.height = map.height;
    const wctx = walls.getContext('2d');
    const image = wctx.createImageData(map.width, map.height);
    const px = image.data;
    for (let y = 0; y < map.height; y++) {
      const row = map.rows[y];
      for (let x = 0; x < map.width; x++) {
        const c = row.charCodeAt(x) === 35 /* # */ ? WALL : FLOOR;
        const k = (y * map.width + x) * 4;
        px[k] = c[0];
        px[k + 1] = c[1];
        px[k + 2] = c[2];
        px[k + 3] = 255;
      }
    }
    wctx.putImageData(image, 0, 0);
    this.walls = walls;
  }

  // Matches the canvas's pixels to its size on the page; true when it changed.
  fitToElement() {
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(this.canvas.clientWidth * ratio));
    const h = Math.max(1, Math.round(this.canvas.clientHeight * ratio));
    if (w === this.canvas.width && h === this.canvas.height) return false;
    this.canvas.width = w;
    this.canvas.height = h;
    return true;
  }

  // Pixels per cell and the canvas position of cell (0, 0).
  transform() {
    const cw = this.canvas.width;
    const ch = this.canvas.height;
    const scale = Math.min(cw / this.width, ch / this.height) * this.zoom;
    if (this.zoom <= 1 || this.centre === null) {
      return { scale, ox: (cw - this.width * scale) / 2, oy: (ch - this.height * scale) / 2 };
    }
    const axis = (centre, cells, pixels) => {
      const half = pixels / 2 / scale;
      if (cells <= 2 * half) return (pixels - cells * scale) / 2;
      const c = Math.min(cells - half, Math.max(half, centre));
      return pixels / 2 - c * scale;
    };
    return { scale, ox: axis(this.centre[0], this.width, cw), oy: axis(this.centre[1], this.height, ch) };
  }

  setZoom(zoom) {
    this.zoom = Math.min(64, Math.max(1, zoom));
  }

  // Keeps cell (x, y) in the middle of the view while zoomed in.
  follow(x, y) {
    this.centre = [x + 0.5, y + 0.5];
  }

  // Moves a zoomed-in view by canvas pixels, no further than the map's edges.
  pan(dx, dy) {
    const { scale } = this.transform();
    const [cx, cy] = this.centre ?? [this.width / 2, this.height / 2];
    const clamp = (v, cells) => Math.min(cells, Math.max(0, v));
    this.centre = [clamp(cx - dx / scale, this.width), clamp(cy - dy / scale, this.height)];
  }

  // The cell under canvas pixel (px, py).
  cellAt(px, py) {
    const { scale, ox, oy } = this.transform();
    return [Math.floor((px - ox) / scale), Math.floor((py - oy) / scale)];
  }

  // Draws cycle `state` of `match`; bot `selected` (an index or -1) gets a ring.
  draw(match, state, selected) {
    const { ctx, canvas } = this;
    const { scale, ox, oy } = this.transform();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = '#20222a';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    if (this.walls === null) return;
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(this.walls, ox, oy, this.width * scale, this.height * scale);
    ctx.setTransform(scale, 0, 0, scale, ox, oy);

    const fillCells = (list, style, size) => {
      ctx.fillStyle = style;
      const inset = (1 - size) / 2;
      for (const [x, y] of list) ctx.fillRect(x + inset, y + inset, size, size);
    };
    // Below a pixel per cell, marks grow to stay visible.
    const atLeast = (cellsWide, pixels) => Math.max(cellsWide, pixels / scale);
    fillCells(state.dead, DEAD, 1);
    fillCells(state.blasts, BLAST, atLeast(1, 2));
    fillCells(state.shots, SHOT, atLeast(0.5, 2));
    ctx.fillStyle = GRENADE;
    const gr = atLeast(0.3, 2);
    for (const [x, y] of state.grenades) {
      ctx.beginPath();
      ctx.arc(x + 0.5, y + 0.5, gr, 0, Math.PI * 2);
      ctx.fill();
    }

    const radius = atLeast(0.45, 4);
    state.bots.forEach((s, i) => {
      if (s.alive) this.drawBot(s, teamColour(match.bots[i].team), radius);
      else if (standsOnMap(s)) this.drawOutBot(s, teamColour(match.bots[i].team), radius);
    });
    if (selected >= 0) {
      const s = state.bots[selected];
      ctx.strokeStyle = SELECTED;
      ctx.lineWidth = atLeast(0.12, 2);
      ctx.setLineDash(s.alive ? [] : [radius * 0.4, radius * 0.3]);
      ctx.beginPath();
      ctx.arc(s.x + 0.5, s.y + 0.5, radius * 1.6, 0, Math.PI * 2);
      ctx.stroke();
      ctx.setLineDash([]);
      this.drawLabel(match.bots[selected].label, ox + (s.x + 0.5 + radius * 1.8) * scale, oy + (s.y + 0.5) * scale);
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
  }

  // The selected bot's name beside it (canvas text: never markup).
  drawLabel(name, px, py) {
    const { ctx } = this;
    const ratio = window.devicePixelRatio || 1;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.font = `600 ${Math.round(13 * ratio)}px system-ui, sans-serif`;
    ctx.textBaseline = 'middle';
    ctx.lineJoin = 'round';
    ctx.lineWidth = 3 * ratio;
    ctx.strokeStyle = 'rgba(0, 0, 0, 0.8)';
    const text = name.length > 40 ? `${name.slice(0, 39)}…` : name;
    ctx.strokeText(text, px, py);
    ctx.fillStyle = SELECTED;
    ctx.fillText(text, px, py);
  }

  // A bot out of play whose cell still blocks: its team's colour faded, in a dashed ring,
  // with no facing.
  drawOutBot(s, colour, radius) {
    const { ctx } = this;
    const cx = s.x + 0.5;
    const cy = s.y + 0.5;
    ctx.globalAlpha = 0.55;
    ctx.fillStyle = colour;
    ctx.beginPath();
    ctx.arc(cx, cy, radius, 0, Math.PI * 2);
    ctx.fill();
    ctx.globalAlpha = 1;
    ctx.strokeStyle = '#fff';
    ctx.lineWidth = radius * 0.18;
    ctx.setLineDash([radius * 0.35, radius * 0.25]);
    ctx.stroke();
    ctx.setLineDash([]);
  }

  // A disc in the team's colour and a tick for the facing, begun off the centre so the
  // centre always shows the team.
  drawBot(s, colour, radius) {
    const { ctx } = this;
    const cx = s.x + 0.5;
    const cy = s.y + 0.5;
    ctx.fillStyle = colour;
    ctx.beginPath();
    ctx.arc(cx, cy, radius, 0, Math.PI * 2);
    ctx.fill();
    const len = Math.hypot(s.fx, s.fy);
    if (len === 0) return;
    const dx = s.fx / len;
    const dy = s.fy / len;
    // Light on dark, so it shows over the floor and over walls alike.
    ctx.beginPath();
    ctx.moveTo(cx + dx * radius * 0.45, cy + dy * radius * 0.45);
    ctx.lineTo(cx + dx * radius * 1.6, cy + dy * radius * 1.6);
    ctx.strokeStyle = '#111';
    ctx.lineWidth = radius * 0.45;
    ctx.stroke();
    ctx.strokeStyle = '#fff';
    ctx.lineWidth = radius * 0.2;
    ctx.stroke();
  }
}
