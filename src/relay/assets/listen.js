// The listening page: the room's stream over a WebSocket (raw Opus
// packets, 20 ms each), decoded by the browser's AudioDecoder into a small
// ring, with the player's own volume. Browsers without AudioDecoder play
// the room's Ogg stream in an audio element instead, a few seconds late.
// The page follows the room (on air or not, how many listen, what is
// sounding) from the moment it opens; sound starts with "Listen".
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const room = decodeURIComponent(location.pathname.split("/")[2] || "");
  const stats = { status: "connecting", path: "none", packets: 0, decodedFrames: 0, bufferedMs: 0, underruns: 0 };
  window.vornListen = stats;
  const config = { codec: "opus", sampleRate: 48000, numberOfChannels: 2 };

  let socket = null;
  let live = false;
  let full = false;
  let backoff = 1000;
  let listening = false;
  let context = null;
  let ring = null;
  let gain = null;
  let decoder = null;
  let timestamp = 0;

  $("room").textContent = room;
  document.title = room + " · Vorn";
  const volume = $("volume");
  const saved = Number(localStorage.getItem("vorn:volume"));
  if (Number.isFinite(saved) && localStorage.getItem("vorn:volume") !== null) volume.value = String(saved);

  function say(text, key, tone) {
    const status = $("status");
    status.textContent = text;
    status.className = tone || "";
    stats.status = key;
  }

  function showAir() {
    if (full) return say("This room is full.", "full", "trouble");
    if (live) say("On air", "on air", "live");
    else say("Off air: waiting for the game master.", "off air");
  }

  function showCount(n) {
    $("count").textContent = n === 1 ? "1 listening" : n + " listening";
  }

  function showNow(items) {
    const list = $("now");
    list.replaceChildren();
    for (const item of items) {
      const li = document.createElement("li");
      const icon = item && item.icon;
      let mark;
      if (icon && typeof icon.image === "string" && icon.image.startsWith("data:image/")) {
        mark = document.createElement("img");
        mark.src = icon.image;
        mark.alt = "";
      } else {
        mark = document.createElement("span");
        if (icon && typeof icon.color === "string" && /^#[0-9a-fA-F]{6}$/.test(icon.color))
          mark.style.background = icon.color;
      }
      mark.className = "icon";
      li.append(mark);
      const name = document.createElement("span");
      name.textContent = item && typeof item.name === "string" ? item.name : "";
      li.append(name);
      list.append(li);
    }
    if (!items.length) {
      const li = document.createElement("li");
      li.className = "empty";
      li.textContent = live ? "Nothing sounds right now." : "Nothing is on air.";
      list.append(li);
    }
  }

  function restartDecoder() {
    if (!listening || stats.path !== "webcodecs") return;
    if (decoder && decoder.state !== "closed") {
      try { decoder.close(); } catch (e) { /* already closed */ }
    }
    ring.port.postMessage({ type: "reset" });
    timestamp = 0;
    decoder = new AudioDecoder({
      output: onFrame,
      error: () => say("This browser cannot play the stream.", "cannot play", "trouble"),
    });
    decoder.configure(config);
  }

  function onFrame(frame) {
    const n = frame.numberOfFrames;
    const left = new Float32Array(n);
    const right = new Float32Array(n);
    frame.copyTo(left, { planeIndex: 0, format: "f32-planar" });
    frame.copyTo(right, { planeIndex: frame.numberOfChannels > 1 ? 1 : 0, format: "f32-planar" });
    frame.close();
    stats.decodedFrames += n;
    ring.port.postMessage({ type: "audio", left, right }, [left.buffer, right.buffer]);
  }

  function onPacket(data) {
    stats.packets++;
    if (!decoder || decoder.state !== "configured") return;
    decoder.decode(new EncodedAudioChunk({ type: "key", timestamp, data }));
    timestamp += 20000;
  }

  function onText(text) {
    let m;
    try { m = JSON.parse(text); } catch (e) { return; }
    if (!m || typeof m !== "object") return;
    if (m.type === "hello") {
      live = m.live === true;
      if (Number.isInteger(m.listeners)) showCount(m.listeners);
      showAir();
      if (!live) showNow([]);
      if (live) restartDecoder();
      if (listening && stats.path === "ogg") playOgg();
    } else if (m.type === "air") {
      live = m.live === true;
      showAir();
      if (live) restartDecoder();
      else showNow([]);
      if (listening && stats.path === "ogg") playOgg();
    } else if (m.type === "listeners" && Number.isInteger(m.n)) {
      showCount(m.n);
    } else if (m.type === "now" && Array.isArray(m.items)) {
      showNow(m.items);
    }
  }

  function connect() {
    const scheme = location.protocol === "https:" ? "wss:" : "ws:";
    socket = new WebSocket(scheme + "//" + location.host + "/r/" + encodeURIComponent(room) + "/stream");
    socket.binaryType = "arraybuffer";
    socket.onopen = () => { backoff = 1000; full = false; };
    socket.onmessage = (event) => {
      if (typeof event.data === "string") onText(event.data);
      else onPacket(event.data);
    };
    socket.onclose = (event) => {
      socket = null;
      full = event.code === 1013;
      if (full) showAir();
      else say("Reconnecting…", "reconnecting");
      // From 1 s up to 30 s, each wait somewhere in its upper half, so a
      // relay that comes back is not met by every page at once.
      const wait = backoff / 2 + Math.random() * (backoff / 2);
      backoff = Math.min(30000, backoff * 2);
      setTimeout(connect, wait);
    };
  }

  function applyVolume() {
    const v = Number(volume.value) / 100;
    if (gain) gain.gain.value = v;
    $("ogg").volume = v;
    localStorage.setItem("vorn:volume", volume.value);
  }

  function playOgg() {
    const audio = $("ogg");
    audio.src = "/r/" + encodeURIComponent(room) + "/stream.ogg?t=" + Date.now();
    audio.play().catch(() => say("This browser cannot play the stream.", "cannot play", "trouble"));
  }

  async function decodes() {
    if (typeof AudioDecoder !== "function" || typeof AudioWorkletNode !== "function") return false;
    try {
      const support = await AudioDecoder.isConfigSupported(config);
      return support.supported === true;
    } catch (e) {
      return false;
    }
  }

  async function listen() {
    const button = $("listen");
    if (listening) {
      listening = false;
      if (decoder && decoder.state !== "closed") decoder.close();
      decoder = null;
      if (context) await context.close();
      context = ring = gain = null;
      $("ogg").pause();
      $("ogg").removeAttribute("src");
      stats.path = "none";
      button.textContent = "Listen";
      button.setAttribute("aria-pressed", "false");
      return;
    }
    listening = true;
    button.textContent = "Stop listening";
    button.setAttribute("aria-pressed", "true");
    if (await decodes()) {
      context = new AudioContext({ sampleRate: 48000, latencyHint: "interactive" });
      await context.audioWorklet.addModule("/assets/ring-worklet.js");
      ring = new AudioWorkletNode(context, "vorn-ring", { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
      ring.port.onmessage = (event) => {
        stats.bufferedMs = event.data.bufferedMs;
        stats.underruns = event.data.underruns;
      };
      gain = context.createGain();
      ring.connect(gain).connect(context.destination);
      applyVolume();
      await context.resume();
      stats.path = "webcodecs";
      if (live) restartDecoder();
    } else {
      stats.path = "ogg";
      const late = $("late");
      late.textContent = "This browser plays the table about 4 s late.";
      late.hidden = false;
      applyVolume();
      if (live) playOgg();
    }
  }

  $("listen").setAttribute("aria-pressed", "false");
  $("listen").addEventListener("click", () => { listen(); });
  volume.addEventListener("input", applyVolume);
  showNow([]);
  connect();
})();
