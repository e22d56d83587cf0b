'use strict';
// Helpers shared by the seed generators: stable ids, SQL literals, pinyin help codes.
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

// Ids that the program's own SQL or configuration names: they must never change.
const FIXED = {
  SEX_TYPE: '1FAF8E49-07D0-4E42-A532-8DB4CB5D1BB5',
  FUNC_TYPE: 'FE03F8B8-7377-4E6C-9793-9B0B469B518F',
  DEFAULT_WSTYPE: 'F708652A-4DB0-4709-BF14-25F2B57E28A7',
  ADMIN_USER: '79C9968F-F0BB-49F9-9733-66917BE28EE3',
};

// Every other seed row gets a name-based id, so a regenerated script keeps the ids of
// rows that other rows (or an installed database) already refer to.
function guid(key) {
  const h = crypto.createHash('sha1').update('lumora-seed/' + key, 'utf8').digest('hex');
  const b = h.slice(0, 32).split('');
  b[12] = '5';
  b[16] = ((parseInt(b[16], 16) & 0x3) | 0x8).toString(16);
  const s = b.join('').toUpperCase();
  return `${s.slice(0, 8)}-${s.slice(8, 12)}-${s.slice(12, 16)}-${s.slice(16, 20)}-${s.slice(20, 32)}`;
}

// A SQL literal. Line breaks become char(13,10) so that the stored text is the same
// whichever runner (or line-ending convention) reads the script.
function q(v) {
  if (v === null || v === undefined) return 'NULL';
  if (typeof v === 'number') return String(v);
  if (typeof v === 'object' && v.raw) return v.raw;
  const parts = String(v).replace(/\r\n/g, '\n').split('\n')
    .map((p) => "'" + p.replace(/'/g, "''") + "'");
  return parts.length === 1 ? parts[0] : parts.join(' || char(13,10) || ');
}
const raw = (text) => ({ raw: text });

function insert(table, cols, values) {
  if (cols.length !== values.length) throw new Error(`column count mismatch for ${table}`);
  return `INSERT OR IGNORE INTO ${table} (${cols.join(', ')}) VALUES (${values.map(q).join(', ')});`;
}

// Help codes are what the program's GetPYCode gives: its own initials table
// (src/app/PYIndexTable.inc, written by tools/gen_pyindex.py) looked up by each character's
// GBK code. Node's GBK decoder gives the character of every code in the table's blocks.
const PY_TABLE = path.resolve(__dirname, '..', '..', 'src', 'app', 'PYIndexTable.inc');
const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
const UPPER_TRAILS = range(0xA1, 0xFE);
const LOWER_TRAILS = range(0x40, 0xA0).filter((t) => t !== 0x7F);
const PY_BLOCKS = {
  kPYBlock1: [0xB0, 0xD7, UPPER_TRAILS], kPYBlock2: [0xD8, 0xF7, UPPER_TRAILS],
  kPYBlock3: [0x81, 0xA0, UPPER_TRAILS], kPYBlock4: [0x81, 0xA0, LOWER_TRAILS],
  kPYBlock5: [0xB0, 0xFD, LOWER_TRAILS],
};

let pyLetters = null; // character -> its initial, or ' ' for a character without reading
function loadPYTable() {
  if (pyLetters) return pyLetters;
  const rows = {};
  let block = null;
  for (const line of fs.readFileSync(PY_TABLE, 'utf8').split('\n')) {
    let m = /^static constexpr char (\w+)\[\] =/.exec(line);
    if (m) { block = rows[m[1]] = []; continue; }
    m = /^\s*\/\* ([0-9A-F]{2}) \*\/ "([a-z ]*)";?$/.exec(line);
    if (m && block) block.push([parseInt(m[1], 16), m[2]]);
  }
  const decoder = new TextDecoder('gbk', { fatal: true });
  pyLetters = new Map();
  for (const [name, [first, last, trails]] of Object.entries(PY_BLOCKS)) {
    const leads = (rows[name] || []).map(([lead]) => lead);
    if (leads.join() !== range(first, last).join()) throw new Error(`${PY_TABLE}: ${name} has other lead bytes`);
    for (const [lead, letters] of rows[name]) {
      if (letters.length !== trails.length) throw new Error(`${PY_TABLE}: ${name} row ${lead.toString(16)}`);
      trails.forEach((trail, i) => {
        let ch;
        try { ch = decoder.decode(Uint8Array.of(lead, trail)); } catch (e) { return; }
        if ([...ch].length !== 1 || ch === '\uFFFD') return;
        if (pyLetters.has(ch)) throw new Error(`${PY_TABLE}: ${ch} has two GBK codes`);
        pyLetters.set(ch, letters[i]);
      });
    }
  }
  return pyLetters;
}

// GetPYCode: a Chinese character becomes its initial, Latin letters (case kept) and digits
// stay, everything else is dropped.
function initials(text) {
  const letters = loadPYTable();
  let out = '';
  for (const ch of String(text)) {
    if (/^[0-9A-Za-z]$/.test(ch)) out += ch;
    else if ((letters.get(ch) || ' ') !== ' ') out += letters.get(ch);
  }
  return out;
}

// Help codes are unique within one list: the upper-cased initials, and on a clash a running
// number after them (上尉 SW beside 少尉 SW2), as a user settles a repeat in the edit window.
function uniqueCodes() {
  const seen = new Set();
  return (text, fallback) => {
    const base = initials(text).toUpperCase() || fallback;
    let code = base;
    let n = 2;
    while (seen.has(code)) code = base + n++;
    seen.add(code);
    return code;
  };
}

function assertUnique(rows, key, what) {
  const seen = new Set();
  for (const r of rows) {
    const v = r[key];
    if (seen.has(v)) throw new Error(`${what}: repeated ${key} ${v}`);
    seen.add(v);
  }
}

function writeScript(file, header, statements) {
  const text = header.map((l) => (l ? '-- ' + l : '--')).join('\n') + '\n\n' + statements.join('\n') + '\n';
  for (const s of statements) checkStatement(s);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text, 'utf8');
  console.log(`${path.basename(file)}: ${statements.filter((s) => !s.startsWith('--') && s.trim()).length} statements`);
}

// The script runner splits on every ';' outside single quotes; refuse to write one it would cut.
function checkStatement(s) {
  if (s.startsWith('--') || !s.trim()) return;
  let inQuote = false;
  for (let i = 0; i < s.length; i++) {
    const c = s[i];
    if (c === "'") {
      if (inQuote && s[i + 1] === "'") { i++; continue; }
      inQuote = !inQuote;
    } else if (!inQuote && c === ';' && i !== s.length - 1) {
      throw new Error('statement with an inner semicolon: ' + s.slice(0, 120));
    } else if (!inQuote && c === '-' && s[i + 1] === '-') {
      throw new Error('line comment inside a statement: ' + s.slice(0, 120));
    }
  }
  if (inQuote) throw new Error('unterminated literal: ' + s.slice(0, 120));
}

// Splits a script the way the program's runner does: on ';' outside single quotes,
// dropping -- line comments and /* */ block comments.
function splitSql(text) {
  const out = [];
  let cur = '';
  let inQuote = false;
  const push = () => { const t = cur.trim(); if (t) out.push(t); cur = ''; };
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (!inQuote && c === '-' && text[i + 1] === '-') {
      while (i < text.length && text[i] !== '\n') i++;
      i--;
    } else if (!inQuote && c === '/' && text[i + 1] === '*') {
      const end = text.indexOf('*/', i + 2);
      i = end < 0 ? text.length : end + 1;
    } else if (c === "'") {
      cur += c;
      if (inQuote && text[i + 1] === "'") { cur += "'"; i++; } else inQuote = !inQuote;
    } else if (!inQuote && c === ';') {
      push();
    } else {
      cur += c;
    }
  }
  push();
  return out;
}

module.exports = { splitSql, FIXED, guid, q, raw, insert, initials, uniqueCodes, assertUnique, writeScript };
