// The realtime room relay of ruvak-server written again on Node.js with the ws package, so that the load
// benchmark (bench/relay_load.cpp) can measure both side by side. It speaks the same wire protocol (see the
// "Wire protocol" section of server/README.md) with the same rules: hello with the protocol version, rooms
// by name with actor numbers never reused, the master client, room properties replaced key by key, one
// player object per member, remote calls to every other member acknowledged once queued for all of them,
// and the same frame size and rate limits.
//
// Usage: node relay.js [--port 0] [--host 127.0.0.1] [--rate 50] [--burst 100] [--max-frame 16384]
// Tokens: "Bearer u<N>" is user N (the benchmark's users; there is no account store here).
// Prints "listening <port>" once ready.
'use strict';

const http = require('http');
const { WebSocketServer } = require('ws');

const args = process.argv.slice(2);
function opt(name, def) {
  const i = args.indexOf('--' + name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : def;
}
const host = opt('host', '127.0.0.1');
const port = Number(opt('port', '0'));
const rate = Number(opt('rate', '50'));
const burst = Number(opt('burst', '100'));
const maxFrame = Number(opt('max-frame', '16384'));
const maxPlayersCap = 4;
const maxPropKeys = 32;
const maxPropsBytes = 8192;

const INT32_MIN = -2147483648;
const INT32_MAX = 2147483647;

const rooms = new Map();  // name -> room
let nameCounter = 0;

function userOf(req) {
  const a = req.headers['authorization'] || '';
  const m = /^Bearer u(\d+)$/.exec(a);
  return m ? m[1] : null;
}

function send(conn, obj, cb) {
  if (conn.ws.readyState === 1) conn.ws.send(typeof obj === 'string' ? obj : JSON.stringify(obj), cb);
  else if (cb) cb();
}

function refuse(conn, req, code, msg, seq) {
  const e = { op: 'error', req, code, msg };
  if (seq !== undefined) e.seq = seq;
  send(conn, e);
}

function fail(conn, code, reason) {
  conn.failed = true;
  conn.ws.close(code, reason);
}

function validName(s) {
  if (typeof s !== 'string' || s.length === 0 || Buffer.byteLength(s) > 64) return false;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    if (c < 0x20 || c === 0x7f) return false;
  }
  return true;
}

function depthWithin(v, d) {
  if (v === null || typeof v !== 'object') return true;
  if (d <= 0) return false;
  for (const k in v) if (!depthWithin(v[k], d - 1)) return false;
  return true;
}

function sendAll(room, text, except) {
  for (const m of room.members) if (m.actor !== except) send(m.conn, text);
}

function removeMember(room, actor, cause) {
  const i = room.members.findIndex((m) => m.actor === actor);
  if (i < 0) return;
  const gone = room.members[i];
  room.members.splice(i, 1);
  sendAll(room, JSON.stringify({ op: 'object_destroyed', view: gone.view, owner: gone.actor }));
  sendAll(room, JSON.stringify({ op: 'player_left', actor: gone.actor, cause }));
  if (room.master === gone.actor) {
    room.master = room.members.length ? room.members[0].actor : 0;
    if (room.master) sendAll(room, JSON.stringify({ op: 'master', actor: room.master }));
  }
  if (room.members.length === 0 && rooms.get(room.name) === room) rooms.delete(room.name);
}

function enter(conn, room, created, seq) {
  for (const m of room.members.slice()) {
    if (m.user === conn.user && m.conn !== conn) {
      removeMember(room, m.actor, 'replaced');
      m.conn.room = null;
      m.conn.ws.close(4001, 'joined the room again from another connection');
    }
  }
  if (room.members.length >= room.max) {
    if (created) rooms.delete(room.name);
    return refuse(conn, conn.lastOp, 2, 'room is full', seq);
  }
  const me = { actor: room.nextActor++, user: conn.user, view: room.nextView++, conn };
  if (!room.master) room.master = me.actor;
  room.members.push(me);
  conn.room = room;
  conn.actor = me.actor;
  const joined = {
    op: 'joined', room: room.name, created, actor: me.actor, master: room.master, visible: room.visible,
    max: room.max, players: room.members.map((m) => ({ actor: m.actor, user: m.user })),
    objects: room.members.map((m) => ({ view: m.view, owner: m.actor })), props: room.props,
  };
  if (seq !== undefined) joined.seq = seq;
  send(conn, joined);
  sendAll(room, JSON.stringify({ op: 'player_joined', actor: me.actor, user: conn.user }), me.actor);
  sendAll(room, JSON.stringify({ op: 'object_created', view: me.view, owner: me.actor }), me.actor);
}

function join(conn, op, m, seq) {
  let name = m.name;
  const nameRequired = op === 'join_room' || op === 'join_or_create';
  if (op !== 'join_random') {
    if (name === undefined || name === null || (name === '' && !nameRequired)) {
      if (nameRequired) return fail(conn, 1002, "missing field 'name'");
      name = undefined;
    } else if (!validName(name)) {
      return fail(conn, 1002, 'bad room name');
    }
  }
  let visible = true;
  let max = maxPlayersCap;
  if (op === 'create_room' || op === 'join_or_create') {
    if (m.visible !== undefined) {
      if (typeof m.visible !== 'boolean') return fail(conn, 1002, "field 'visible' is not a boolean");
      visible = m.visible;
    }
    if (m.max !== undefined) {
      if (!Number.isInteger(m.max) || m.max < 1 || m.max > maxPlayersCap) return fail(conn, 1002, "field 'max' is not an integer in range");
      max = m.max;
    }
  }
  conn.lastOp = op;
  if (conn.room) return refuse(conn, op, 6, 'already in a room', seq);
  if (op === 'join_random') {
    const open = [];
    for (const r of rooms.values()) if (r.visible && r.members.length < r.max) open.push(r);
    if (!open.length) return refuse(conn, op, 4, 'no open room to join', seq);
    return enter(conn, open[Math.floor(Math.random() * open.length)], false, seq);
  }
  const existing = name !== undefined ? rooms.get(name) : undefined;
  if (op === 'join_room' && !existing) return refuse(conn, op, 1, 'room not found', seq);
  if (op === 'create_room' && existing) return refuse(conn, op, 3, 'a room of this name exists', seq);
  if (existing) return enter(conn, existing, false, seq);
  if (name === undefined) {
    do name = 'room-' + (++nameCounter).toString(16).padStart(16, '0'); while (rooms.has(name));
  }
  const room = { name, visible, max, members: [], nextActor: 1, nextView: 1001, master: 0, props: {} };
  rooms.set(name, room);
  enter(conn, room, true, seq);
}

function leave(conn, cause) {
  const room = conn.room;
  if (!room) return;
  conn.room = null;
  removeMember(room, conn.actor, cause);
  conn.actor = 0;
}

function setProps(conn, m, seq) {
  const p = m.props;
  if (p === null || typeof p !== 'object' || Array.isArray(p)) return fail(conn, 1002, 'set_props without a props object');
  const keys = Object.keys(p);
  if (keys.length > maxPropKeys) return refuse(conn, 'set_props', 9, 'room properties too large', seq);
  for (const k of keys) {
    if (k.length === 0 || Buffer.byteLength(k) > 64) return fail(conn, 1002, 'bad property key');
    if (!depthWithin(p[k], 8)) return fail(conn, 1002, 'property value nested too deeply');
  }
  const room = conn.room;
  if (!room) return refuse(conn, 'set_props', 7, 'not in a room', seq);
  const next = Object.assign({}, room.props);
  for (const k of keys) {
    if (p[k] === null) delete next[k];
    else next[k] = p[k];
  }
  if (Object.keys(next).length > maxPropKeys || JSON.stringify(next).length > maxPropsBytes)
    return refuse(conn, 'set_props', 9, 'room properties too large', seq);
  room.props = next;
  sendAll(room, JSON.stringify({ op: 'props', by: conn.actor, props: p }));
  if (seq !== undefined) send(conn, { op: 'ack', seq });
}

const methodRe = /^[A-Za-z0-9_]{1,32}$/;

function rpc(conn, m, seq) {
  const view = m.view;
  if (!Number.isInteger(view) || view < 1 || view > INT32_MAX) return fail(conn, 1002, "field 'view' is not an integer in range");
  if (typeof m.method !== 'string') return fail(conn, 1002, "missing field 'method'");
  if (!methodRe.test(m.method)) return fail(conn, 1002, 'bad method name');
  const a = m.args === undefined ? [] : m.args;
  if (!Array.isArray(a) || a.length > 32) return fail(conn, 1002, 'args is not a short array');
  for (const v of a) {
    const ok = (Number.isInteger(v) && v >= INT32_MIN && v <= INT32_MAX) || (typeof v === 'string' && Buffer.byteLength(v) <= 1024);
    if (!ok) return fail(conn, 1002, 'an argument is neither a 32-bit integer nor a short text');
  }
  const room = conn.room;
  if (!room) return refuse(conn, 'rpc', 7, 'not in a room', seq);
  if (!room.members.some((x) => x.view === view)) return refuse(conn, 'rpc', 8, 'no such object in this room', seq);
  // The sender is the connection's own actor, whatever the frame claims.
  const text = '{"op":"rpc","view":' + view + ',"from":' + conn.actor + ',"method":"' + m.method + '","args":' + JSON.stringify(a) + '}';
  const targets = room.members.filter((x) => x.actor !== conn.actor);
  // The acknowledgement goes out once the call is queued for every other member.
  for (const t of targets) send(t.conn, text);
  if (seq !== undefined) send(conn, '{"op":"ack","seq":' + seq + '}');
}

function onFrame(conn, data, isBinary) {
  if (conn.failed) return;
  if (isBinary) return fail(conn, 1003, 'binary frame');
  if (rate > 0) {
    const now = process.hrtime.bigint();
    if (conn.last !== undefined) conn.tokens = Math.min(burst, conn.tokens + (Number(now - conn.last) / 1e9) * rate);
    conn.last = now;
    if (conn.tokens < 1) return fail(conn, 1008, 'rate limit exceeded');
    conn.tokens -= 1;
  }
  let m;
  try {
    m = JSON.parse(data.toString());
  } catch (e) {
    return fail(conn, 1007, 'malformed frame: not a JSON object');
  }
  if (m === null || typeof m !== 'object' || Array.isArray(m)) return fail(conn, 1007, 'malformed frame: not a JSON object');
  if (typeof m.op !== 'string') return fail(conn, 1002, 'malformed frame: no operation');
  let seq;
  if (m.seq !== undefined) {
    if (!Number.isInteger(m.seq) || m.seq < 0) return fail(conn, 1002, "field 'seq' is not an integer in range");
    seq = m.seq;
  }
  if (!conn.hello) {
    if (m.op !== 'hello') return fail(conn, 1002, "expected hello, got '" + m.op.slice(0, 40) + "'");
    if (!Number.isInteger(m.v)) return fail(conn, 1002, "missing field 'v'");
    if (m.v !== 1) return fail(conn, 4004, 'unsupported protocol version ' + m.v);
    if (m.user !== undefined && m.user !== conn.user) return fail(conn, 4003, 'hello names another user than the session');
    conn.hello = true;
    return send(conn, { op: 'welcome', v: 1, user: conn.user, region: 'eu', maxPlayers: maxPlayersCap });
  }
  switch (m.op) {
    case 'rpc': return rpc(conn, m, seq);
    case 'set_props': return setProps(conn, m, seq);
    case 'join_room': case 'create_room': case 'join_or_create': case 'join_random': return join(conn, m.op, m, seq);
    case 'leave_room': {
      if (!conn.room) return refuse(conn, 'leave_room', 7, 'not in a room', seq);
      leave(conn, 'left');
      const j = { op: 'left', cause: 'left' };
      if (seq !== undefined) j.seq = seq;
      return send(conn, j);
    }
    case 'hello': return fail(conn, 1002, 'hello sent twice');
    default: return fail(conn, 1002, "unknown operation '" + m.op.slice(0, 40) + "'");
  }
}

const server = http.createServer((req, res) => {
  res.writeHead(404);
  res.end();
});
const wss = new WebSocketServer({ noServer: true, maxPayload: maxFrame, perMessageDeflate: false });

server.on('upgrade', (req, socket, head) => {
  const user = userOf(req);
  if (req.url.split('?')[0] !== '/realtime' || !user) {
    socket.end('HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n');
    return;
  }
  wss.handleUpgrade(req, socket, head, (ws) => {
    socket.setNoDelay(true);
    const conn = { ws, user, hello: false, failed: false, room: null, actor: 0, tokens: burst };
    ws.on('message', (data, isBinary) => onFrame(conn, data, isBinary));
    ws.on('close', (code) => leave(conn, conn.failed ? 'error' : code === 1005 || code === 1000 ? 'disconnected' : 'lost'));
    ws.on('error', () => {});
  });
});

server.listen(port, host, () => {
  console.log('listening ' + server.address().port);
});
process.on('SIGTERM', () => process.exit(0));
process.on('SIGINT', () => process.exit(0));
