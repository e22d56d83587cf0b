-- The pieces of the study numbers and patient names that searches anywhere in them look up: the
-- tables and the triggers that keep them (as in schema.sql), then the pieces of the rows already
-- stored, written in order, in the one transaction of this script.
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

DELETE FROM study_num_gram;
INSERT OR IGNORE INTO study_num_gram (gram, rid)
WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < (SELECT max(length(study_num)) FROM study_infor) - 2)
SELECT substr(lower(t.study_num), p.n, 3), t.rowid FROM study_infor t, p WHERE p.n <= length(t.study_num) - 2 ORDER BY 1, 2;
DELETE FROM study_num_gram_count;
INSERT INTO study_num_gram_count (gram, n) SELECT gram, count(*) FROM study_num_gram GROUP BY gram;

DELETE FROM patient_name_gram;
INSERT OR IGNORE INTO patient_name_gram (gram, rid)
WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < (SELECT max(length(name)) FROM patient_infor) - 2)
SELECT substr(lower(t.name), p.n, 3), t.rowid FROM patient_infor t, p WHERE p.n <= length(t.name) - 2 ORDER BY 1, 2;
DELETE FROM patient_name_gram_count;
INSERT INTO patient_name_gram_count (gram, n) SELECT gram, count(*) FROM patient_name_gram GROUP BY gram;
