#!/usr/bin/env python3
"""Generate src/app/PYIndexTable.inc, the pinyin initial of every GBK double-byte code.

The table has five blocks that follow the GBK layout (see BLOCKS). For every position the GBK
code is decoded with Python's "gbk" codec; an unassigned code gets a blank.

Block 1 (GB2312 level 1, 0xB0A1-0xD7F9) is sorted by pronunciation, so a character's initial
follows from its code: LEVEL1_STARTS holds the first code of every initial. Where a character
has several readings this gives the one GB2312 files it under (咳 ke, 厦 xia, 泊 bo), which is
the one users type. The generator compares these letters with the Unihan readings and refuses
to write a table with a disagreement that is not listed in LEVEL1_REVIEWED.

Everywhere else (GB2312 level 2, sorted by radical, and the GBK extension) the initial is the
first letter of the character's first Mandarin reading in the Unihan database, lower case, tone
marks removed; a character without any reading gets a blank. Field kMandarin gives the
customary reading first; a character without it falls back to kHanyuPinyin, then kXHC1983,
then kTGHZ2013.

Readings come from Unihan_Readings.txt as shipped by the Debian package unicode-data
(/usr/share/unicode/Unihan_Readings.txt.bz2). The package is only needed to regenerate the
table; the generated file is committed.

Regenerate after changing this file (from the repository root):
  sudo apt-get install unicode-data
  python3 tools/gen_pyindex.py            # writes src/app/PYIndexTable.inc
  python3 tools/gen_pyindex.py --check    # fails when the committed file is out of date
Then regenerate the seed scripts (tools/seed/README.md): their help codes come from this table.

Usage: tools/gen_pyindex.py [--unihan FILE] [--output FILE] [--check]
"""

import argparse
import bz2
import os
import subprocess
import sys
import unicodedata

DEFAULT_UNIHAN = "/usr/share/unicode/Unihan_Readings.txt.bz2"
REPO_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUTPUT = os.path.join(REPO_ROOT, "src", "app", "PYIndexTable.inc")

READING_FIELDS = ("kMandarin", "kHanyuPinyin", "kXHC1983", "kTGHZ2013")

# (name, first lead, last lead, trail bytes in order)
_UPPER_TRAILS = list(range(0xA1, 0xFF))
_LOWER_TRAILS = [t for t in range(0x40, 0xA1) if t != 0x7F]
BLOCKS = (
    ("kPYBlock1", 0xB0, 0xD7, _UPPER_TRAILS),  # GB2312 level 1
    ("kPYBlock2", 0xD8, 0xF7, _UPPER_TRAILS),  # GB2312 level 2
    ("kPYBlock3", 0x81, 0xA0, _UPPER_TRAILS),  # GBK extension, upper trail range
    ("kPYBlock4", 0x81, 0xA0, _LOWER_TRAILS),  # GBK extension, lower trail range
    ("kPYBlock5", 0xB0, 0xFD, _LOWER_TRAILS),  # GBK extension, lower trail range
)
EXPECTED_SIZES = (3760, 3008, 3008, 3072, 7488)

# GB2312 level 1: the first code of each initial; the level ends at 0xD7F9.
LEVEL1_STARTS = (
    (0xB0A1, "a"), (0xB0C5, "b"), (0xB2C1, "c"), (0xB4EE, "d"), (0xB6EA, "e"), (0xB7A2, "f"),
    (0xB8C1, "g"), (0xB9FE, "h"), (0xBBF7, "j"), (0xBFA6, "k"), (0xC0AC, "l"), (0xC2E8, "m"),
    (0xC4C3, "n"), (0xC5B6, "o"), (0xC5BE, "p"), (0xC6DA, "q"), (0xC8BB, "r"), (0xC8F6, "s"),
    (0xCBFA, "t"), (0xCDDA, "w"), (0xCEF4, "x"), (0xD1B9, "y"), (0xD4D1, "z"),
)
LEVEL1_END = 0xD7F9

# Level-1 characters whose position gives another letter than their first Unihan reading, each
# checked by hand: all have several readings, and GB2312 files them under the one noted here
# (咳嗽 ks, 厦门 xm, 尼泊尔 nbe, 柬埔寨 jpz), as common initials tables for GBK have them.
# A new disagreement stops the generator: it would point at a wrong boundary above or
# at a changed source.
LEVEL1_REVIEWED = {  # code: (character, reading by position, first Unihan reading)
    0xB1D9: ("辟", "bi", "pi"),
    0xB2B4: ("泊", "bo", "po"),
    0xB3A4: ("长", "chang", "zhang"),
    0xB3D7: ("匙", "chi", "shi"),
    0xB8AC: ("脯", "fu", "pu"),
    0xB8F2: ("蛤", "ge", "ha"),
    0xBCF7: ("槛", "jian", "kan"),
    0xBFA9: ("咯", "ka", "ge"),
    0xBFC8: ("咳", "ke", "hai"),
    0xBFFE: ("傀", "kui", "gui"),
    0xC6D2: ("埔", "pu", "bu"),
    0xC7D1: ("茄", "qie", "jia"),
    0xC8B2: ("炔", "que", "gui"),
    0xCBC5: ("伺", "si", "ci"),
    0xCFC3: ("厦", "xia", "sha"),
    0xD0F3: ("畜", "xu", "chu"),
    0xD3F5: ("吁", "yu", "xu"),
    0xD4F8: ("曾", "zeng", "ceng"),
    0xD4FE: ("轧", "zha", "ya"),
    0xD5B7: ("辗", "zhan", "nian"),
    0xD7B5: ("椎", "zhui", "chui"),
}

# Rows the table must give; the generator refuses to write a table that disagrees.
# (code, character or None when only the blank matters, letter or blank)
TELLING_ROWS = (
    (0xB0A1, "啊", "a"),
    (0xB0A2, "阿", "a"),
    (0xB3A4, "长", "c"),
    (0xC8FD, "三", "s"),
    (0xD0D0, "行", "x"),
    (0xD5C5, "张", "z"),
    (0xD8A1, "亍", "c"),
    (0xF7FE, "齄", "z"),
    (0x81A1, "仭", "r"),
    (0x8140, "丂", "k"),
    (0xB040, "癅", "l"),
) + tuple((code, None, " ") for code in range(0xD7FA, 0xD7FF)) \
  + tuple((code, None, " ") for code in range(0xFD9C, 0xFDA1))


def fail(message):
    sys.stderr.write("gen_pyindex: " + message + "\n")
    sys.exit(1)


def first_reading(field, value):
    """The first reading of a Unihan reading field value."""
    entry = value.split()[0]
    if field != "kMandarin":
        # kHanyuPinyin "10019.020,10019.030:tiàn,tián"; kXHC1983 / kTGHZ2013 "0121.040:cháng"
        entry = entry.split(":", 1)[-1].split(",")[0]
    return entry


def initial_of(reading):
    """Lower-case first Latin letter of a reading with its tone marks removed."""
    for ch in unicodedata.normalize("NFD", reading):
        if "a" <= ch.lower() <= "z":
            return ch.lower()
    return None


def load_readings(path):
    fields = {name: {} for name in READING_FIELDS}
    header = {}
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                text = line[1:].strip()
                for key in ("Date", "Unicode version"):
                    if text.startswith(key + ":"):
                        header[key] = text.split(":", 1)[1].strip()
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 3 or parts[1] not in fields:
                continue
            fields[parts[1]][int(parts[0][2:], 16)] = parts[2]
    initials = {}
    for name in reversed(READING_FIELDS):  # earlier fields overwrite later ones
        for cp, value in fields[name].items():
            letter = initial_of(first_reading(name, value))
            if letter is not None:
                initials[cp] = letter
    return initials, header


def package_version(package):
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                             capture_output=True, text=True, check=True)
        return out.stdout.strip() or "unknown"
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def decode_gbk(code):
    try:
        text = bytes((code >> 8, code & 0xFF)).decode("gbk")
    except UnicodeDecodeError:
        return None
    return text if len(text) == 1 else None


def level1_letter(code):
    """The initial of a GB2312 level-1 code by its position, None outside the level."""
    if not LEVEL1_STARTS[0][0] <= code <= LEVEL1_END:
        return None
    letter = None
    for start, initial in LEVEL1_STARTS:
        if code >= start:
            letter = initial
    return letter


def build_blocks(initials):
    blocks = []
    stats = {"unassigned": 0, "no_reading": 0, "level1": 0, "level1_differs": []}
    for (name, first, last, trails), size in zip(BLOCKS, EXPECTED_SIZES):
        rows = []
        for lead in range(first, last + 1):
            row = []
            for trail in trails:
                code = (lead << 8) | trail
                ch = decode_gbk(code)
                by_position = level1_letter(code) if name == "kPYBlock1" else None
                if ch is None:
                    letter = " "
                    stats["unassigned"] += 1
                elif by_position is not None:
                    letter = by_position
                    stats["level1"] += 1
                    if initials.get(ord(ch)) != letter:
                        stats["level1_differs"].append((code, ch, letter, initials.get(ord(ch))))
                else:
                    letter = initials.get(ord(ch), " ")
                    if letter == " ":
                        stats["no_reading"] += 1
                row.append(letter)
            rows.append((lead, "".join(row)))
        count = sum(len(r) for _, r in rows)
        if count != size:
            fail("%s has %d entries, expected %d" % (name, count, size))
        blocks.append((name, first, trails, rows))
    return blocks, stats


def verify_level1(stats):
    """Every level-1 letter agrees with Unihan but for the reviewed characters."""
    bad = []
    starts = [start for start, _ in LEVEL1_STARTS]
    if starts != sorted(starts):
        bad.append("LEVEL1_STARTS is not in code order")
    found = {code: (ch, letter, reading) for code, ch, letter, reading in stats["level1_differs"]}
    for code, (ch, letter, reading) in sorted(found.items()):
        reviewed = LEVEL1_REVIEWED.get(code)
        if reviewed is None:
            bad.append("%04X %s: position gives '%s', Unihan '%s'; not reviewed" % (code, ch, letter, reading))
        elif (reviewed[0], reviewed[1][0], reviewed[2][0]) != (ch, letter, reading):
            bad.append("%04X %s: position gives '%s', Unihan '%s'; reviewed as %r" % (
                code, ch, letter, reading, reviewed))
    for code, reviewed in sorted(LEVEL1_REVIEWED.items()):
        if code not in found:
            bad.append("%04X %s: reviewed, but position and Unihan agree now" % (code, reviewed[0]))
    if bad:
        fail("level-1 check failed:\n  " + "\n  ".join(bad))


def lookup(blocks, code):
    lead, trail = code >> 8, code & 0xFF
    for name, first, trails, rows in blocks:
        for row_lead, row in rows:
            if row_lead == lead and trail in trails:
                return row[trails.index(trail)]
    return None


def verify(blocks):
    bad = []
    for code, ch, want in TELLING_ROWS:
        decoded = decode_gbk(code)
        if ch is not None and decoded != ch:
            bad.append("%04X decodes to %r, expected %r" % (code, decoded, ch))
        got = lookup(blocks, code)
        if got != want:
            bad.append("%04X %s gives %r, expected %r" % (code, ch or "-", got, want))
    for name, _, _, rows in blocks:
        for lead, row in rows:
            stray = set(row) - set("abcdefghjklmnopqrstwxyz ")
            if stray:
                bad.append("%s lead %02X has unexpected letters %s" % (name, lead, sorted(stray)))
    if bad:
        fail("table check failed:\n  " + "\n  ".join(bad))


def render(blocks, header, version, stats):
    out = []
    out.append("// Generated by tools/gen_pyindex.py; do not edit by hand.")
    out.append("//")
    out.append("// Pinyin initial (lower case) of every GBK double-byte code in five blocks; a blank")
    out.append("// marks a code without a character or without a reading. One line per lead byte.")
    out.append("// GB2312 level 1 (B0A1-D7F9, sorted by pronunciation): the letter of the code's position.")
    out.append("// %d of its %d characters agree with their first Unihan reading; the others have" % (
        stats["level1"] - len(stats["level1_differs"]), stats["level1"]))
    out.append("// several readings and keep the one of their position:")
    differs = ["%s %s" % (ch, LEVEL1_REVIEWED[code][1]) for code, ch, _, _ in stats["level1_differs"]]
    for i in range(0, len(differs), 10):
        out.append("//   " + ", ".join(differs[i:i + 10]) + ("." if i + 10 >= len(differs) else ","))
    out.append("// Other codes: Debian package unicode-data %s, file Unihan_Readings.txt" % version)
    out.append("// (Unicode %s, %s), field kMandarin, else kHanyuPinyin," % (
        header.get("Unicode version", "?"), header.get("Date", "?")))
    out.append("// kXHC1983, kTGHZ2013; first reading, first letter, tone marks removed.")
    out.append("// GBK codes decoded with Python %d.%d's gbk codec." % sys.version_info[:2])
    out.append("")
    for (name, first, trails, rows), size in zip(blocks, EXPECTED_SIZES):
        out.append("// Lead bytes %02X-%02X, trail bytes %02X-%02X%s: %d entries." % (
            first, rows[-1][0], trails[0], trails[-1],
            " without 7F" if 0x7F not in trails and trails[0] < 0x7F else "", size))
        out.append("static constexpr char %s[] =" % name)
        for i, (lead, row) in enumerate(rows):
            end = ";" if i == len(rows) - 1 else ""
            out.append('    /* %02X */ "%s"%s' % (lead, row, end))
        out.append("")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description="Generate the GBK pinyin initials table.")
    parser.add_argument("--unihan", default=DEFAULT_UNIHAN)
    parser.add_argument("--output", default=DEFAULT_OUTPUT)
    parser.add_argument("--check", action="store_true",
                        help="fail when the output file differs from a fresh generation")
    args = parser.parse_args()

    if not os.path.isfile(args.unihan):
        fail("%s not found (install the Debian package unicode-data)" % args.unihan)
    initials, header = load_readings(args.unihan)
    blocks, stats = build_blocks(initials)
    verify_level1(stats)
    verify(blocks)
    text = render(blocks, header, package_version("unicode-data"), stats)

    if args.check:
        try:
            with open(args.output, encoding="utf-8") as f:
                current = f.read()
        except OSError as e:
            fail("cannot read %s: %s" % (args.output, e))
        if current != text:
            fail("%s is out of date" % args.output)
        print("%s is up to date" % args.output)
        return
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)
    print("wrote %s: %d unassigned, %d without reading, %d level-1 letters by position "
          "(%d differ from Unihan, all reviewed)" % (
              args.output, stats["unassigned"], stats["no_reading"], stats["level1"],
              len(stats["level1_differs"])))


if __name__ == "__main__":
    main()
