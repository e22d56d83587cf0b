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

let pinyinLib = null;
function loadPinyin() {
  if (!pinyinLib) pinyinLib = require('pinyin-pro');
  return pinyinLib;
}

// Pinyin initials as the program's help codes hold them: one letter per Chinese
// character, Latin letters and digits kept, everything else dropped.
function initials(text) {
  const { pinyin } = loadPinyin();
  const letters = pinyin(text, { pattern: 'first', toneType: 'none', type: 'array' });
  return letters.join('').replace(/[^0-9A-Za-z]/g, '').toLowerCase();
}

// Help codes are unique within one list. On a clash the first character is spelled out
// in full (壮族 beside 藏族 gives ZHUANGZ), and a running digit settles what is left.
function uniqueCodes() {
  const seen = new Set();
  return (text, fallback) => {
    let code = initials(text).toUpperCase() || fallback;
    if (seen.has(code)) {
      const { pinyin } = loadPinyin();
      const chars = [...text];
      const first = pinyin(chars[0], { toneType: 'none', v: true }).replace(/[^0-9A-Za-z]/g, '');
      const alt = (first + initials(chars.slice(1).join(''))).toUpperCase();
      if (alt) code = alt;
    }
    let n = 2;
    const base = code;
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
