// One modem's page: its constellation drawn once a frame as the window draws it (the samples,
// the ideal points, the EVM ring of the limit chosen here with the samples outside it marked,
// the persistence of the last 32 frames in the window's colour map), Hold, the figures of the
// frame shown, and the EVM and MER of the last ten minutes.
"use strict";

(() => {
  const kPersistenceFrames = 32;
  const kTrendSpanMs = 10 * 60 * 1000;
  const kSide = 256;
  const palette = SavroPalette;

  const name = decodeURIComponent(location.pathname.split("/").pop());
  const base = "../api/v1/modems/" + encodeURIComponent(name);
  const canvas = document.getElementById("constellation");
  const trendCanvas = document.getElementById("trend");
  const holdButton = document.getElementById("hold");
  const limitInput = document.getElementById("limit");
  const showIdeal = document.getElementById("show-ideal");
  const showRing = document.getElementById("show-ring");
  const showPersistence = document.getElementById("show-persistence");
  const stateLine = document.getElementById("state");

  document.title = name + " \u2013 Savro";
  document.getElementById("name").textContent = name;
  document.getElementById("download-frame").href = base + "/frame.bin";
  document.getElementById("download-samples").href = base + "/samples.csv";

  let frame = null;         // the latest frame's document
  let shown = null;         // the one on the canvas
  let held = false;
  let modem = null;         // the latest state
  let fetching = false;
  let wanted = null;        // a frame number heard of while another was being read
  const trend = [];         // {t, evm, mer}, oldest first
  // Persistence: the samples of the last frames, and their counts by value.
  const history = [];
  const counts = new Uint16Array(kSide * kSide);

  // The ramp itself, few hits on the left to many on the right.
  function rampSwatch() {
    const bar = Savro.el("canvas", { width: 64, height: 8, class: "ramp", "aria-hidden": "true" });
    const ctx = bar.getContext("2d");
    for (let x = 0; x < 64; ++x) {
      ctx.fillStyle = Savro.hex(palette.inferno[Math.round((x * 255) / 63)]);
      ctx.fillRect(x, 0, 1, 8);
    }
    return bar;
  }

  function legend(element, items) {
    element.replaceChildren();
    for (const [text, colour, dashed] of items) {
      const item = Savro.el("span");
      let swatch;
      if (colour === "ramp") {
        swatch = rampSwatch();
      } else {
        swatch = Savro.el("span", { class: dashed ? "swatch dashed" : "swatch" });
        swatch.style.borderTopColor = colour;
      }
      item.append(swatch, document.createTextNode(text));
      element.append(item);
    }
  }
  legend(document.getElementById("plot-legend"), [
    ["ideal points", palette.idealPoint],
    ["EVM ring", palette.evmRing],
    ["outside the ring (in a square)", palette.outsideRing],
    ["persistence of 32 frames: few to many hits", "ramp"],
  ]);
  legend(document.getElementById("trend-legend"), [
    ["EVM dB", palette.trendEvm],
    ["MER dB", palette.trendMer, true],
    ["EVM limit", palette.trendLimit],
  ]);

  function limitDb() {
    const value = Number.parseFloat(limitInput.value);
    return Number.isFinite(value) ? value : 20;
  }

  function addToPersistence(f) {
    if (history.length > 0 && history[history.length - 1].frame === f.frame) return;
    const i = f.samples.i;
    const q = f.samples.q;
    history.push({ frame: f.frame, i, q });
    for (let k = 0; k < i.length; ++k) ++counts[q[k] * kSide + i[k]];
    if (history.length > kPersistenceFrames) {
      const old = history.shift();
      for (let k = 0; k < old.i.length; ++k) --counts[old.q[k] * kSide + old.i[k]];
    }
  }

  // The plot: sample value v at the middle of its cell, Q upwards, square.
  function px(v, size) {
    return ((v + 0.5) * size) / kSide;
  }
  function py(v, size) {
    return ((kSide - 1 - v + 0.5) * size) / kSide;
  }

  function drawPersistence(ctx, size) {
    let max = 0;
    for (let k = 0; k < counts.length; ++k) if (counts[k] > max) max = counts[k];
    if (max === 0) return;
    const image = new ImageData(kSide, kSide);
    const scale = 255 / Math.log1p(max);
    for (let q = 0; q < kSide; ++q) {
      for (let i = 0; i < kSide; ++i) {
        const c = counts[q * kSide + i];
        if (c === 0) continue;
        const rgb = palette.inferno[Math.min(255, Math.round(Math.log1p(c) * scale))];
        const at = ((kSide - 1 - q) * kSide + i) * 4;
        image.data[at] = rgb >> 16;
        image.data[at + 1] = (rgb >> 8) & 0xff;
        image.data[at + 2] = rgb & 0xff;
        image.data[at + 3] = 255;
      }
    }
    const cells = document.createElement("canvas");
    cells.width = kSide;
    cells.height = kSide;
    cells.getContext("2d").putImageData(image, 0, 0);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(cells, 0, 0, size, size);
  }

  function draw() {
    const f = shown;
    const ctx = canvas.getContext("2d");
    const size = canvas.width;
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, size, size);
    if (showPersistence.checked) drawPersistence(ctx, size);
    ctx.strokeStyle = "#404040";
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(px(128, size), 0);
    ctx.lineTo(px(128, size), size);
    ctx.moveTo(0, py(128, size));
    ctx.lineTo(size, py(128, size));
    ctx.stroke();
    if (!f) return;
    const i = f.samples.i;
    const q = f.samples.q;
    const points = f.points;
    const ring = f.power !== null ? Math.sqrt(f.power) * Math.pow(10, -limitDb() / 20) : null;
    // Samples farther than the ring from every ideal point (one on the ring is inside).
    const outside = [];
    if (points && ring !== null) {
      const limit = ring * ring;
      for (let k = 0; k < i.length; ++k) {
        let inside = false;
        for (let p = 0; p < points.i.length && !inside; ++p) {
          const di = i[k] - points.i[p];
          const dq = q[k] - points.q[p];
          inside = di * di + dq * dq <= limit;
        }
        if (!inside) outside.push(k);
      }
    }
    const mark = 3;
    ctx.fillStyle = "#ffffff";
    for (let k = 0; k < i.length; ++k) {
      ctx.fillRect(Math.round(px(i[k], size)) - 1, Math.round(py(q[k], size)) - 1, mark, mark);
    }
    if (points && showIdeal.checked) {
      ctx.strokeStyle = palette.idealPoint;
      ctx.beginPath();
      for (let p = 0; p < points.i.length; ++p) {
        const x = Math.round(px(points.i[p], size)) + 0.5;
        const y = Math.round(py(points.q[p], size)) + 0.5;
        ctx.moveTo(x - 5, y);
        ctx.lineTo(x + 5, y);
        ctx.moveTo(x, y - 5);
        ctx.lineTo(x, y + 5);
      }
      ctx.stroke();
    }
    if (points && ring !== null && showRing.checked) {
      ctx.strokeStyle = palette.evmRing;
      const radius = (ring * size) / kSide;
      for (let p = 0; p < points.i.length; ++p) {
        ctx.beginPath();
        ctx.arc(px(points.i[p], size), py(points.q[p], size), radius, 0, 2 * Math.PI);
        ctx.stroke();
      }
      ctx.fillStyle = palette.outsideRing;
      ctx.strokeStyle = palette.outsideRing;
      for (const k of outside) {
        const x = Math.round(px(i[k], size));
        const y = Math.round(py(q[k], size));
        ctx.fillRect(x - 1, y - 1, mark, mark);
        ctx.strokeRect(x - 3.5, y - 3.5, 7, 7);
      }
    }
    canvas.dataset.points = String(i.length);
    canvas.dataset.frame = String(f.frame);
    canvas.dataset.outside = String(showRing.checked ? outside.length : 0);
    canvas.setAttribute("aria-label",
      "The constellation of frame " + f.frame + ": " + i.length + " samples" +
      (ring !== null ? ", " + outside.length + " outside the ring of " + limitDb() + " dB" : "") +
      (f.evm_db !== null ? ", EVM " + Savro.fixed(f.evm_db, 1) + " dB" : ""));
  }

  function figureRows(f) {
    const g = f.figures || {};
    const has = f.has_constellation && g.evm_pct !== undefined;
    const figure = (value, decimals) => (has ? Savro.fixed(value, decimals) : "-");
    return [
      ["model", f.model],
      ["modulation", f.modulation],
      ["frame", String(f.frame)],
      ["time", f.time],
      ["EVM dB", f.evm_db === null && has ? "inf" : Savro.fixed(f.evm_db, 1)],
      ["EVM %", figure(g.evm_pct, 3)],
      ["MER dB", has && g.mer_db === null ? "inf" : figure(g.mer_db, 2)],
      ["peak EVM %", figure(g.peak_evm_pct, 3)],
      ["peak index", has ? String(g.peak_index) : "-"],
      ["gain imbalance dB", g.gain_imbalance_db !== undefined ? Savro.fixed(g.gain_imbalance_db, 3) : "-"],
      ["skew \u00b0", g.skew_deg !== undefined ? Savro.fixed(g.skew_deg, 3) : "-"],
      ["tangential \u00b0 RMS", figure(g.tangential_rms_deg, 2)],
      ["radial % RMS", figure(g.radial_rms_pct, 2)],
      ["I offset LSB", g.i_offset_text ?? "-"],
      ["Q offset LSB", g.q_offset_text ?? "-"],
      ["clipped", String(g.clipped ?? "-")],
      ["diagnosis", f.diagnosis ?? "-"],
    ];
  }

  function showFigures() {
    const body = document.getElementById("figures");
    if (!shown) return;
    body.replaceChildren(...figureRows(shown).map(([label, text]) => {
      const row = Savro.el("tr");
      row.append(Savro.el("th", { scope: "row" }, label), Savro.el("td", {}, text));
      return row;
    }));
  }

  function show() {
    if (held || !frame) return;
    shown = frame;
    draw();
    showFigures();
  }

  async function readFrame() {
    if (fetching) return;
    fetching = true;
    try {
      for (;;) {
        wanted = null;
        const f = await Savro.getJson(base + "/frame");
        frame = f;
        addToPersistence(f);
        show();
        if (wanted === null || wanted === f.frame) break;
      }
    } catch (error) {
      if (error.status !== 404) Savro.setLive(false, "Cannot read the frame (" + error.message + ")");
    } finally {
      fetching = false;
    }
  }

  function showState(m) {
    modem = m;
    stateLine.replaceChildren(Savro.stateBadge(m));
    stateLine.append(document.createTextNode(
      "  \u00b7  " + m.address + (m.time_ms !== null
        ? "  \u00b7  last frame " + Savro.age(Savro.monitorNow() - m.time_ms) + " ago" : "")));
    document.body.dataset.state = m.state;
  }

  function addTrend(t, evm, mer) {
    if (evm === null || t === null) return;
    if (trend.length > 0 && trend[trend.length - 1].t >= t) return;
    trend.push({ t, evm, mer });
    const from = Savro.monitorNow() - kTrendSpanMs;
    while (trend.length > 0 && trend[0].t < from) trend.shift();
  }

  function drawTrend() {
    const ctx = trendCanvas.getContext("2d");
    const width = trendCanvas.width;
    const height = trendCanvas.height;
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, width, height);
    const left = 44;
    const bottom = height - 20;
    const top = 8;
    const right = width - 8;
    const now = Savro.monitorNow();
    const limit = limitDb();
    const values = [limit];
    for (const p of trend) {
      values.push(p.evm);
      if (p.mer !== null) values.push(p.mer);
    }
    let low = Math.floor(Math.min(...values) - 1);
    let high = Math.ceil(Math.max(...values) + 1);
    if (high - low < 4) high = low + 4;
    const x = (t) => left + ((t - (now - kTrendSpanMs)) / kTrendSpanMs) * (right - left);
    const y = (v) => bottom - ((v - low) / (high - low)) * (bottom - top);
    ctx.font = "11px sans-serif";
    ctx.fillStyle = "#a0a0a0";
    ctx.strokeStyle = "#404040";
    ctx.lineWidth = 1;
    ctx.beginPath();
    const step = Math.max(1, Math.round((high - low) / 4));
    for (let v = Math.ceil(low / step) * step; v <= high; v += step) {
      ctx.moveTo(left, Math.round(y(v)) + 0.5);
      ctx.lineTo(right, Math.round(y(v)) + 0.5);
      ctx.fillText(String(v), 4, y(v) + 4);
    }
    for (let m = 0; m <= 10; m += 2) {
      const t = now - m * 60000;
      ctx.moveTo(Math.round(x(t)) + 0.5, top);
      ctx.lineTo(Math.round(x(t)) + 0.5, bottom);
      ctx.fillText(m === 0 ? "now" : "-" + m + " min", x(t) - (m === 0 ? 20 : 18), height - 5);
    }
    ctx.stroke();
    const line = (pick, colour, dashed) => {
      ctx.strokeStyle = colour;
      ctx.lineWidth = 1.5;
      ctx.setLineDash(dashed ? [5, 4] : []);
      ctx.beginPath();
      let started = false;
      for (const p of trend) {
        const v = pick(p);
        if (v === null) continue;
        if (started) ctx.lineTo(x(p.t), y(v));
        else ctx.moveTo(x(p.t), y(v));
        started = true;
      }
      ctx.stroke();
      ctx.setLineDash([]);
    };
    ctx.strokeStyle = palette.trendLimit;
    ctx.beginPath();
    ctx.moveTo(left, y(limit));
    ctx.lineTo(right, y(limit));
    ctx.stroke();
    line((p) => p.evm, palette.trendEvm, false);
    line((p) => p.mer, palette.trendMer, true);
    const last = trend[trend.length - 1];
    trendCanvas.setAttribute("aria-label", trend.length === 0
      ? "The EVM and MER of the last 10 minutes: no frames"
      : "The EVM and MER of the last 10 minutes: " + trend.length + " frames, latest EVM " +
          Savro.fixed(last.evm, 1) + " dB, MER " + Savro.fixed(last.mer, 1) + " dB");
    trendCanvas.dataset.points = String(trend.length);
  }

  async function load() {
    const detail = await Savro.getJson(base);
    Savro.heardAt(detail.time_ms_now);
    trend.length = 0;
    const t = detail.trend;
    for (let k = 0; k < t.time_ms.length; ++k) addTrend(t.time_ms[k], t.evm_db[k], t.mer_db[k]);
    showState(detail);
    drawTrend();
    if (detail.frame !== null) await readFrame();
    draw();
    document.body.dataset.ready = "true";
  }

  function follow() {
    const events = Savro.follow(base + "/events", {
      reopened: () => load().catch(() => {}),
      modem: (m) => {
        const newFrame = m.frame !== null && (!modem || m.frame !== modem.frame);
        showState(m);
        if (!newFrame) return;
        addTrend(m.time_ms, m.evm_db, m.mer_db);
        drawTrend();
        wanted = m.frame;
        readFrame();
      },
      removed: () => {
        stateLine.textContent = "This modem is no longer in the monitor's fleet.";
        document.body.dataset.state = "removed";
        events.close();
        Savro.setLive(false, "Not followed any more");
      },
    });
  }

  holdButton.addEventListener("click", () => {
    held = !held;
    holdButton.setAttribute("aria-pressed", held ? "true" : "false");
    document.body.dataset.held = held ? "true" : "false";
    show();
  });
  for (const input of [limitInput, showIdeal, showRing, showPersistence]) {
    input.addEventListener("input", () => {
      draw();
      drawTrend();
    });
  }
  setInterval(() => {
    if (modem) showState(modem);
    drawTrend();
  }, 1000);

  load()
    .then(follow)
    .catch((error) => {
      stateLine.textContent = "Cannot read this modem (" + error.message + ")";
    });
})();
