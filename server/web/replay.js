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
  ["car_chassis", "car_wheel_0", "car_topbox_paint0"].forEach(function (name) {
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

  // A picture as the game places it: its size in world units and its pivot
  // (0..1 from the left and from the bottom) at the world point (x, y).
  function drawSprite(name, x, y, scale, info) {
    var img = pictures[name];
    if (!img || !img.complete || !img.naturalWidth || !info) return;
    var w = info.size[0] * scale * UNIT, h = info.size[1] * scale * UNIT;
    ctx.drawImage(img, screenX(x) - info.pivot[0] * w, screenY(y) - (1 - info.pivot[1]) * h, w, h);
  }

  function picture(name) {
    if (!pictures[name]) {
      var img = new Image();
      img.onload = function () { draw(); };
      img.src = "/web/bild/" + name + ".svg";
      pictures[name] = img;
    }
    return pictures[name];
  }

  function drawHills(h) {
    ctx.fillStyle = h.color;
    ctx.beginPath();
    ctx.moveTo(0, canvas.height);
    for (var px = 0; px <= canvas.width; px += 6) {
      var x = camX + (px - canvas.width / 2) / UNIT;
      var local = x - camX * h.speed;
      var y = h.base;
      h.waves.forEach(function (w) { y += w[1] * (1 - Math.cos(2 * Math.PI * w[0] * local / h.width)) / 2; });
      ctx.lineTo(px, screenY(y));
    }
    ctx.lineTo(canvas.width, canvas.height);
    ctx.closePath();
    ctx.fill();
  }

  function drawScenery(s, now) {
    var info = s.pictures || {};
    var sun = s.sun || [10, 6.4];
    var sx = screenX(camX + sun[0] * 0.6), sy = screenY(camY - 2.5 + sun[1] * 0.8);
    ctx.fillStyle = "#fff7cc";
    ctx.beginPath(); ctx.arc(sx, sy, 1.5 * UNIT, 0, 2 * Math.PI); ctx.fill();
    ctx.fillStyle = "#ffe066"; ctx.strokeStyle = "#ffc933"; ctx.lineWidth = 0.08 * UNIT;
    ctx.beginPath(); ctx.arc(sx, sy, 1.05 * UNIT, 0, 2 * Math.PI); ctx.fill(); ctx.stroke();
    (s.hills || []).forEach(drawHills);
    // Two bands of clouds drifting slowly, far behind the track.
    var clouds = s.cloudSprites || [];
    (s.clouds || []).forEach(function (cy, band) {
      var size = band ? 18 : 14, drift = now / 1000 * (band ? 0.25 : 0.15);
      var first = Math.floor((camX - 16 - camX * 0.8 + drift) / size) - 1;
      for (var k = first; k < first + 4; k++) {
        [[-4.0, 0.6 * (k & 1)], [3.5, 1.2 - 0.5 * (k & 1)]].forEach(function (d, i) {
          var name = clouds[(k + i + band) & 1];
          if (!name) return;
          picture(name);
          drawSprite(name, k * size + d[0] + camX * 0.8 - drift, cy + d[1] + (camY - 2.5) * 0.8, 1, info[name]);
        });
      }
    });
    (s.layers || []).forEach(function (l) {
      picture(l.sprite);
      var w = l.size * l.scale;
      var base = camX * l.parallax;
      var first = Math.floor((camX - canvas.width / 2 / UNIT - base) / w) - 1;
      for (var k = first; k * w + base < camX + canvas.width / 2 / UNIT + w; k++) {
        drawSprite(l.sprite, base + k * w, l.y + (camY - 2.5) * l.parallax, l.scale * 1.01, info[l.sprite]);
      }
    });
    (s.props || []).forEach(function (p) {
      if (Math.abs(p.x - camX) > canvas.width / UNIT) return;
      picture(p.sprite);
      drawSprite(p.sprite, p.x, p.y, p.scale, info[p.sprite]);
    });
  }

  // The ground's height at x, null over a chasm.
  function groundAt(g, x) {
    for (var i = 0; i < g.pieces.length; i++) {
      var p = g.pieces[i];
      if (p.length < 2 || x < p[0][0] || x > p[p.length - 1][0]) continue;
      for (var k = 1; k < p.length; k++) {
        if (x <= p[k][0]) {
          var t = (x - p[k - 1][0]) / Math.max(1e-9, p[k][0] - p[k - 1][0]);
          return p[k - 1][1] + (p[k][1] - p[k - 1][1]) * t;
        }
      }
    }
    return null;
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
    // The car a third from the left, so the track ahead shows; the ground
    // under it stays in view while it flies.
    camX = car.x + 4;
    var ground = groundAt(g, car.x);
    camY = (ground === null ? car.y : ground) + 2.6;
    camY = Math.max(camY, car.y - 2.2);
    var sky = ctx.createLinearGradient(0, 0, 0, canvas.height);
    sky.addColorStop(0, g.sky);
    sky.addColorStop(1, "#eef8ff");
    ctx.fillStyle = sky;
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    if (g.scenery) drawScenery(g.scenery, performance.now());
    drawGround(g);
    var gate = g.scenery && g.scenery.gate;
    if (gate) {
      picture(gate.sprite);
      drawSprite(gate.sprite, gate.x, gate.y, gate.scale, g.scenery.pictures[gate.sprite]);
    }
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
