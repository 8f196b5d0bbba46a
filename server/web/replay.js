// The replay of a level's best run on the level page: reads the ghost text,
// draws the level's ground and the car sample by sample (50 a second) with
// play/pause and a time slider. Plain script, no framework; the page works
// without it, only the replay needs it.
"use strict";

var WompelGhost = (function () {
  var WORDS = /ROTATION|WHEELS|SPOILER|EXHAUST|SKIN/;

  function fail(message) {
    throw new Error("Geisterfahrt unlesbar: " + message);
  }

  function readList(text, members, what) {
    var list;
    try {
      list = JSON.parse(text);
    } catch (e) {
      fail(what + " ist kein JSON");
    }
    if (!Array.isArray(list)) fail(what + " ist keine Liste");
    var out = new Array(list.length);
    for (var i = 0; i < list.length; i++) {
      var o = list[i];
      if (o === null || typeof o !== "object" || Array.isArray(o)) fail(what + " " + i + " ist kein Objekt");
      var v = {};
      for (var m = 0; m < members.length; m++) {
        var n = o[members[m]];
        if (typeof n !== "number") fail(what + " " + i + " ohne Zahl " + members[m]);
        v[members[m]] = n;
      }
      out[i] = v;
    }
    return out;
  }

  // Pieces between the five words, empty ones dropped; equipment by
  // position (pieces 2 to 5), whatever word stood before each.
  function parse(text) {
    if (typeof text !== "string") fail("kein Text");
    var pieces = text.split(WORDS).filter(function (p) { return p.length > 0; });
    if (pieces.length < 2) fail("weniger als zwei Teile");
    if (pieces.length > 2 && pieces.length < 6) fail("Ausstattung unvollständig");
    var equipment = null;
    if (pieces.length > 2) {
      var names = ["wheels", "spoiler", "exhaust", "skin"];
      equipment = {};
      for (var k = 0; k < 4; k++) {
        if (!/^[0-9]+$/.test(pieces[k + 2])) fail("Ausstattung ist keine Zahl");
        equipment[names[k]] = parseInt(pieces[k + 2], 10);
      }
    }
    var positions = readList(pieces[0], ["x", "y", "z"], "Position");
    var rotations = readList(pieces[1], ["x", "y", "z", "w"], "Drehung");
    if (positions.length !== rotations.length) fail("ungleich viele Positionen und Drehungen");
    return {
      positions: positions,
      rotations: rotations,
      equipment: equipment,
      reload: equipment === null && text.indexOf("[]ROTATION[]") >= 0
    };
  }

  // The car's turn in the plane of the track, radians counter-clockwise.
  function planeAngle(q) {
    return 2 * Math.atan2(q.z, q.w);
  }

  return { parse: parse, planeAngle: planeAngle };
})();

(function () {
  var figure = document.getElementById("wiedergabe");
  if (!figure) return;
  var canvas = document.getElementById("bahn");
  var button = document.getElementById("abspielen");
  var slider = document.getElementById("zeit");
  var clock = document.getElementById("uhr");
  var ctx = canvas.getContext("2d");

  var UNIT = 40;  // canvas pixels per world unit
  var pictures = {};
  ["car_chassis", "car_wheel_0", "car_topbox_paint0", "map_card_flag"].forEach(function (name) {
    var img = new Image();
    img.onload = function () { draw(); };
    img.src = "/web/bild/" + name + ".svg";
    pictures[name] = img;
  });

  var run = null;      // the replay reply
  var track = null;    // its ghost, read
  var sample = 0;      // the sample shown, fractional while playing
  var playing = false;
  var lastTime = 0;
  var camX = 0, camY = 0;

  function formatTime(seconds) {
    var m = Math.floor(seconds / 60);
    var s = seconds - m * 60;
    var tenths = Math.floor(s * 10) % 10;
    return m + ":" + (s < 10 ? "0" : "") + Math.floor(s) + "," + tenths;
  }

  function showError(text) {
    var p = document.createElement("p");
    p.className = "hinweis";
    p.textContent = text;
    figure.appendChild(p);
  }

  function carAt(i) {
    var n = track.positions.length;
    var a = Math.max(0, Math.min(n - 1, Math.floor(i)));
    var b = Math.min(n - 1, a + 1);
    var t = Math.max(0, Math.min(1, i - a));
    var pa = track.positions[a], pb = track.positions[b];
    var ra = WompelGhost.planeAngle(track.rotations[a]);
    var rb = WompelGhost.planeAngle(track.rotations[b]);
    var d = rb - ra;
    while (d > Math.PI) d -= 2 * Math.PI;
    while (d < -Math.PI) d += 2 * Math.PI;
    return { x: pa.x + (pb.x - pa.x) * t, y: pa.y + (pb.y - pa.y) * t, angle: ra + d * t };
  }

  function screenX(x) { return (x - camX) * UNIT + canvas.width / 2; }
  function screenY(y) { return canvas.height / 2 - (y - camY) * UNIT; }

  function drawHills(color, speed, height, base, period) {
    ctx.fillStyle = color;
    ctx.beginPath();
    ctx.moveTo(0, canvas.height);
    for (var px = 0; px <= canvas.width; px += 8) {
      var wx = (px - canvas.width / 2) / UNIT + camX * speed;
      var y = base - Math.sin(wx / period) * height - Math.sin(wx / (period * 0.37) + 1.3) * height * 0.35;
      ctx.lineTo(px, y);
    }
    ctx.lineTo(canvas.width, canvas.height);
    ctx.closePath();
    ctx.fill();
  }

  function drawGround(g) {
    var bottom = canvas.height + 10;
    ctx.fillStyle = g.rock || "#3c2a3a";
    ctx.fillRect(0, screenY(-1.5) + 6 * UNIT, canvas.width, bottom);
    g.pieces.forEach(function (piece) {
      if (piece.length < 2) return;
      ctx.beginPath();
      ctx.moveTo(screenX(piece[0][0]), bottom);
      piece.forEach(function (p) { ctx.lineTo(screenX(p[0]), screenY(p[1])); });
      ctx.lineTo(screenX(piece[piece.length - 1][0]), bottom);
      ctx.closePath();
      ctx.fillStyle = g.color;
      ctx.fill();
      ctx.beginPath();
      piece.forEach(function (p, i) {
        if (i === 0) ctx.moveTo(screenX(p[0]), screenY(p[1]));
        else ctx.lineTo(screenX(p[0]), screenY(p[1]));
      });
      ctx.lineJoin = "round";
      ctx.lineWidth = 0.45 * UNIT;
      ctx.strokeStyle = g.grass;
      ctx.stroke();
      ctx.lineWidth = 3;
      ctx.strokeStyle = "rgba(43,34,51,0.35)";
      ctx.stroke();
    });
  }

  function drawPicture(name, cx, cy, w, h) {
    var img = pictures[name];
    if (img && img.complete && img.naturalWidth > 0) ctx.drawImage(img, cx - w / 2, cy - h / 2, w, h);
  }

  function drawCar(car, distance) {
    ctx.save();
    ctx.translate(screenX(car.x), screenY(car.y));
    ctx.rotate(-car.angle);
    var u = UNIT;
    drawPicture("car_topbox_paint0", -0.05 * u, -0.64 * u, 1.6 * u, 1.0 * u);
    drawPicture("car_chassis", 0, 0, 2.0 * u, 0.35 * u);
    [-0.68, 0.68].forEach(function (wx) {
      ctx.save();
      ctx.translate(wx * u, 0.2 * u);
      ctx.rotate(distance / 0.35);
      drawPicture("car_wheel_0", 0, 0, 0.7 * u, 0.7 * u);
      ctx.restore();
    });
    ctx.restore();
    var label = run.nickname.split("#")[0];
    ctx.font = "bold 15px 'DejaVu Sans', sans-serif";
    ctx.textAlign = "center";
    ctx.lineWidth = 4;
    ctx.strokeStyle = "#2b2233";
    ctx.fillStyle = "#fff7cc";
    ctx.strokeText(label, screenX(car.x), screenY(car.y + 1.7));
    ctx.fillText(label, screenX(car.x), screenY(car.y + 1.7));
  }

  function draw() {
    if (!run) return;
    var g = run.ground || { pieces: [], color: "#a86a3c", grass: "#7acb4a", sky: "#8fd3ff" };
    var car = track.positions.length ? carAt(sample) : { x: run.start[0], y: run.start[1], angle: 0 };
    // The car a third from the left, so the track ahead shows.
    camX = car.x + 4;
    camY = Math.max(car.y + 1.2, 2.5);
    var sky = ctx.createLinearGradient(0, 0, 0, canvas.height);
    sky.addColorStop(0, g.sky);
    sky.addColorStop(1, "#eef8ff");
    ctx.fillStyle = sky;
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    drawHills("rgba(196,230,164,0.9)", 0.1, 22, screenY(1.8), 5);
    drawHills("rgba(146,200,110,0.9)", 0.35, 16, screenY(0.6), 3.2);
    drawGround(g);
    var fx = run.finish[0];
    drawPicture("map_card_flag", screenX(fx), screenY(run.finish[1] + 1.2), 2.4 * UNIT, 2.4 * UNIT);
    drawCar(car, car.x - run.start[0]);
    canvas.setAttribute("data-sample", String(Math.floor(sample)));
    canvas.setAttribute("data-car-x", car.x.toFixed(2));
  }

  function show(i) {
    sample = Math.max(0, Math.min(i, Math.max(0, track.positions.length - 1)));
    slider.value = String(Math.floor(sample));
    clock.textContent = formatTime(sample * run.sampleSeconds);
    draw();
  }

  // Timers rather than animation frames: they keep running in a page that
  // is only being rendered (a preview, a headless check).
  function frame() {
    if (!playing) return;
    var now = performance.now();
    var dt = Math.min(0.25, (now - lastTime) / 1000);
    lastTime = now;
    show(sample + dt / run.sampleSeconds);
    if (sample >= track.positions.length - 1) {
      setPlaying(false);
      return;
    }
    setTimeout(frame, 16);
  }

  function setPlaying(on) {
    playing = on && track.positions.length > 1;
    button.textContent = playing ? "Pause" : "Abspielen";
    if (playing) {
      if (sample >= track.positions.length - 1) show(0);
      lastTime = performance.now();
      setTimeout(frame, 16);
    }
  }

  button.addEventListener("click", function () { setPlaying(!playing); });
  slider.addEventListener("input", function () { show(Number(slider.value)); });

  fetch("/api/v2/public/replay?level=" + encodeURIComponent(figure.getAttribute("data-level")))
    .then(function (r) {
      if (!r.ok) throw new Error("HTTP " + r.status);
      return r.json();
    })
    .then(function (reply) {
      run = reply;
      track = WompelGhost.parse(reply.ghost);
      slider.max = String(Math.max(0, track.positions.length - 1));
      slider.disabled = false;
      button.disabled = track.positions.length < 2;
      show(0);
      if (location.hash === "#abspielen") setPlaying(true);
    })
    .catch(function () {
      showError("Die Bestfahrt konnte nicht geladen werden.");
    });
})();
