#!/usr/bin/env python3
"""Writes the upgrade script that brings the help codes of an installed database's seeded rows to
what the current seed scripts hold, and the test data that records the earlier codes.

An installed database got its seeded rows from the seed scripts of its time; a later change of
the help codes in the seed scripts reaches it only through an upgrade script. This tool builds
one database from the seed scripts of an earlier commit and one from the current scripts, and
writes one UPDATE per seeded row whose help code differs. Each UPDATE touches the row only while
it still holds the earlier code and the seeded text, so a code or a name the user changed stays.

Run from the repository root after regenerating the seed scripts (tools/seed/README.md):
  python3 tools/seed/gen_help_code_update.py --old-rev REV --name help_codes --version 002
It writes resources/db/version/<version>_<name>.sql and tests/db/data/help_codes_<REV8>.txt
(the earlier code of every seeded row: the first eight digits of its id and the code).

Version 002 was written with --old-rev bbb24fd7aa8a67cacf647e75d38332d3ae65db69.
"""
import argparse
import os
import sqlite3
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tools'))
import check_db_scripts  # noqa: E402  (the program's splitting rules)

# Tables with a help code, and the column it is made from.
HELP_TABLES = (
    ('dic_data', 'data_value'),
    ('body_parts', 'name'),
    ('req_dept', 'name'),
    ('diag_lib', 'content'),
    ('diag_word', 'content'),
)


def fail(message):
    sys.stderr.write('gen_help_code_update: ' + message + '\n')
    sys.exit(1)


def git(*args):
    return subprocess.run(['git', '-C', ROOT] + list(args), capture_output=True, check=True).stdout


def export_scripts(rev, folder):
    """The schema and seed scripts of a commit, written to folder."""
    os.makedirs(os.path.join(folder, 'seed'))
    names = git('ls-tree', '--name-only', rev, 'resources/db/seed/').decode().split()
    for path in ['resources/db/schema.sql'] + names:
        target = os.path.join(folder, os.path.relpath(path, 'resources/db'))
        with open(target, 'wb') as f:
            f.write(git('show', '%s:%s' % (rev, path)))


def load(db_dir):
    con = sqlite3.connect(':memory:', isolation_level=None)
    try:
        check_db_scripts.run_scripts(con, check_db_scripts.script_files(db_dir))
    except check_db_scripts.CheckError as e:
        fail('%s: %s' % (db_dir, e))
    rows = {}
    for table, text in HELP_TABLES:
        rows[table] = {i: (h, t) for i, h, t in con.execute(
            'select id, help_code, %s from %s order by rowid' % (text, table))}
    return rows


def literal(value):
    return "'" + value.replace("'", "''") + "'"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--old-rev', required=True, help='commit whose seed scripts installed databases hold')
    parser.add_argument('--name', required=True, help='name part of the upgrade script')
    parser.add_argument('--version', required=True, help='three-digit version of the upgrade script')
    args = parser.parse_args()
    if len(args.version) != 3 or not args.version.isdigit():
        fail('the version has three digits')
    try:
        rev = git('rev-parse', '--verify', args.old_rev + '^{commit}').decode().strip()
    except subprocess.CalledProcessError:
        fail('unknown commit ' + args.old_rev)

    with tempfile.TemporaryDirectory() as tmp:
        export_scripts(rev, tmp)
        old = load(tmp)
    new = load(os.path.join(ROOT, 'resources', 'db'))

    updates, fixture = [], []
    for table, text in HELP_TABLES:
        fixture.append('[%s]' % table)
        prefixes = set()
        for row_id, (old_code, old_text) in old[table].items():
            if row_id[:8] in prefixes:
                fail('%s: two rows with ids starting %s' % (table, row_id[:8]))
            prefixes.add(row_id[:8])
            fixture.append('%s %s' % (row_id[:8], old_code))
            if row_id not in new[table]:
                continue  # the current seed no longer has the row: leave it alone
            new_code, new_text = new[table][row_id]
            if new_text != old_text:
                fail('%s %s: the seeded text changed (%s, %s); write that upgrade by hand' % (
                    table, row_id, old_text, new_text))
            if new_code != old_code:
                updates.append('UPDATE %s SET help_code=%s WHERE id=%s AND help_code=%s AND %s=%s;' % (
                    table, literal(new_code), literal(row_id), literal(old_code), text, literal(old_text)))

    script = os.path.join(ROOT, 'resources', 'db', 'version', '%s_%s.sql' % (args.version, args.name))
    with open(script, 'w', encoding='utf-8') as f:
        f.write('-- Help codes of the seeded rows as the program makes them from their text: %d rows.\n'
                % len(updates))
        f.write('-- A row changes only while it still holds the code and the text it was seeded with,\n')
        f.write('-- so a code or a name changed by the user stays.\n')
        f.write('-- Generated by tools/seed/gen_help_code_update.py --old-rev %s.\n\n' % rev)
        f.write('\n'.join(updates) + '\n')
    data = os.path.join(ROOT, 'tests', 'db', 'data', 'help_codes_%s.txt' % rev[:8])
    os.makedirs(os.path.dirname(data), exist_ok=True)
    with open(data, 'w', encoding='utf-8') as f:
        f.write('# Help codes of the seeded rows as the seed scripts of %s wrote them:\n' % rev)
        f.write('# the first eight digits of the row id and the code, by table.\n')
        f.write('# Written by tools/seed/gen_help_code_update.py; an upgrade test builds the old database from it.\n')
        f.write('\n'.join(fixture) + '\n')
    print('wrote %s: %d updates' % (os.path.relpath(script, ROOT), len(updates)))
    print('wrote %s: %d rows' % (os.path.relpath(data, ROOT), len(fixture) - len(HELP_TABLES)))


if __name__ == '__main__':
    main()
