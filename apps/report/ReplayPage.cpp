/*
 * Holds the replay page as one constant text of markup, styles and script. The script takes its
 * rounds from window.hfReplayData, which replay-data.js has to set before it runs. Choosing a
 * round fits the scale, paints the map once into a canvas of its own and seeks to zero; from then
 * on each draw copies that picture, works out the players' places for the current time, paints
 * shots, dots and marks over it and publishes the result to the controls and #replay-state.
 * Animation frames and a timer both move the clock through advance, and share lastNow so that
 * elapsed time is counted once.
 */
#include "report/ReplayPage.h"

namespace hf::report {

// The text holds nothing about a particular match, so a single copy serves every report; it is
// built on the first call and the reference stays valid until the program ends. What the script
// reads by position has to agree with ReplayData in ReportJson.cpp: a pose is [t, x, z, yaw,
// side], a shot [t, player index, x, z, yaw] and a mark [t, kind, victim, x, z]. A change of order
// or meaning there needs the same change here, since the compiler can't notice a mismatch inside a
// string.
const std::string& ReplayPageHtml() {
  // The page delimiter lets quotes and brackets stand unescaped, and backslashes reach the browser
  // as written; only the closing sequence itself must not occur in the text. In the script,
  // indexAt is a binary search, so poses, shots and marks must be sorted by time. Places are
  // blended only between poses at most 1 s and 4 units apart; otherwise the earlier pose holds.
  // turn takes the short way round: from 350 to 10 degrees d is 20, so halfway gives 360, not 180.
  // A map 40 wide and 20 deep gets (800 - 40) / 40 = 19 pixels per unit on both axes.
  static const std::string page = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Round replay</title>
<style>
body{font-family:sans-serif;margin:1em 2em;color:#222;background:#fafafa}
#controls{display:flex;gap:.8em;align-items:center;flex-wrap:wrap;margin:.5em 0}
#scrubber{width:420px}
#time{font-variant-numeric:tabular-nums;min-width:9em}
canvas{border:1px solid #bbb;background:#fff;max-width:100%;height:auto}
.legend span{margin-right:1.2em;white-space:nowrap}
.dot{display:inline-block;width:10px;height:10px;border-radius:5px;vertical-align:middle;margin-right:4px}
.keys{color:#666;font-size:90%}
#missing{color:#a40}
</style>
</head>
<body>
<h1>Round replay</h1>
<p><a href="index.html">Back to the match report</a></p>
<p id="missing" hidden>The replay's data (replay-data.js) is not next to this page.</p>
<div id="controls">
<label>Round <select id="round"></select></label>
<button id="play" type="button">Play</button>
<label>Speed <select id="speed"></select></label>
<input id="scrubber" type="range" min="0" max="1" step="any" value="0" aria-label="time in the round">
<span id="time"></span>
<span id="count"></span>
<label><input id="names" type="checkbox" checked> names</label>
</div>
<canvas id="view" width="800" height="800"></canvas>
<p class="legend">
<span><i class="dot" style="background:#408fff"></i>human</span>
<span><i class="dot" style="background:#e6331f"></i>zombie</span>
<span><i class="dot" style="background:#737373"></i>dead</span>
<span>line from a dot: where it faces</span>
<span>short yellow line: a shot</span>
<span>red flash: an infection</span>
<span>black flash: a kill</span>
</p>
<p class="keys">Keys: space plays or pauses, left and right arrows step 5 s back or on (with Shift 1 s), up and down arrows change the speed.</p>
<pre id="replay-state" hidden></pre>
<script src="replay-data.js"></script>
<script>
(function () {
  'use strict';
  var SIDE_COLOURS = ['#408fff', '#e6331f', '#737373'];
  var SPEEDS = [0.25, 0.5, 1, 2, 4, 8, 16];
  var SHOT_SHOWN = 0.15, MARK_SHOWN = 1.2, GAP = 1.0, JUMP = 4.0, SHOT_LENGTH = 4;
  var data = window.hfReplayData;
  var canvas = document.getElementById('view');
  var ctx = canvas.getContext('2d');
  var ui = {
    round: document.getElementById('round'), play: document.getElementById('play'),
    speed: document.getElementById('speed'), scrubber: document.getElementById('scrubber'),
    time: document.getElementById('time'), count: document.getElementById('count'),
    names: document.getElementById('names'), out: document.getElementById('replay-state')
  };
  var state = {round: 0, t: 0, playing: false, speed: 1, frames: 0, fps: 0, drawMs: 0, dots: []};
  var view = null, background = null, lastNow = null, fpsFrames = 0, fpsSince = null, drawSum = 0;
  window.hfReplay = {state: state, seek: seek, setRound: setRound, play: play, pause: pause,
                     setSpeed: setSpeed, positionsAt: positionsAt};
  if (!data || !data.rounds) {
    document.getElementById('missing').hidden = false;
    data = {maps: {}, rounds: []};
  }

  function round() { return data.rounds[state.round]; }

  // World (x, z) to canvas pixels, x to the right and z up, one scale for both.
  function fitView(r) {
    var minX = 1e30, maxX = -1e30, minZ = 1e30, maxZ = -1e30;
    function grow(x, z) {
      minX = Math.min(minX, x); maxX = Math.max(maxX, x);
      minZ = Math.min(minZ, z); maxZ = Math.max(maxZ, z);
    }
    (data.maps[r.map] || []).forEach(function (s) { s.outline.forEach(function (p) { grow(p[0], p[1]); }); });
    r.players.forEach(function (p) { p.poses.forEach(function (q) { grow(q[1], q[2]); }); });
    if (minX > maxX) { minX = -10; maxX = 10; minZ = -10; maxZ = 10; }
    var span = Math.max(maxX - minX, maxZ - minZ, 1), margin = 20;
    var scale = (canvas.width - 2 * margin) / span;
    var left = minX - (span - (maxX - minX)) / 2, top = maxZ + (span - (maxZ - minZ)) / 2;
    return {scale: scale,
            X: function (x) { return margin + (x - left) * scale; },
            Y: function (z) { return margin + (top - z) * scale; }};
  }

  // The map once per round, drawn into a canvas of its own.
  function drawBackground(r) {
    var c = document.createElement('canvas');
    c.width = canvas.width; c.height = canvas.height;
    var g = c.getContext('2d');
    g.fillStyle = '#fff'; g.fillRect(0, 0, c.width, c.height);
    var shapes = data.maps[r.map] || [], low = 1e30, high = -1e30;
    shapes.forEach(function (s) { low = Math.min(low, s.top); high = Math.max(high, s.top); });
    shapes.forEach(function (s) {
      if (s.kind === 'trigger') return;
      g.beginPath();
      s.outline.forEach(function (p, i) {
        if (i === 0) g.moveTo(view.X(p[0]), view.Y(p[1])); else g.lineTo(view.X(p[0]), view.Y(p[1]));
      });
      g.closePath();
      if (s.kind === 'water') g.fillStyle = 'rgba(140,190,242,0.8)';
      else if (s.kind === 'ladder') g.fillStyle = '#d9a64d';
      else {
        var k = high > low ? (s.top - low) / (high - low) : 0.5, v = Math.round(255 * (0.74 + 0.22 * k));
        g.fillStyle = 'rgb(' + v + ',' + v + ',' + Math.round(v * 0.97) + ')';
      }
      g.fill();
      g.strokeStyle = 'rgba(51,51,51,0.6)'; g.lineWidth = 0.8; g.stroke();
    });
    return c;
  }

  // The last index whose time is at or before t in a list sorted by time (-1: none).
  function indexAt(list, t) {
    var lo = 0, hi = list.length - 1, found = -1;
    while (lo <= hi) {
      var mid = (lo + hi) >> 1;
      if (list[mid][0] <= t) { found = mid; lo = mid + 1; } else hi = mid - 1;
    }
    return found;
  }

  function turn(a, b, k) {
    var d = ((b - a) % 360 + 540) % 360 - 180;
    return a + d * k;
  }

  // Where every player of the round is at time t: between two poses a quarter second
  // apart it moves on a straight line; a longer gap or a jump (a respawn) holds still.
  function positionsAt(t) {
    var r = round(), out = [];
    if (!r) return out;
    r.players.forEach(function (p, index) {
      var poses = p.poses, i = indexAt(poses, t);
      if (i < 0 || t > poses[poses.length - 1][0] + GAP) return;
      var a = poses[i], x = a[1], z = a[2], yaw = a[3];
      var b = poses[i + 1];
      if (b && b[0] - a[0] <= GAP && Math.hypot(b[1] - a[1], b[2] - a[2]) <= JUMP && b[0] > a[0]) {
        var k = (t - a[0]) / (b[0] - a[0]);
        x = a[1] + (b[1] - a[1]) * k; z = a[2] + (b[2] - a[2]) * k; yaw = turn(a[3], b[3], k);
      }
      out.push({nick: p.nick, player: index, x: x, z: z, yaw: yaw, side: ['human', 'zombie', 'dead'][a[4]],
                px: view ? view.X(x) : 0, py: view ? view.Y(z) : 0});
    });
    return out;
  }

  function draw() {
    var started = performance.now();
    var r = round();
    ctx.drawImage(background, 0, 0);
    if (!r) return;
    var t = state.t, s = view.scale;
    var dots = positionsAt(t), byPlayer = {};
    dots.forEach(function (d) { byPlayer[d.player] = d; });
    // Shots: a short line from the shooter the way it looks, fading; where the shooter
    // is not shown, from where the log last had it.
    ctx.lineWidth = 2;
    for (var i = indexAt(r.shots, t); i >= 0 && r.shots[i][0] >= t - SHOT_SHOWN; --i) {
      var shot = r.shots[i], age = (t - shot[0]) / SHOT_SHOWN, from = byPlayer[shot[1]];
      var yaw = (from ? from.yaw : shot[4]) * Math.PI / 180;
      var x0 = from ? from.px : view.X(shot[2]), y0 = from ? from.py : view.Y(shot[3]);
      ctx.strokeStyle = 'rgba(240,190,0,' + (1 - age) + ')';
      ctx.beginPath(); ctx.moveTo(x0, y0);
      ctx.lineTo(x0 + Math.sin(yaw) * SHOT_LENGTH * s, y0 - Math.cos(yaw) * SHOT_LENGTH * s);
      ctx.stroke();
    }
    dots.forEach(function (d) {
      var yaw = d.yaw * Math.PI / 180, colour = SIDE_COLOURS[['human', 'zombie', 'dead'].indexOf(d.side)];
      ctx.strokeStyle = colour; ctx.lineWidth = 2.5;
      ctx.beginPath(); ctx.moveTo(d.px, d.py);
      ctx.lineTo(d.px + Math.sin(yaw) * 14, d.py - Math.cos(yaw) * 14); ctx.stroke();
      ctx.fillStyle = colour;
      ctx.beginPath(); ctx.arc(d.px, d.py, 6, 0, 2 * Math.PI); ctx.fill();
      ctx.strokeStyle = '#111'; ctx.lineWidth = 1; ctx.stroke();
    });
    if (ui.names.checked) {
      ctx.fillStyle = '#111'; ctx.font = '11px sans-serif';
      dots.forEach(function (d) { ctx.fillText(d.nick, d.px + 8, d.py - 8); });
    }
    // Infections and kills flash where they happened for a second.
    for (var m = indexAt(r.marks, t); m >= 0 && r.marks[m][0] >= t - MARK_SHOWN; --m) {
      var mark = r.marks[m], k = (t - mark[0]) / MARK_SHOWN;
      var on = Math.floor(k * 8) % 2 === 0;
      ctx.strokeStyle = mark[1] === 'kill' ? 'rgba(0,0,0,' + (1 - k) + ')' : 'rgba(230,51,31,' + (1 - k) + ')';
      ctx.lineWidth = on ? 4 : 2;
      ctx.beginPath(); ctx.arc(view.X(mark[3]), view.Y(mark[4]), 8 + 22 * k, 0, 2 * Math.PI); ctx.stroke();
    }
    ++state.frames;
    drawSum += performance.now() - started;
    publish(dots);
  }

  // What the page shows, for the controls and for whoever reads #replay-state.
  function publish(dots) {
    var r = round();
    if (!r) return;
    var humans = 0, zombies = 0, box = canvas.getBoundingClientRect();
    dots.forEach(function (d) { humans += d.side === 'human'; zombies += d.side === 'zombie'; });
    state.dots = dots;
    ui.time.textContent = state.t.toFixed(1) + ' s of ' + r.end.toFixed(1) + ' s';
    ui.count.textContent = humans + (humans === 1 ? ' human, ' : ' humans, ') + zombies +
                           (zombies === 1 ? ' zombie' : ' zombies');
    ui.scrubber.value = state.t;
    ui.out.textContent = JSON.stringify({round: state.round + 1, t: state.t, playing: state.playing,
                                         speed: state.speed, frames: state.frames,
                                         scrubber: Number(ui.scrubber.value), fps: state.fps, drawMs: state.drawMs,
                                         canvas: {left: box.left + window.scrollX, top: box.top + window.scrollY,
                                                  scale: box.width / canvas.width},
                                         dots: dots});
  }

  function setRound(index) {
    state.round = Math.max(0, Math.min(data.rounds.length - 1, index));
    ui.round.value = String(state.round);
    var r = round();
    if (!r) { view = fitView({map: '', players: []}); background = drawBackground({map: ''}); return; }
    view = fitView(r);
    background = drawBackground(r);
    ui.scrubber.max = r.end;
    seek(0);
  }
  function seek(t) {
    var r = round();
    state.t = Math.max(0, Math.min(r ? r.end : 0, t));
    draw();
  }
  function play() {
    var r = round();
    if (r && state.t >= r.end) state.t = 0;
    state.playing = true; ui.play.textContent = 'Pause'; lastNow = null;
  }
  function pause() { state.playing = false; ui.play.textContent = 'Play'; draw(); }
  function setSpeed(speed) {
    state.speed = speed;
    ui.speed.value = String(speed);
    if (background) draw();
  }
  function stepSpeed(by) {
    var i = SPEEDS.indexOf(state.speed);
    setSpeed(SPEEDS[Math.max(0, Math.min(SPEEDS.length - 1, (i < 0 ? 2 : i) + by))]);
  }

  // The round's clock follows the page's: frames draw it, and a timer keeps it going where
  // frames are held back (a hidden tab, a headless browser).
  function advance(now) {
    if (lastNow !== null && state.playing) {
      var r = round();
      state.t += (now - lastNow) / 1000 * state.speed;
      if (!r || state.t >= r.end) { state.t = r ? r.end : 0; pause(); }
    }
    lastNow = now;
  }
  setInterval(function () {
    if (!state.playing) return;
    advance(performance.now());
    publish(positionsAt(state.t));
  }, 100);

  function tick() {
    var now = performance.now();
    advance(now);
    if (state.playing) draw();
    if (fpsSince === null) fpsSince = now;
    ++fpsFrames;
    if (now - fpsSince >= 1000) {
      state.fps = fpsFrames * 1000 / (now - fpsSince);
      state.drawMs = state.frames ? drawSum / state.frames : 0;
      fpsFrames = 0; fpsSince = now;
    }
    requestAnimationFrame(tick);
  }

  data.rounds.forEach(function (r, i) {
    var o = document.createElement('option');
    o.value = String(i);
    o.textContent = r.index + ': ' + r.map + ', round ' + r.number + (r.winner ? ' (' + r.winner + ' win)' : ' (not over)');
    ui.round.appendChild(o);
  });
  SPEEDS.forEach(function (s) {
    var o = document.createElement('option');
    o.value = String(s); o.textContent = s + '\u00d7';
    ui.speed.appendChild(o);
  });
  ui.round.addEventListener('change', function () { setRound(Number(ui.round.value)); });
  ui.play.addEventListener('click', function () { if (state.playing) pause(); else play(); });
  ui.speed.addEventListener('change', function () { setSpeed(Number(ui.speed.value)); });
  ui.scrubber.addEventListener('input', function () { seek(Number(ui.scrubber.value)); });
  ui.names.addEventListener('change', draw);
  document.addEventListener('keydown', function (e) {
    if (e.target.tagName === 'SELECT' && e.key !== ' ') return;
    if (e.key === ' ') { if (state.playing) pause(); else play(); }
    else if (e.key === 'ArrowLeft') seek(state.t - (e.shiftKey ? 1 : 5));
    else if (e.key === 'ArrowRight') seek(state.t + (e.shiftKey ? 1 : 5));
    else if (e.key === 'ArrowUp') stepSpeed(1);
    else if (e.key === 'ArrowDown') stepSpeed(-1);
    else return;
    e.preventDefault();
  });

  // "#round=2&t=30&speed=4&play"
  var wanted = {};
  location.hash.replace(/^#/, '').split('&').forEach(function (part) {
    var kv = part.split('=');
    if (kv[0]) wanted[kv[0]] = kv.length > 1 ? decodeURIComponent(kv[1]) : '';
  });
  setSpeed(wanted.speed !== undefined && Number(wanted.speed) > 0 ? Number(wanted.speed) : 1);
  setRound(wanted.round !== undefined ? Number(wanted.round) - 1 : 0);
  if (wanted.t !== undefined) seek(Number(wanted.t));
  if (wanted.play !== undefined) play();
  // "#bench=N": N frames drawn one after another across the round, for the cost of one.
  if (wanted.bench !== undefined && round()) {
    var n = Math.max(1, Number(wanted.bench) || 1), began = performance.now();
    for (var f = 0; f < n; ++f) { state.t = round().end * f / n; draw(); }
    state.benchMs = (performance.now() - began) / n;
    ui.out.textContent = JSON.stringify({benchFrames: n, benchMs: state.benchMs,
                                         players: round().players.length});
  }
  requestAnimationFrame(tick);
})();
</script>
</body>
</html>
)page";
  // The script's closing steps depend on their order. setSpeed comes first and skips drawing, as
  // there is no background yet; setRound then makes the view and background that draw needs, and
  // also resets the time to zero, so the address's t is applied after it and play last. Rounds
  // count from 1 in the address and from 0 inside: round=2 selects index 1, and setRound clamps a
  // number beyond the list to its nearest end. If the data is absent, an empty list of rounds
  // takes its place and the page shows its notice instead.
  return page;
}

}  // namespace hf::report
