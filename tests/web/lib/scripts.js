// Play scripts the browser tests share (design coordinates, origin lower-left).
'use strict';

// From the splash to the face spa, its tray up (the selection's tile 2).
const TO_SPA = 'wait 5.5\ntap 570 154\nwait 4\ntap 528 592\nwait 4.5\n';
// From the splash to the dress-up scene (tile 4).
const TO_DRESSUP = 'wait 5.5\ntap 570 154\nwait 4\ntap 523 230\nwait 6\n';

// The soap (tray, left) dragged onto the face and rubbed across it: points in whole
// design units, one a frame.
function soapStroke() {
  const pts = [];
  for (let i = 0; i <= 20; i++) pts.push([Math.round(170 + (300 - 170) * i / 20), Math.round(50 + (550 - 50) * i / 20)]);
  for (let k = 0; k < 60; k++) {
    const t = k / 59;
    pts.push([Math.round(280 + 240 * t), Math.round(550 + 60 * Math.sin(t * Math.PI * 6))]);
  }
  return pts;
}

// The stroke as script lines: down at the first point, a move to each next, up at the last.
function strokeScript(pts) {
  const lines = [`down ${pts[0][0]} ${pts[0][1]}`];
  for (const [x, y] of pts.slice(1)) lines.push(`move ${x} ${y}`);
  const [lx, ly] = pts[pts.length - 1];
  lines.push(`up ${lx} ${ly}`);
  return lines.join('\n') + '\n';
}

module.exports = { TO_SPA, TO_DRESSUP, soapStroke, strokeScript };
