-- Lumora workstation database: the complete current schema.
-- Run once on an empty database (one with no migration row), before the seed scripts.
-- Every statement is idempotent, so a database whose first start failed half-way can take it again.
-- Column order is part of the contract: backups copy rows by column position, and
-- backup_detail.table_ddl creates each table with the same columns in the same order.
-- Keep to what SQLite 3.15 understands (no UPSERT, window functions, RENAME COLUMN,
-- generated columns), and never put a ';' inside a statement except in a quoted literal.

/* ---------- patients and visits ---------- */

CREATE TABLE IF NOT EXISTS patient_infor (
  id              TEXT PRIMARY KEY NOT NULL,
  name            TEXT,
  sex             TEXT,
  birth           TEXT,
  phone_numer     TEXT,
  id_type_id      TEXT,
  id_number       TEXT,
  insurance_id    TEXT,
  ins_type        TEXT,
  nation          TEXT,
  contry_id       TEXT,
  religious_id    TEXT,
  occ_id          TEXT,
  special_group   TEXT,
  military_rank   TEXT,
  branch_service  TEXT,
  admin_div_1     TEXT,
  admin_div_2     TEXT,
  admin_div_3     TEXT,
  st_address      TEXT,
  comments        TEXT,
  create_date     TEXT,
  create_u_id     TEXT,
  modify_date     TEXT,
  modify_u_id     TEXT,
  deleted         INTEGER DEFAULT 0,
  retired         INTEGER DEFAULT 0,
  merged_to       TEXT
);
CREATE INDEX IF NOT EXISTS idx_patient_infor_create_date ON patient_infor (create_date);
CREATE INDEX IF NOT EXISTS idx_patient_infor_name ON patient_infor (name);

CREATE TABLE IF NOT EXISTS patient_status (
  id               TEXT PRIMARY KEY NOT NULL,
  patient_id       TEXT,
  allergies        TEXT,
  smoking          INTEGER DEFAULT 0,
  begin_smoke      INTEGER,
  disability       TEXT,
  disease_history  TEXT,
  genetic_disease  TEXT,
  create_date      TEXT,
  create_u_id      TEXT,
  modify_date      TEXT,
  modify_u_id      TEXT
);
CREATE INDEX IF NOT EXISTS idx_patient_status_patient ON patient_status (patient_id, create_date);

CREATE TABLE IF NOT EXISTS visit_infor (
  id             TEXT PRIMARY KEY NOT NULL,
  patient_id     TEXT,
  age            INTEGER,
  age_type       TEXT,
  c_age          REAL,
  dept_id        TEXT,
  admis_num      TEXT,
  admit_date     TEXT,
  admit_diag     TEXT,
  room_num       TEXT,
  bed_num        TEXT,
  route          TEXT,
  pregnancy      TEXT,
  LM_date        TEXT,
  inst_resi      TEXT,
  phys_name      TEXT,
  phys_phone     TEXT,
  self_complain  TEXT,
  state          TEXT,
  weight         INTEGER,
  size           INTEGER,
  alerts         TEXT,
  create_date    TEXT,
  create_u_id    TEXT,
  modify_date    TEXT,
  modify_u_id    TEXT,
  deleted        INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_visit_infor_patient ON visit_infor (patient_id, create_date);
CREATE INDEX IF NOT EXISTS idx_visit_infor_dept ON visit_infor (dept_id);

CREATE TABLE IF NOT EXISTS patient_app (
  id           TEXT PRIMARY KEY NOT NULL,
  patient_id   TEXT,
  req_date     TEXT,
  exp_date     TEXT,
  num          INTEGER,
  status       INTEGER DEFAULT 0,
  ws_id        TEXT,
  parts_id     TEXT,
  phys_id      TEXT,
  create_u_id  TEXT,
  create_date  TEXT,
  reason       TEXT,
  moved_to     TEXT
);
CREATE INDEX IF NOT EXISTS idx_patient_app_req_date ON patient_app (req_date, ws_id);
CREATE INDEX IF NOT EXISTS idx_patient_app_patient ON patient_app (patient_id);
CREATE INDEX IF NOT EXISTS idx_patient_app_parts ON patient_app (parts_id);

/* ---------- studies and images ---------- */

CREATE TABLE IF NOT EXISTS study_infor (
  id               TEXT PRIMARY KEY NOT NULL,
  patient_id       TEXT,
  visit_id         TEXT,
  study_num        TEXT,
  study_date       TEXT,
  modality         TEXT,
  wsid             TEXT,
  phys_id          TEXT,
  pt_ft_id         TEXT,
  request_id       TEXT,
  parts            TEXT,
  negative         TEXT,
  study_desc       TEXT,
  study_diag       TEXT,
  study_diag_comn  TEXT,
  create_date      TEXT,
  create_u_id      TEXT,
  modify_date      TEXT,
  modify_u_id      TEXT,
  deleted          INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_study_infor_patient ON study_infor (patient_id, create_date);
CREATE INDEX IF NOT EXISTS idx_study_infor_visit ON study_infor (visit_id);
CREATE INDEX IF NOT EXISTS idx_study_infor_study_num ON study_infor (study_num);
CREATE INDEX IF NOT EXISTS idx_study_infor_study_date ON study_infor (study_date);
CREATE INDEX IF NOT EXISTS idx_study_infor_deleted_date ON study_infor (deleted, study_date);
CREATE INDEX IF NOT EXISTS idx_study_infor_modality ON study_infor (modality);
CREATE INDEX IF NOT EXISTS idx_study_infor_phys ON study_infor (phys_id);
CREATE INDEX IF NOT EXISTS idx_study_infor_request ON study_infor (request_id);

-- A study's report as signed: version 1 is the signature, each later version an addendum. The
-- rows are kept as written; a study without a row is a draft.
CREATE TABLE IF NOT EXISTS report_sign (
  id          TEXT PRIMARY KEY NOT NULL,
  study_id    TEXT NOT NULL,
  version     INTEGER NOT NULL,
  study_desc  TEXT,
  study_diag  TEXT,
  negative    TEXT,
  addendum    TEXT,
  reason      TEXT,
  signer_id   TEXT NOT NULL,
  sign_date   TEXT NOT NULL,
  wsid        TEXT,
  pdf         BLOB,
  pdf_sha256  TEXT,
  pages       BLOB
);
CREATE UNIQUE INDEX IF NOT EXISTS uq_report_sign_study ON report_sign (study_id, version);

CREATE TABLE IF NOT EXISTS series_infor (
  id                TEXT PRIMARY KEY NOT NULL,
  study_id          TEXT,
  series_num        TEXT,
  parts_id          TEXT,
  laterality        TEXT,
  patient_pos       TEXT,
  anato_orien_type  TEXT,
  series_desc       TEXT,
  series_date       TEXT,
  operator          TEXT,
  p_phys_id         TEXT
);
CREATE INDEX IF NOT EXISTS idx_series_infor_study ON series_infor (study_id, series_num);
CREATE INDEX IF NOT EXISTS idx_series_infor_parts ON series_infor (parts_id);

CREATE TABLE IF NOT EXISTS media_infor (
  id              TEXT PRIMARY KEY NOT NULL,
  series_id       TEXT,
  media_type      TEXT,
  machine_id      TEXT,
  visual          INTEGER DEFAULT 0,
  file_path       TEXT,
  lossy_comp      INTEGER DEFAULT 0,
  comp_method     TEXT,
  comp_ratio      INTEGER,
  content_date    TEXT,
  acqu_num        TEXT,
  acqu_date       TEXT,
  icon_image      BLOB,
  print_selected  INTEGER DEFAULT 0,
  media_desc      TEXT
);
CREATE INDEX IF NOT EXISTS idx_media_infor_series ON media_infor (series_id, acqu_num);
CREATE INDEX IF NOT EXISTS idx_media_infor_machine ON media_infor (machine_id);

CREATE TABLE IF NOT EXISTS study_diag (
  id        TEXT PRIMARY KEY NOT NULL,
  study_id  TEXT,
  diag_num  INTEGER,
  diag_id   TEXT
);
CREATE INDEX IF NOT EXISTS idx_study_diag_study ON study_diag (study_id, diag_num);
CREATE INDEX IF NOT EXISTS idx_study_diag_diag ON study_diag (diag_id);

-- Marks drawn over a picture, as vector data (JSON) in the picture's pixels, with the picture's
-- calibration; the picture file itself is never changed.
CREATE TABLE IF NOT EXISTS media_annot (
  media_id     TEXT PRIMARY KEY NOT NULL,
  shapes       TEXT NOT NULL,
  mm_per_px    REAL DEFAULT 0,
  modify_date  TEXT,
  modify_u_id  TEXT
);

-- Per study: its report prints the pictures without their marks.
CREATE TABLE IF NOT EXISTS study_print_opt (
  study_id        TEXT PRIMARY KEY NOT NULL,
  print_original  INTEGER DEFAULT 0
);

-- Pictures of a patient's earlier studies printed in a study's report for comparison.
CREATE TABLE IF NOT EXISTS study_ref_media (
  id           TEXT PRIMARY KEY NOT NULL,
  study_id     TEXT NOT NULL,
  media_id     TEXT NOT NULL,
  create_date  TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS uq_study_ref_media ON study_ref_media (study_id, media_id);
CREATE INDEX IF NOT EXISTS idx_study_infor_patient_date ON study_infor (patient_id, study_date);

/* ---------- dictionaries ---------- */

CREATE TABLE IF NOT EXISTS dic_type (
  id            TEXT PRIMARY KEY NOT NULL,
  dic_code      TEXT,
  dic_name      TEXT,
  dic_sys       INTEGER DEFAULT 0,
  dic_sys_name  TEXT,
  dic_struct    INTEGER DEFAULT 0,
  key_type      INTEGER DEFAULT 0,
  stardand      TEXT,
  hide          INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_dic_type_sys_name ON dic_type (dic_sys_name);
CREATE INDEX IF NOT EXISTS idx_dic_type_code ON dic_type (dic_code);

-- A new entry is a leaf until a child is stored under it.
CREATE TABLE IF NOT EXISTS dic_data (
  id          TEXT PRIMARY KEY NOT NULL,
  type_id     TEXT,
  p_id        TEXT,
  layer       INTEGER,
  leaf        INTEGER DEFAULT 1,
  data_code   TEXT,
  data_value  TEXT,
  help_code   TEXT,
  st_value    TEXT,
  is_default  INTEGER DEFAULT 0,
  deleted     INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_dic_data_type_code ON dic_data (type_id, data_code);
CREATE INDEX IF NOT EXISTS idx_dic_data_parent ON dic_data (p_id, data_code);
CREATE INDEX IF NOT EXISTS idx_dic_data_type_layer ON dic_data (type_id, layer);

-- Seed rows only: the unique key lets a repeated seed run skip rows it already wrote.
CREATE TABLE IF NOT EXISTS dic_related (
  type_id       TEXT,
  data_level    INTEGER,
  relate_table  TEXT,
  relate_col    TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS uq_dic_related ON dic_related (type_id, data_level, relate_table, relate_col);

CREATE TABLE IF NOT EXISTS body_parts (
  id         TEXT PRIMARY KEY NOT NULL,
  modality   TEXT,
  gen_code   TEXT,
  name       TEXT,
  help_code  TEXT,
  sex        TEXT,
  price      TEXT,
  legend     BLOB,
  stoped     INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_body_parts_modality ON body_parts (modality, stoped);
CREATE INDEX IF NOT EXISTS idx_body_parts_gen_code ON body_parts (gen_code);

CREATE TABLE IF NOT EXISTS req_dept (
  id         TEXT PRIMARY KEY NOT NULL,
  gen_code   TEXT,
  name       TEXT,
  help_code  TEXT,
  disabled   INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_req_dept_gen_code ON req_dept (gen_code);

CREATE TABLE IF NOT EXISTS desc_lib (
  id        TEXT PRIMARY KEY NOT NULL,
  modality  TEXT,
  parts_id  TEXT,
  code      TEXT,
  title     TEXT,
  content   TEXT,
  freq      INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_desc_lib_parts ON desc_lib (parts_id, modality, code);
CREATE INDEX IF NOT EXISTS idx_desc_lib_modality ON desc_lib (modality);

CREATE TABLE IF NOT EXISTS diag_lib (
  id         TEXT PRIMARY KEY NOT NULL,
  parts_id   TEXT,
  code       TEXT,
  content    TEXT,
  help_code  TEXT,
  ICD_id     TEXT,
  freq       INTEGER DEFAULT 0,
  stoped     INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_diag_lib_parts ON diag_lib (parts_id, code);
CREATE INDEX IF NOT EXISTS idx_diag_lib_code ON diag_lib (code);
CREATE INDEX IF NOT EXISTS idx_diag_lib_help_code ON diag_lib (help_code);

CREATE TABLE IF NOT EXISTS diag_class (
  id    TEXT PRIMARY KEY NOT NULL,
  code  TEXT,
  name  TEXT
);
CREATE INDEX IF NOT EXISTS idx_diag_class_code ON diag_class (code);

CREATE TABLE IF NOT EXISTS diag_word (
  id         TEXT PRIMARY KEY NOT NULL,
  class_id   TEXT,
  code       TEXT,
  content    TEXT,
  help_code  TEXT,
  freq       INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_diag_word_class ON diag_word (class_id, code);
CREATE INDEX IF NOT EXISTS idx_diag_word_code ON diag_word (code);
CREATE INDEX IF NOT EXISTS idx_diag_word_help_code ON diag_word (help_code);

/* ---------- users and settings ---------- */

CREATE TABLE IF NOT EXISTS user_list (
  id            TEXT PRIMARY KEY NOT NULL,
  code          TEXT,
  logon_name    TEXT,
  first_name    TEXT,
  last_name     TEXT,
  display_name  TEXT,
  duty          TEXT,
  password      TEXT,
  system        INTEGER DEFAULT 0,
  disabled      INTEGER DEFAULT 0,
  create_date   TEXT
);
CREATE INDEX IF NOT EXISTS idx_user_list_code ON user_list (code);
CREATE INDEX IF NOT EXISTS idx_user_list_logon_name ON user_list (logon_name);

CREATE TABLE IF NOT EXISTS user_auth (
  id       TEXT PRIMARY KEY NOT NULL,
  uid      TEXT,
  func_id  TEXT,
  allow    INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_user_auth_uid ON user_auth (uid, func_id);
CREATE INDEX IF NOT EXISTS idx_user_auth_func ON user_auth (func_id);

CREATE TABLE IF NOT EXISTS sys_infor (
  id        TEXT PRIMARY KEY NOT NULL,
  sys_code  TEXT,
  title     TEXT,
  content   TEXT
);
CREATE INDEX IF NOT EXISTS idx_sys_infor_code ON sys_infor (sys_code);

CREATE TABLE IF NOT EXISTS require_table (
  id       TEXT PRIMARY KEY NOT NULL,
  name     TEXT,
  display  TEXT,
  sort     INTEGER
);
CREATE INDEX IF NOT EXISTS idx_require_table_name ON require_table (name);

CREATE TABLE IF NOT EXISTS require_field (
  id        TEXT PRIMARY KEY NOT NULL,
  table_id  TEXT,
  field     TEXT,
  name      TEXT,
  required  INTEGER DEFAULT 0,
  sort      INTEGER
);
CREATE INDEX IF NOT EXISTS idx_require_field_table ON require_field (table_id, sort);

-- Seed rows only: the unique key lets a repeated seed run skip rows it already wrote.
CREATE TABLE IF NOT EXISTS require_ctrl (
  field_id   TEXT,
  form       TEXT,
  control    TEXT,
  ctrl_type  TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS uq_require_ctrl ON require_ctrl (field_id, form, control);
CREATE INDEX IF NOT EXISTS idx_require_ctrl_form ON require_ctrl (form);

/* ---------- reports and queries ---------- */

CREATE TABLE IF NOT EXISTS print_fmt (
  id          TEXT PRIMARY KEY NOT NULL,
  code        TEXT,
  name        TEXT,
  template    INTEGER DEFAULT 0,
  machine_id  TEXT,
  temp_id     TEXT,
  format      BLOB,
  is_default  INTEGER DEFAULT 0,
  pic_amt     INTEGER,
  picture     BLOB
);
CREATE INDEX IF NOT EXISTS idx_print_fmt_machine ON print_fmt (template, machine_id, code);

CREATE TABLE IF NOT EXISTS query_list (
  id              TEXT PRIMARY KEY NOT NULL,
  code            TEXT,
  name            TEXT,
  title           TEXT,
  description     TEXT,
  sql_txt         TEXT,
  font_name       TEXT,
  font_size       INTEGER,
  font_color      INTEGER,
  row_height      INTEGER,
  auto_fit_width  INTEGER DEFAULT 0,
  multi_title     INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_query_list_code ON query_list (code);

CREATE TABLE IF NOT EXISTS query_param (
  id             TEXT PRIMARY KEY NOT NULL,
  query_id       TEXT,
  name           TEXT,
  param_name     TEXT,
  data_type      TEXT,
  defualt_value  TEXT,
  init_sql       TEXT
);
CREATE INDEX IF NOT EXISTS idx_query_param_query ON query_param (query_id);

-- One settings row per result column; a row written without is_visible keeps its column shown.
CREATE TABLE IF NOT EXISTS query_col (
  query_id     TEXT,
  col_index    INTEGER,
  col_name     TEXT,
  col_width    INTEGER,
  data_fmt     TEXT,
  alignment    INTEGER DEFAULT 0,
  title_align  INTEGER DEFAULT 0,
  is_visible   INTEGER DEFAULT 1
);
CREATE UNIQUE INDEX IF NOT EXISTS uq_query_col ON query_col (query_id, col_index);

/* ---------- sending to the picture archive (DICOM) ---------- */

-- The archive nodes this station sends to.
CREATE TABLE IF NOT EXISTS dicom_node (
  id          VARCHAR(36) PRIMARY KEY NOT NULL,
  name        TEXT,
  ae_title    TEXT,
  host        TEXT,
  port        INTEGER,
  auto_send   TINYINT(1) DEFAULT 0,
  create_date DATETIME,
  modify_date DATETIME
);

-- The identity an object keeps from its first sending on: one UID per study, series, picture and
-- report, so that sending again updates the archive rather than adding copies.
CREATE TABLE IF NOT EXISTS dicom_uid (
  id      VARCHAR(36) PRIMARY KEY NOT NULL,
  ref_id  VARCHAR(36) NOT NULL,
  kind    TEXT NOT NULL,
  uid     TEXT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS uq_dicom_uid ON dicom_uid (ref_id, kind);

-- Studies waiting to be sent, being sent, sent or failed, one row per study and node.
CREATE TABLE IF NOT EXISTS dicom_queue (
  id          VARCHAR(36) PRIMARY KEY NOT NULL,
  study_id    VARCHAR(36) NOT NULL,
  node_id     VARCHAR(36) NOT NULL,
  state       TEXT NOT NULL,
  attempts    INTEGER DEFAULT 0,
  last_error  TEXT,
  queued_date DATETIME,
  next_try    DATETIME,
  done_date   DATETIME
);
CREATE UNIQUE INDEX IF NOT EXISTS uq_dicom_queue ON dicom_queue (study_id, node_id);

-- Which kind of object a workstation type's pictures and clips become, and their modality.
CREATE TABLE IF NOT EXISTS dicom_class (
  id           VARCHAR(36) PRIMARY KEY NOT NULL,
  type_id      VARCHAR(36) NOT NULL,
  modality     TEXT NOT NULL,
  image_class  TEXT NOT NULL,
  video_class  TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS uq_dicom_class ON dicom_class (type_id);

/* ---------- the hospital's worklist (DICOM) ---------- */

-- The scheduled procedure steps the worklist answered last; they stay until the next answer.
CREATE TABLE IF NOT EXISTS worklist_entry (
  id             VARCHAR(36) PRIMARY KEY NOT NULL,
  pat_ident      TEXT,
  name           TEXT,
  sex            TEXT,
  birth          TEXT,
  accession_num  TEXT,
  req_proc_id    TEXT,
  req_proc_desc  TEXT,
  sps_id         TEXT,
  sps_desc       TEXT,
  study_uid      TEXT,
  sched_date     TEXT,
  sched_time     TEXT,
  ref_phys       TEXT,
  req_service    TEXT,
  modality       TEXT,
  station_ae     TEXT,
  fetch_date     DATETIME
);
CREATE INDEX IF NOT EXISTS idx_worklist_entry_date ON worklist_entry (sched_date);

-- The hospital's order a study performs: the patient's ID there, the accession number, the
-- procedure and step IDs and the Study Instance UID the archive files it under; and the
-- performed procedure step reported for it (mpps_wanted: what is to be reported next,
-- mpps_sent: what the node acknowledged).
CREATE TABLE IF NOT EXISTS study_order (
  id             VARCHAR(36) PRIMARY KEY NOT NULL,
  study_id       VARCHAR(36) NOT NULL,
  patient_id     VARCHAR(36),
  pat_ident      TEXT,
  accession_num  TEXT,
  req_proc_id    TEXT,
  req_proc_desc  TEXT,
  sps_id         TEXT,
  sps_desc       TEXT,
  study_uid      TEXT,
  mpps_uid       TEXT,
  mpps_wanted    TEXT,
  mpps_sent      TEXT,
  create_date    DATETIME
);
CREATE UNIQUE INDEX IF NOT EXISTS uq_study_order_study ON study_order (study_id);
CREATE INDEX IF NOT EXISTS idx_study_order_ident ON study_order (pat_ident);
CREATE INDEX IF NOT EXISTS idx_study_order_accession ON study_order (accession_num, sps_id);
/* ---------- audit trail ---------- */

-- Who did what to which patient: rows are only ever appended (the program installs triggers that
-- refuse an update or delete), and each row's hash covers the previous row's hash and its own
-- fields, so a removed, altered or reordered row breaks the chain.
CREATE TABLE IF NOT EXISTS audit_log (
  seq         INTEGER PRIMARY KEY,
  log_time    TEXT NOT NULL,
  user_id     TEXT,
  user_name   TEXT,
  ws_id       TEXT,
  action      TEXT NOT NULL,
  patient_id  TEXT,
  study_id    TEXT,
  detail      TEXT,
  hash        TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_audit_log_patient ON audit_log (patient_id, seq);
CREATE INDEX IF NOT EXISTS idx_audit_log_time ON audit_log (log_time);

/* ---------- backup groups and migrations ---------- */

-- Same declaration as the copy a backup file gets.
CREATE TABLE IF NOT EXISTS backup_item (
  [id]       VARCHAR(36) PRIMARY KEY NOT NULL,
  [code]     VARCHAR(10),
  [name]     VARCHAR(50),
  [default]  TINYINT(1) DEFAULT 0
);

CREATE TABLE IF NOT EXISTS backup_detail (
  item_id     TEXT,
  table_name  TEXT,
  table_ddl   TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS uq_backup_detail ON backup_detail (item_id, table_name);

/* ---------- pieces of the study numbers and patient names, for searches anywhere in them ----------
   Every three-character piece (A-Z folded to a-z, as LIKE folds them) with the rowid of its row,
   kept by the triggers below; a search for a text of three characters or more looks up its pieces
   here and checks LIKE only on the rows they name. Built from the rows, never backed up. */
CREATE TABLE IF NOT EXISTS study_num_gram (
  gram  TEXT NOT NULL,
  rid   INTEGER NOT NULL,
  PRIMARY KEY (gram, rid)
) WITHOUT ROWID;

-- How many rows hold each piece: the rarest pieces of a key are looked up first.
CREATE TABLE IF NOT EXISTS study_num_gram_count (
  gram  TEXT PRIMARY KEY NOT NULL,
  n     INTEGER NOT NULL
) WITHOUT ROWID;

CREATE TRIGGER IF NOT EXISTS study_num_gram_insert AFTER INSERT ON study_infor
WHEN length(new.study_num) >= 3
BEGIN
  INSERT OR IGNORE INTO study_num_gram (gram, rid)
  WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(new.study_num) - 2)
  SELECT substr(lower(new.study_num), n, 3), new.rowid FROM p;
  INSERT OR IGNORE INTO study_num_gram_count (gram, n)
  WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(new.study_num) - 2)
  SELECT substr(lower(new.study_num), n, 3), 0 FROM p;
  UPDATE study_num_gram_count SET n = n + 1 WHERE gram IN (
    WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(new.study_num) - 2)
    SELECT substr(lower(new.study_num), n, 3) FROM p);
END;

CREATE TRIGGER IF NOT EXISTS study_num_gram_delete AFTER DELETE ON study_infor
WHEN length(old.study_num) >= 3
BEGIN
  DELETE FROM study_num_gram WHERE rid = old.rowid AND gram IN (
    WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(old.study_num) - 2)
    SELECT substr(lower(old.study_num), n, 3) FROM p);
  UPDATE study_num_gram_count SET n = n - 1 WHERE gram IN (
    WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(old.study_num) - 2)
    SELECT substr(lower(old.study_num), n, 3) FROM p WHERE length(old.study_num) >= 3);
END;

CREATE TRIGGER IF NOT EXISTS study_num_gram_update AFTER UPDATE OF study_num ON study_infor
WHEN old.study_num IS NOT new.study_num
BEGIN
  DELETE FROM study_num_gram WHERE rid = old.rowid AND gram IN (
    WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(old.study_num) - 2)
    SELECT substr(lower(old.study_num), n, 3) FROM p);
  UPDATE study_num_gram_count SET n = n - 1 WHERE gram IN (
    WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(old.study_num) - 2)
    SELECT substr(lower(old.study_num), n, 3) FROM p WHERE length(old.study_num) >= 3);
  INSERT OR IGNORE INTO study_num_gram (gram, rid)
  WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(new.study_num) - 2)
  SELECT substr(lower(new.study_num), n, 3), new.rowid FROM p WHERE length(new.study_num) >= 3;
  INSERT OR IGNORE INTO study_num_gram_count (gram, n)
  WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(new.study_num) - 2)
  SELECT substr(lower(new.study_num), n, 3), 0 FROM p WHERE length(new.study_num) >= 3;
  UPDATE study_num_gram_count SET n = n + 1 WHERE gram IN (
    WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(new.study_num) - 2)
    SELECT substr(lower(new.study_num), n, 3) FROM p WHERE length(new.study_num) >= 3);
END;

CREATE TABLE IF NOT EXISTS patient_name_gram (
  gram  TEXT NOT NULL,
  rid   INTEGER NOT NULL,
  PRIMARY KEY (gram, rid)
) WITHOUT ROWID;

-- How many rows hold each piece: the rarest pieces of a key are looked up first.
CREATE TABLE IF NOT EXISTS patient_name_gram_count (
  gram  TEXT PRIMARY KEY NOT NULL,
  n     INTEGER NOT NULL
) WITHOUT ROWID;

CREATE TRIGGER IF NOT EXISTS patient_name_gram_insert AFTER INSERT ON patient_infor
WHEN length(new.name) >= 3
BEGIN
  INSERT OR IGNORE INTO patient_name_gram (gram, rid)
  WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(new.name) - 2)
  SELECT substr(lower(new.name), n, 3), new.rowid FROM p;
  INSERT OR IGNORE INTO patient_name_gram_count (gram, n)
  WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(new.name) - 2)
  SELECT substr(lower(new.name), n, 3), 0 FROM p;
  UPDATE patient_name_gram_count SET n = n + 1 WHERE gram IN (
    WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(new.name) - 2)
    SELECT substr(lower(new.name), n, 3) FROM p);
END;

CREATE TRIGGER IF NOT EXISTS patient_name_gram_delete AFTER DELETE ON patient_infor
WHEN length(old.name) >= 3
BEGIN
  DELETE FROM patient_name_gram WHERE rid = old.rowid AND gram IN (
    WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(old.name) - 2)
    SELECT substr(lower(old.name), n, 3) FROM p);
  UPDATE patient_name_gram_count SET n = n - 1 WHERE gram IN (
    WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(old.name) - 2)
    SELECT substr(lower(old.name), n, 3) FROM p WHERE length(old.name) >= 3);
END;

CREATE TRIGGER IF NOT EXISTS patient_name_gram_update AFTER UPDATE OF name ON patient_infor
WHEN old.name IS NOT new.name
BEGIN
  DELETE FROM patient_name_gram WHERE rid = old.rowid AND gram IN (
    WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(old.name) - 2)
    SELECT substr(lower(old.name), n, 3) FROM p);
  UPDATE patient_name_gram_count SET n = n - 1 WHERE gram IN (
    WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(old.name) - 2)
    SELECT substr(lower(old.name), n, 3) FROM p WHERE length(old.name) >= 3);
  INSERT OR IGNORE INTO patient_name_gram (gram, rid)
  WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(new.name) - 2)
  SELECT substr(lower(new.name), n, 3), new.rowid FROM p WHERE length(new.name) >= 3;
  INSERT OR IGNORE INTO patient_name_gram_count (gram, n)
  WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(new.name) - 2)
  SELECT substr(lower(new.name), n, 3), 0 FROM p WHERE length(new.name) >= 3;
  UPDATE patient_name_gram_count SET n = n + 1 WHERE gram IN (
    WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < length(new.name) - 2)
    SELECT substr(lower(new.name), n, 3) FROM p WHERE length(new.name) >= 3);
END;

/* English captions of the seed rows, shown when the program runs in English */
CREATE TABLE IF NOT EXISTS caption_en (
  zh  TEXT PRIMARY KEY NOT NULL,
  en  TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS db_migrations (
  version     INTEGER PRIMARY KEY,
  name        TEXT,
  applied_at  TEXT
);
