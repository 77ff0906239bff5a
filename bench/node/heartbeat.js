// The presence heartbeat of ruvak-server (POST /ApisList/lastSeen) written again on Node.js, so that the
// load driver (bench/server_load.cpp) can measure both side by side on the same cores and the same accounts.
// It does the same work per request: read the bearer token, parse the URL-encoded form and check its fields,
// hash the token with SHA-256 and look the session up in memory, check the user and the bound device, keep
// the last-seen time in memory, and answer the same JSON; the last-seen times go to the database in one
// transaction every 5 s (better-sqlite3, WAL, synchronous=FULL, as the server's SQLite store).
//
// Usage: node heartbeat.js --db FILE [--port 0] [--host 127.0.0.1] [--workers 2] [--flush-ms 5000]
// The sessions and achievement counts are read from the server's SQLite database FILE at start (the driver
// seeds it). Prints "listening <port>" once every worker listens.
'use strict';

const cluster = require('cluster');
const crypto = require('crypto');
const http = require('http');
const querystring = require('querystring');

const args = process.argv.slice(2);
function opt(name, def) {
  const i = args.indexOf('--' + name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : def;
}
const dbFile = opt('db', '');
const host = opt('host', '127.0.0.1');
const port = Number(opt('port', '0'));
const workers = Number(opt('workers', '2'));
const flushMs = Number(opt('flush-ms', '5000'));
if (!dbFile) {
  console.error('heartbeat.js: --db FILE is required');
  process.exit(2);
}

if (cluster.isPrimary) {
  // The primary accepts and hands each connection to a worker in turn, then stays out of the request path.
  cluster.schedulingPolicy = cluster.SCHED_RR;
  let ready = 0;
  let bound = port;
  cluster.on('listening', (_w, address) => {
    bound = address.port;
    if (++ready === workers) console.log('listening ' + bound);
  });
  cluster.on('exit', (_w, code, signal) => {
    if (!stopping) {
      console.error('heartbeat.js: a worker ended (' + (signal || code) + ')');
      process.exit(1);
    }
  });
  let stopping = false;
  process.on('SIGTERM', () => {
    stopping = true;
    for (const id in cluster.workers) cluster.workers[id].process.kill('SIGTERM');
    setTimeout(() => process.exit(0), 2000).unref();
    cluster.on('exit', () => {
      if (Object.keys(cluster.workers).length === 0) process.exit(0);
    });
  });
  // Both workers must listen on one port: the first one binds (port 0 picks a free one), the second follows.
  const first = cluster.fork({ HB_PORT: String(port) });
  first.once('listening', (address) => {
    for (let i = 1; i < workers; i++) cluster.fork({ HB_PORT: String(address.port) });
  });
} else {
  const Database = require('better-sqlite3');
  const db = new Database(dbFile);
  db.pragma('journal_mode = WAL');
  db.pragma('synchronous = FULL');
  db.pragma('busy_timeout = 5000');

  // token hash (hex) -> session, as the server's session lookup returns it
  const sessions = new Map();
  const rows = db.prepare(
      'SELECT s.token_hash AS hash, s.user_id AS userId, s.device_id AS deviceId, s.revoked AS revoked, ' +
      'u.device_id AS bound, u.disabled AS disabled FROM sessions s JOIN users u ON u.id = s.user_id ' +
      "WHERE s.kind = 'session'").all();
  for (const r of rows) sessions.set(r.hash, r);
  const counts = new Map();  // user id -> the 11 achievement counts
  for (const r of db.prepare('SELECT * FROM user_achievements').iterate())
    counts.set(r.user_id, [r.c0, r.c1, r.c2, r.c3, r.c4, r.c5, r.c6, r.c7, r.c8, r.c9, r.c10]);

  // user id -> newest heartbeat time, written in one transaction every flush interval
  let dirty = new Map();
  const seen = new Map();
  const touch = db.prepare(
      'UPDATE users SET last_seen_at = ? WHERE id = ? AND (last_seen_at IS NULL OR last_seen_at < ?)');
  const flush = db.transaction((batch) => {
    for (const [id, ms] of batch) touch.run(ms, id, ms);
  });
  setInterval(() => {
    if (dirty.size === 0) return;
    const batch = dirty;
    dirty = new Map();
    try {
      flush(batch);
    } catch (e) {
      for (const [id, ms] of batch) if (!dirty.has(id)) dirty.set(id, ms);
    }
  }, flushMs);

  const controls = /[\u0000-\u001f\u007f]/;
  function text(form, name, max, required) {
    const v = form[name];
    if (v === undefined) {
      if (required) throw [400, name + ' is missing'];
      return undefined;
    }
    if (Array.isArray(v)) return text({ [name]: v[0] }, name, max, required);
    if (controls.test(v)) throw [400, name + ' holds a control character'];
    if (v.length > max) throw [400, name + ' is too long'];
    if (required && v.trim() === '') throw [400, name + ' is missing'];
    return v;
  }

  function reply(res, status, body) {
    const data = JSON.stringify(body);
    res.writeHead(status, {
      'Content-Type': 'application/json',
      'Cache-Control': 'no-store',
      'Content-Length': Buffer.byteLength(data),
    });
    res.end(data);
  }
  function ended(res, why) {
    reply(res, 200, { Response: { Error: false, IsAvailable: 'AlreadySignin', Message: why } });
  }

  function heartbeat(req, res, body) {
    const auth = req.headers['authorization'] || '';
    const token = auth.length > 7 && auth.slice(0, 7).toLowerCase() === 'bearer ' ? auth.slice(7).trim() : '';
    if (!token) throw [401, 'Sign in first'];
    if (!(req.headers['content-type'] || '').startsWith('application/x-www-form-urlencoded'))
      throw [400, 'Unsupported form type'];
    const form = querystring.parse(body);
    const userId = text(form, 'UserId', 20, true);
    const deviceId = text(form, 'DeviceId', 200, true);
    text(form, 'RoomId', 64, false);
    const s = token.length === 64 ? sessions.get(crypto.createHash('sha256').update(token).digest('hex')) : undefined;
    if (!s) return ended(res, 'Your session has ended, please sign in again');
    if (String(s.userId) !== userId.trim()) throw [403, 'You can only do this for your own account'];
    if (s.revoked || s.disabled || s.bound !== deviceId) return ended(res, 'Signed in on another device');
    const now = Date.now();
    seen.set(s.userId, { lastSeenMs: now, deviceId });
    dirty.set(s.userId, now);
    reply(res, 200, {
      Response: {
        AutoTerminateTable: false,
        Error: false,
        IsAvailable: 'True',
        UserAchievementData: counts.get(s.userId) || [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
      },
    });
  }

  const server = http.createServer((req, res) => {
    res.sendDate = false;
    if (req.method !== 'POST' || req.url.split('?')[0] !== '/ApisList/lastSeen') {
      return reply(res, 404, { Response: { Error: true, Message: 'No such endpoint' } });
    }
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > 64 * 1024) req.destroy();
      else chunks.push(c);
    });
    req.on('end', () => {
      try {
        heartbeat(req, res, Buffer.concat(chunks).toString('utf8'));
      } catch (e) {
        if (!Array.isArray(e)) throw e;
        reply(res, e[0], { Response: { Error: true, Message: e[1] } });
      }
    });
  });
  // As the server: idle keep-alive connections stay open 30 s.
  server.keepAliveTimeout = 30000;
  server.headersTimeout = 31000;
  server.listen(Number(process.env.HB_PORT), host);
  process.on('SIGTERM', () => {
    const batch = dirty;
    dirty = new Map();
    try {
      flush(batch);
    } catch (e) { /* the next start reads what was written */ }
    process.exit(0);
  });
}
