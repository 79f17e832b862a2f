// The fleet page: a row for every modem, kept up to date by the monitor's events without a
// reload, sorted by any column (worst first at the start) and filtered by name and state.
"use strict";

(() => {
  const rows = document.getElementById("rows");
  const filter = document.getElementById("filter");
  const summary = document.getElementById("summary");
  const shown = document.getElementById("shown");
  const none = document.getElementById("none");
  const headings = Array.from(document.querySelectorAll("thead th[aria-sort]"));

  const modems = new Map();  // name -> { data, spark, row, cells }
  const dirty = new Set();
  let sortKey = "state";
  let ascending = true;
  let orderDirty = true;
  let filterText = "";
  let lastSummary = "";

  // The comparison of two modems by a column, ties broken by name; missing values last.
  function value(data, key) {
    switch (key) {
      case "state":
        return Savro.stateRank[data.state] ?? 9;
      case "evm":
        return data.evm_db;
      case "mer":
        return data.mer_db;
      case "age":
        return data.time_ms === null ? null : -data.time_ms;
      case "failures":
        return data.failures_last_hour;
      case "name":
        return data.modem;
      default:
        return data[key];
    }
  }

  function compare(a, b) {
    const sign = ascending ? 1 : -1;
    let x = value(a, sortKey);
    let y = value(b, sortKey);
    if (sortKey === "state" && x === y) {
      // Worst first within a state: the lowest EVM.
      x = a.evm_db;
      y = b.evm_db;
    }
    const xMissing = x === null || x === undefined;
    const yMissing = y === null || y === undefined;
    if (xMissing !== yMissing) return xMissing ? 1 : -1;
    if (!xMissing && x !== y) {
      if (typeof x === "string") return sign * x.localeCompare(y);
      return sign * (x < y ? -1 : 1);
    }
    return a.modem.localeCompare(b.modem);
  }

  function makeRow(name) {
    const row = Savro.el("tr", { "data-modem": name });
    const head = Savro.el("th", { scope: "row" });
    const link = Savro.el("a", { href: "modems/" + encodeURIComponent(name) }, name);
    head.append(link);
    const cell = (cls) => Savro.el("td", cls ? { class: cls } : {});
    const cells = {
      address: cell(),
      state: cell(),
      model: cell(),
      modulation: cell(),
      evm: cell("number"),
      mer: cell("number"),
      diagnosis: cell("diagnosis"),
      age: cell("number"),
      failures: cell("number"),
      spark: cell(),
    };
    row.append(head, ...Object.values(cells));
    const line = Savro.svg("svg", { class: "spark", viewBox: "0 0 120 24", role: "img",
                                    preserveAspectRatio: "none" });
    const polyline = Savro.svg("polyline", { points: "" });
    line.append(polyline);
    cells.spark.append(line);
    return { row, cells, line, polyline };
  }

  // A sparkline of the API's form: the lowest EVM of each ten-second step.
  function sparkFrom(api) {
    return { startMs: api.start_ms, stepMs: api.step_ms, values: api.evm_db.slice() };
  }

  // A frame's EVM into its step, moving the window on when the frame starts a later step.
  function sparkAdd(spark, timeMs, evm) {
    if (timeMs === null || evm === null) return;
    const steps = spark.values.length;
    const step = Math.floor(timeMs / spark.stepMs);
    let first = Math.round(spark.startMs / spark.stepMs);
    if (step >= first + steps) {
      const shift = Math.min(steps, step - (first + steps - 1));
      spark.values.splice(0, shift);
      for (let k = 0; k < shift; ++k) spark.values.push(null);
      first += shift;
      spark.startMs = first * spark.stepMs;
    }
    const at = step - first;
    if (at < 0) return;
    if (spark.values[at] === null || evm < spark.values[at]) spark.values[at] = evm;
  }

  function drawSpark(entry) {
    const values = entry.spark.values;
    const present = values.filter((v) => v !== null);
    let points = "";
    if (present.length > 0) {
      let low = Math.min(...present);
      let high = Math.max(...present);
      if (high - low < 1) {
        low -= 0.5;
        high += 0.5;
      }
      const step = 120 / (values.length - 1);
      values.forEach((v, k) => {
        if (v === null) return;
        const y = (22 - ((v - low) / (high - low)) * 20).toFixed(1);
        // A step alone is a short dash, so that it shows.
        if (present.length === 1) points += (k * step - 3).toFixed(1) + "," + y + " ";
        points += (k * step).toFixed(1) + "," + y + " ";
      });
    }
    entry.polyline.setAttribute("points", points.trim());
    const label = present.length === 0
      ? "EVM over the last 10 minutes: no frames"
      : "EVM over the last 10 minutes: lowest " + Savro.fixed(Math.min(...present), 1) +
          " dB, latest " + Savro.fixed(present[present.length - 1], 1) + " dB";
    entry.line.setAttribute("aria-label", label);
  }

  function setText(node, text) {
    if (node.textContent !== text) node.textContent = text;
  }

  function ageOf(data) {
    return data.time_ms === null ? "-" : Savro.age(Savro.monitorNow() - data.time_ms);
  }

  function render(entry) {
    const d = entry.data;
    const c = entry.cells;
    const row = entry.row;
    row.dataset.state = d.state;
    row.dataset.frame = d.frame === null ? "" : String(d.frame);
    row.dataset.evm = d.evm_db === null ? "" : String(d.evm_db);
    setText(c.address, d.address);
    c.state.replaceChildren(Savro.stateBadge(d));
    setText(c.model, d.model ?? "-");
    setText(c.modulation, d.modulation ?? "-");
    setText(c.evm, Savro.fixed(d.evm_db, 2));
    setText(c.mer, Savro.fixed(d.mer_db, 2));
    setText(c.diagnosis, d.diagnosis ?? "-");
    setText(c.age, ageOf(d));
    setText(c.failures, String(d.failures_last_hour));
    drawSpark(entry);
  }

  function matches(entry) {
    if (filterText === "") return true;
    const d = entry.data;
    const words = (d.modem + " " + Savro.stateText(d)).toLowerCase();
    return words.includes(filterText);
  }

  function update(data, spark) {
    let entry = modems.get(data.modem);
    if (!entry) {
      entry = makeRow(data.modem);
      entry.spark = spark || { startMs: 0, stepMs: 10000, values: new Array(60).fill(null) };
      modems.set(data.modem, entry);
      rows.append(entry.row);
    } else if (spark) {
      entry.spark = spark;
    }
    if (!spark && data.frame !== null && data.frame !== entry.data?.frame) {
      sparkAdd(entry.spark, data.time_ms, data.evm_db);
    }
    entry.data = data;
    dirty.add(entry);
    orderDirty = true;
  }

  function remove(name) {
    const entry = modems.get(name);
    if (!entry) return;
    entry.row.remove();
    modems.delete(name);
    dirty.delete(entry);
  }

  function sortRows() {
    const sorted = Array.from(modems.values()).sort((a, b) => compare(a.data, b.data));
    let k = 0;
    for (const entry of sorted) {
      if (rows.children[k] !== entry.row) rows.insertBefore(entry.row, rows.children[k] || null);
      ++k;
    }
  }

  function showCounts() {
    const counts = { up: 0, failing: 0, stale: 0, connecting: 0 };
    let visible = 0;
    for (const entry of modems.values()) {
      counts[entry.data.state] = (counts[entry.data.state] || 0) + 1;
      const show = matches(entry);
      entry.row.hidden = !show;
      if (show) ++visible;
    }
    const text = modems.size + " modems: " + counts.up + " up, " + counts.failing + " failing, " +
                 counts.stale + " stale, " + counts.connecting + " connecting";
    if (text !== lastSummary) {
      summary.textContent = text;
      lastSummary = text;
    }
    setText(shown, filterText === "" ? "" : visible + " shown");
    none.hidden = visible > 0 || modems.size === 0;
    document.body.dataset.modems = String(modems.size);
  }

  function tick() {
    for (const entry of dirty) render(entry);
    dirty.clear();
    for (const entry of modems.values()) setText(entry.cells.age, ageOf(entry.data));
    if (orderDirty) sortRows();
    orderDirty = false;
    showCounts();
    document.body.dataset.ready = "true";
  }

  function sortBy(key) {
    ascending = key === sortKey ? !ascending : true;
    sortKey = key;
    for (const th of headings) {
      const button = th.querySelector("button");
      th.setAttribute("aria-sort", button.dataset.key === sortKey
        ? (ascending ? "ascending" : "descending") : "none");
    }
    orderDirty = true;
    tick();
  }

  for (const th of headings) {
    const button = th.querySelector("button");
    button.addEventListener("click", () => sortBy(button.dataset.key));
  }
  filter.addEventListener("input", () => {
    filterText = filter.value.trim().toLowerCase();
    showCounts();
  });

  async function load() {
    const fleet = await Savro.getJson("api/v1/modems");
    Savro.heardAt(fleet.time_ms);
    document.getElementById("version").textContent = "savro-monitor " + fleet.version;
    const names = new Set();
    for (const modem of fleet.modems) {
      names.add(modem.modem);
      update(modem, sparkFrom(modem.sparkline));
    }
    for (const name of Array.from(modems.keys())) {
      if (!names.has(name)) remove(name);
    }
    tick();
  }

  function follow() {
    Savro.follow("api/v1/events", {
      // After a break, what was missed is read again whole.
      reopened: () => load().catch(() => Savro.setLive(false, "Cannot read the fleet")),
      modem: (data) => update(data, null),
      removed: remove,
    });
  }

  load()
    .then(follow)
    .catch((error) => {
      summary.textContent = "Cannot read the fleet (" + error.message + ")";
    });
  setInterval(tick, 250);
})();
