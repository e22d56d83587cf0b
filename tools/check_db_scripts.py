#!/usr/bin/env python3
"""Checks the database scripts (resources/db/schema.sql and seed/*.sql) the way the program
runs them: split on ';' outside single quotes with comments dropped, one statement at a time,
one transaction per file. Also checks the seed rows against what the program relies on.

Usage: check_db_scripts.py DB_FOLDER WORK_FOLDER
Writes WORK_FOLDER/saved_queries.sql (every saved query with its placeholders filled in) for
the encrypted run of check_db_scripts.sh. Exits non-zero with a message on the first problem.
"""
import os
import re
import sqlite3
import sys

FIXED = {
    'sex type': '1FAF8E49-07D0-4E42-A532-8DB4CB5D1BB5',
    'permission type': 'FE03F8B8-7377-4E6C-9793-9B0B469B518F',
    'default workstation type': 'F708652A-4DB0-4709-BF14-25F2B57E28A7',
}
SYS_NAMES = ['sex', 'id_type', 'insurance', 'military', 'branch', 'contry', 'occupation', 'nation',
             'religious', 'special', 'admin_div', 'route', 'pregnancy', 'age_type', 'negative',
             'laterality', 'patient_pos', 'anato_orien_type', 'dev_type', 'study_room', 'sys_func']
BUTTONS = ['btnStudy', 'btnPInfor', 'btnAppoint', 'btnStatRpt', 'btnSearch', 'btnMedia', 'btnDataDic',
           'btnUserMan', 'btnReqDept', 'btnSysParam', 'btnDBMan', 'btnCapSet', 'btnRepDesign',
           'btnBodyList', 'btnDescDic', 'btnDiagDic', 'btnAuditLog',
           # a study window button: signing a report
           'btnSign']
SETTINGS = ['hospital_name', 'hospital_en_name', 'hospital_address', 'study_dept', 'dept_contact',
            'advert', 'snum_rule_date', 'snum_rule_ws', 'snum_rule_len']
REQUIRED_TABLES = ['patient_infor', 'patient_status', 'visit_infor', 'study_infor', 'series_infor']
NOT_BACKED_UP = {'backup_item', 'backup_detail', 'db_migrations', 'caption_en', 'dicom_queue', 'dicom_class',
                 'worklist_entry',
                 'study_num_gram', 'patient_name_gram', 'study_num_gram_count', 'patient_name_gram_count'}
GUID = re.compile(r'^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$')


class CheckError(Exception):
    pass


def check(cond, msg):
    if not cond:
        raise CheckError(msg)


TRIGGER = re.compile(r'\s*CREATE\s+(TEMP\s+|TEMPORARY\s+)?TRIGGER\b', re.I)
BODY_END = re.compile(r';\s*END\s*$', re.I)


def split_sql(text):
    """The program's splitter, rule for rule."""
    out, cur, in_quote, i, n = [], [], False, 0, len(text)

    def push():
        s = ''.join(cur).strip(' \t\r\n\x00\x0b\x0c')
        if s:
            out.append(s)
        cur.clear()

    while i < n:
        c = text[i]
        if not in_quote and c == '-' and i + 1 < n and text[i + 1] == '-':
            while i < n and text[i] != '\n':
                i += 1
            continue
        if not in_quote and c == '/' and i + 1 < n and text[i + 1] == '*':
            end = text.find('*/', i + 2)
            i = n if end < 0 else end + 2
            continue
        if c == "'":
            cur.append(c)
            if in_quote and i + 1 < n and text[i + 1] == "'":
                cur.append("'")
                i += 2
                continue
            in_quote = not in_quote
        elif not in_quote and c == ';':
            # a trigger's body holds statements of its own: its ';' ends the trigger only after END
            body = ''.join(cur)
            if TRIGGER.match(body) and not BODY_END.search(body):
                cur.append(c)
            else:
                push()
        else:
            cur.append(c)
        i += 1
    push()
    return out


def sqlite_statement_count(text):
    """How many statements SQLite's own tokenizer sees (comment-only pieces not counted)."""
    count, start = 0, 0
    for i, c in enumerate(text):
        if c != ';':
            continue
        piece = text[start:i + 1]
        if sqlite3.complete_statement(piece):
            if split_sql(piece):
                count += 1
            start = i + 1
    rest = text[start:]
    if split_sql(rest):
        count += 1
    return count


def read_script(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data.startswith(b'\xef\xbb\xbf'):
        data = data[3:]
    return data.decode('utf-8').replace('\r\n', '\n').replace('\n', '\r\n')


def script_files(db_dir):
    seed_dir = os.path.join(db_dir, 'seed')
    seeds = sorted((f for f in os.listdir(seed_dir) if f.lower().endswith('.sql')), key=str.lower)
    return [os.path.join(db_dir, 'schema.sql')] + [os.path.join(seed_dir, f) for f in seeds]


def run_scripts(con, files):
    for path in files:
        text = read_script(path)
        stmts = split_sql(text)
        name = os.path.basename(path)
        expected = sqlite_statement_count(text)
        check(len(stmts) == expected,
              f'{name}: the splitter finds {len(stmts)} statements, SQLite {expected}')
        con.execute('BEGIN')
        for s in stmts:
            try:
                con.execute(s)
            except (sqlite3.Error, sqlite3.Warning) as e:
                con.execute('ROLLBACK')
                raise CheckError(f'{name}: {e}\n  in: {s[:300]}')
        con.execute('COMMIT')


def table_counts(con):
    names = [r[0] for r in con.execute("select name from sqlite_master where type='table' order by name")]
    return {t: con.execute(f'select count(*) from [{t}]').fetchone()[0] for t in names}


def columns(con, table):
    return [(r[1], r[2].upper(), r[5]) for r in con.execute(f'pragma table_info([{table}])')]


def check_backup(con):
    tables = {t for t in table_counts(con)} - NOT_BACKED_UP
    seen = {}
    for item_id, table, ddl in con.execute('select item_id, table_name, table_ddl from backup_detail'):
        check(table not in seen, f'backup: table {table} in two groups')
        seen[table] = item_id
        check(con.execute('select count(*) from backup_item where id=?', (item_id,)).fetchone()[0] == 1,
              f'backup: {table} belongs to no group')
        stmts = split_sql(ddl)
        check(len(stmts) == 1, f'backup: DDL of {table} is {len(stmts)} statements')
        scratch = sqlite3.connect(':memory:')
        scratch.execute(stmts[0])
        created = [r[0] for r in scratch.execute("select name from sqlite_master where type='table'")]
        check(created == [table], f'backup: DDL of {table} creates {created}')
        check(columns(scratch, table) == columns(con, table),
              f'backup: DDL of {table} differs from schema.sql:\n  {columns(scratch, table)}\n  {columns(con, table)}')
        scratch.close()
    check(set(seen) == tables, f'backup: tables in no group: {sorted(tables - set(seen))}')


def one(con, sql, args=()):
    return con.execute(sql, args).fetchone()


def check_seed(con):
    for name in SYS_NAMES:
        check(one(con, 'select count(*) from dic_type where dic_sys_name=?', (name,))[0] == 1,
              f'dictionary {name} missing or repeated')
    check(one(con, 'select dic_sys_name from dic_type where id=?', (FIXED['sex type'],)) == ('sex',),
          'sex type id')
    row = one(con, 'select dic_sys_name, dic_struct from dic_type where id=?', (FIXED['permission type'],))
    check(row == ('sys_func', 1), f'permission type: {row}')
    row = one(con, "select dt.dic_sys_name from dic_data dd, dic_type dt where dt.id=dd.type_id and dd.id=?",
              (FIXED['default workstation type'],))
    check(row == ('dev_type',), 'default workstation type is not a dev_type entry')

    # Every id is a GUID in the program's form.
    for t in ['dic_type', 'dic_data', 'body_parts', 'req_dept', 'desc_lib', 'diag_lib', 'diag_class',
              'diag_word', 'user_list', 'sys_infor', 'require_table', 'require_field', 'query_list',
              'query_param', 'backup_item']:
        for (i,) in con.execute(f'select id from {t}'):
            check(isinstance(i, str) and GUID.match(i), f'{t}: id {i!r} is not an upper-case GUID')

    # Functions: a module level and the buttons below it.
    funcs = con.execute("select dd.st_value, dd.layer, p.layer from dic_data dd join dic_data p on p.id=dd.p_id "
                        "where dd.type_id=? and dd.st_value is not null", (FIXED['permission type'],)).fetchall()
    check(sorted(f[0] for f in funcs) == sorted(BUTTONS), f'functions: {sorted(f[0] for f in funcs)}')
    check(all(f[1] == 2 and f[2] == 1 for f in funcs), 'functions must sit under a module')
    check(one(con, "select count(*) from dic_data where type_id=? and layer=1 and p_id=?",
              (FIXED['permission type'],) * 2)[0] >= 1, 'no permission module')

    def codes(sys_name):
        return [r[0] for r in con.execute(
            'select dd.data_code from dic_type dt, dic_data dd where dt.id=dd.type_id and dt.dic_sys_name=? '
            'order by dd.data_code', (sys_name,))]
    check(codes('nation')[:56] == [f'{i:02d}' for i in range(1, 57)], 'nation codes 01..56')
    check({'01', '02', '03'} <= set(codes('negative')), 'negative codes')
    check(codes('age_type') == ['1', '2', '3'], 'age_type codes')
    check({'1', '2'} <= set(codes('sex')), 'sex codes')
    check('04' in codes('id_type'), 'id_type 04 (military)')

    # Within one list, codes and help codes do not repeat; at most one default.
    for (tid, name, struct) in con.execute('select id, dic_sys_name, dic_struct from dic_type'):
        # Codes are unique in the whole dictionary; help codes among the entries of one list.
        group = 'p_id' if struct == 1 else 'type_id'
        for col, by in [('data_code', 'type_id'), ('help_code', group)]:
            dup = one(con, f'select {col}, count(*) from dic_data where type_id=? group by {by}, {col} '
                           'having count(*)>1', (tid,))
            check(dup is None, f'{name}: repeated {col} {dup}')
        dup = one(con, f'select {group} from dic_data where type_id=? and is_default=1 group by {group} '
                       'having count(*)>1', (tid,))
        check(dup is None, f'{name}: more than one default')

    # Administrative divisions: three levels, each below an entry of the level above.
    adm = one(con, "select id from dic_type where dic_sys_name='admin_div'")[0]
    for lv in (1, 2, 3):
        n = one(con, 'select count(*) from dic_data where type_id=? and layer=?', (adm, lv))[0]
        check(n > 30, f'admin_div level {lv}: only {n} entries')
    check(one(con, 'select count(*) from dic_data where type_id=? and layer=1 and p_id<>?', (adm, adm))[0] == 0,
          'admin_div level 1 must hang below the type')
    for lv in (2, 3):
        bad = one(con, 'select count(*) from dic_data c left join dic_data p on p.id=c.p_id '
                       'where c.type_id=? and c.layer=? and (p.id is null or p.layer<>?)', (adm, lv, lv - 1))[0]
        check(bad == 0, f'admin_div level {lv}: {bad} entries without a parent one level up')
    bad = one(con, 'select count(*) from dic_data p where type_id=? and leaf=0 and not exists '
                   '(select 1 from dic_data c where c.p_id=p.id)', (adm,))[0]
    check(bad == 0, 'admin_div: entries marked as having children have none')

    # Administrator: system account, no built-in password.
    admins = con.execute('select password from user_list where system=1').fetchall()
    check(len(admins) == 1 and (admins[0][0] or '') == '', 'one administrator with an empty password')

    found = {r[0] for r in con.execute('select sys_code from sys_infor')}
    check(set(SETTINGS) <= found, f'settings missing: {set(SETTINGS) - found}')
    rules = dict(con.execute("select sys_code, content from sys_infor where sys_code like 'snum_rule_%'"))
    check(rules == {'snum_rule_date': '1', 'snum_rule_ws': '0', 'snum_rule_len': '4'}, f'number rules {rules}')

    # Required fields name real columns; controls point at real fields.
    schema_cols = {t: {c[0] for c in columns(con, t)} for t in table_counts(con)}
    tables = [r[0] for r in con.execute('select name from require_table order by sort')]
    check(tables == REQUIRED_TABLES, f'require_table: {tables}')
    for table, field in con.execute('select rt.name, rf.field from require_table rt, require_field rf '
                                    'where rt.id=rf.table_id'):
        check(field in schema_cols[table], f'require_field: {table}.{field} is no column')
    check(one(con, 'select count(*) from require_ctrl rc left join require_field rf on rf.id=rc.field_id '
                   'where rf.id is null')[0] == 0, 'require_ctrl rows without a field')
    forms = {r[0] for r in con.execute('select distinct form from require_ctrl')}
    check(forms == {'frmPatientInfor', 'frmPatientStatus', 'frmVisitInfor', 'frmStudyReport'}, f'forms {forms}')

    # Deletion tests name real columns; every reference keyword has rows.
    for key, table, col in con.execute('select type_id, relate_table, relate_col from dic_related'):
        check(col in schema_cols.get(table, ()), f'dic_related: {table}.{col} is no column')
        check(key in ('data_type', 'user_id', 'dept_id', 'parts_id', 'diag_id') or
              one(con, 'select count(*) from dic_type where id=?', (key,))[0] == 1, f'dic_related: unknown {key}')
    for key in ('data_type', 'user_id', 'dept_id', 'parts_id', 'diag_id'):
        check(one(con, 'select count(*) from dic_related where type_id=?', (key,))[0] > 0, f'dic_related: no {key}')

    # Clinical seeds: body parts of the default type, codes unique where the windows demand it.
    check(one(con, 'select count(*) from body_parts where modality=?', (FIXED['default workstation type'],))[0] >= 5,
          'too few body parts for the default workstation type')
    check(one(con, "select count(*) from body_parts bp left join dic_data dd on dd.id=bp.modality "
                   "where dd.id is null")[0] == 0, 'body part of an unknown workstation type')
    for table, cols in [('body_parts', ['gen_code', 'name', 'help_code']), ('req_dept', ['gen_code', 'name', 'help_code']),
                        ('diag_lib', ['code', 'help_code']), ('diag_word', ['code', 'help_code'])]:
        for col in cols:
            dup = one(con, f'select {col} from {table} group by {col} having count(*)>1')
            check(dup is None, f'{table}: repeated {col} {dup}')
    for table in ('desc_lib', 'diag_lib'):
        check(one(con, f'select count(*) from {table} t left join body_parts bp on bp.id=t.parts_id '
                       'where bp.id is null')[0] == 0, f'{table}: unknown body part')
    check(one(con, 'select count(*) from desc_lib d join body_parts bp on bp.id=d.parts_id '
                   'where d.modality<>bp.modality')[0] == 0, 'desc_lib: modality differs from its body part')
    dup = one(con, 'select parts_id, title from desc_lib group by parts_id, title having count(*)>1')
    check(dup is None, f'desc_lib: repeated title {dup}')


def saved_queries(con):
    """Each saved query with its placeholders replaced by the stored values, as the program does."""
    out = []
    for qid, name, sql in con.execute('select id, name, sql_txt from query_list order by code'):
        params = con.execute('select param_name, defualt_value from query_param where query_id=? order by rowid',
                             (qid,)).fetchall()
        check(len(params) > 0, f'query {name}: no parameters')
        for param, value in params:
            check(param in sql, f'query {name}: placeholder {param} not used')
            sql = sql.replace(param, value or '')
        check(len(split_sql(sql)) == 1, f'query {name}: not one statement')
        try:
            con.execute(sql).fetchall()
        except sqlite3.Error as e:
            raise CheckError(f'query {name}: {e}')
        n = len(con.execute(sql).description)
        ncols = one(con, 'select count(*) from query_col where query_id=?', (qid,))[0]
        check(n == ncols, f'query {name}: {n} result columns, {ncols} column settings')
        out.append(sql)
    check(len(out) >= 4, 'fewer than four saved queries')
    return out


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    db_dir, work = sys.argv[1], sys.argv[2]
    files = script_files(db_dir)
    try:
        con = sqlite3.connect(os.path.join(work, 'plain.db'), isolation_level=None)
        run_scripts(con, files)
        first = table_counts(con)
        # A first start that failed half-way runs everything again on the same file.
        run_scripts(con, files)
        check(table_counts(con) == first, 'running the scripts twice changes the row counts')
        check_backup(con)
        check_seed(con)
        queries = saved_queries(con)
    except CheckError as e:
        print(f'FAIL: {e}', file=sys.stderr)
        return 1
    with open(os.path.join(work, 'saved_queries.sql'), 'w', encoding='utf-8') as f:
        for q in queries:
            f.write(q + ';\n')
    with open(os.path.join(work, 'counts.txt'), 'w') as f:
        for t, n in sorted(first.items()):
            f.write(f'{t}|{n}\n')
    for path in files:
        print(f'ok  {os.path.basename(path)}: {len(split_sql(read_script(path)))} statements')
    print(f'ok  {sum(first.values())} rows in {len(first)} tables, re-run adds none, backup DDL matches')
    return 0


if __name__ == '__main__':
    sys.exit(main())
