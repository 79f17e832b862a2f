// What the web view's pages share: building the page's elements (text always as textContent,
// never as markup, so that a modem's name or a reason is shown as it is and never run), the
// numbers as the window writes them, the states, and the monitor's clock.
"use strict";

const Savro = (() => {
  // An element with its attributes and, when given, its text.
  function el(tag, attributes, text) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) {
      if (value !== undefined && value !== null) node.setAttribute(name, String(value));
    }
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  function svg(tag, attributes) {
    const node = document.createElementNS("http://www.w3.org/2000/svg", tag);
    for (const [name, value] of Object.entries(attributes || {})) node.setAttribute(name, String(value));
    return node;
  }

  // A figure with `decimals` places, "-" when there is none, "inf" when it is infinite (the
  // API writes both as null: the frame says which).
  function fixed(value, decimals) {
    if (value === null || value === undefined || Number.isNaN(value)) return "-";
    if (!Number.isFinite(value)) return value > 0 ? "inf" : "-inf";
    return value.toFixed(decimals);
  }

  // "3 s", "4 min", "2 h", "5 d": how old something is.
  function age(ms) {
    if (ms === null || ms === undefined || !Number.isFinite(ms)) return "-";
    const s = Math.max(0, Math.round(ms / 1000));
    if (s < 120) return s + " s";
    if (s < 7200) return Math.round(s / 60) + " min";
    if (s < 172800) return Math.round(s / 3600) + " h";
    return Math.round(s / 86400) + " d";
  }

  // The order of the states, worst first.
  const stateRank = { failing: 0, stale: 1, connecting: 2, up: 3 };

  // The words of a modem's state: "up", "failing: connection refused", ...
  function stateText(modem) {
    if (modem.state === "failing" && modem.reason_text) return "failing: " + modem.reason_text;
    if (modem.state === "stale") return "stale: " + modem.repeats_in_a_row + " repeated frames";
    return modem.state;
  }

  // The state as a span, marked by shape and colour (style.css) and by its words.
  function stateBadge(modem) {
    const badge = el("span", { class: "state", "data-state": modem.state });
    badge.append(el("span", {}, modem.state));
    if (modem.state === "failing" && modem.reason_text) {
      badge.append(el("span", { class: "why" }, ": " + modem.reason_text));
    } else if (modem.state === "stale") {
      badge.append(el("span", { class: "why" }, ": " + modem.repeats_in_a_row + " repeated frames"));
    }
    return badge;
  }

  // The monitor's wall clock, from the times its documents carry, so that ages do not depend
  // on this machine's clock.
  let clockOffsetMs = 0;
  function heardAt(serverMs) {
    if (Number.isFinite(serverMs)) clockOffsetMs = serverMs - Date.now();
  }
  function monitorNow() {
    return Date.now() + clockOffsetMs;
  }

  // The page's connection line (#connection): whether the events come, in words.
  function setLive(live, text) {
    const line = document.getElementById("connection");
    line.dataset.live = live ? "true" : "false";
    line.textContent = text;
  }

  // Follows a stream of the monitor's events: handlers.modem gets each modem's state as it
  // changes, handlers.removed the name of a modem that left the fleet, handlers.reopened is
  // called when the stream is back after a break (what was missed is to be read again).
  function follow(url, handlers) {
    const events = new EventSource(url);
    let opened = false;
    events.addEventListener("open", () => {
      setLive(true, "Live");
      if (opened && handlers.reopened) handlers.reopened();
      opened = true;
    });
    events.addEventListener("error", () => setLive(false, "Reconnecting\u2026"));
    events.addEventListener("modem", (event) => {
      const modem = JSON.parse(event.data);
      if (modem.time_ms !== null && modem.time_ms > monitorNow()) heardAt(modem.time_ms);
      handlers.modem(modem);
    });
    events.addEventListener("removed", (event) => handlers.removed(JSON.parse(event.data).modem));
    return events;
  }

  async function getJson(url) {
    const response = await fetch(url, { credentials: "same-origin", cache: "no-store" });
    if (!response.ok) {
      const error = new Error(url + ": " + response.status);
      error.status = response.status;
      throw error;
    }
    return response.json();
  }

  // "#rrggbb" of a 0xRRGGBB value.
  function hex(rgb) {
    return "#" + rgb.toString(16).padStart(6, "0");
  }

  return {
    el, svg, fixed, age, stateRank, stateText, stateBadge, heardAt, monitorNow, setLive, follow,
    getJson, hex,
  };
})();
