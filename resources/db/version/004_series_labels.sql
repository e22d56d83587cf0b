-- The series panel of the study report window shows its fields with marked labels, as the
-- other record windows do: a database seeded before gets the rows of those controls.

INSERT OR IGNORE INTO require_ctrl (field_id, form, control, ctrl_type) VALUES ('33B58537-06D0-515A-8F39-A942D098EDB1', 'frmStudyReport', 'tsLblBodyPart', 'lbl');
INSERT OR IGNORE INTO require_ctrl (field_id, form, control, ctrl_type) VALUES ('33B58537-06D0-515A-8F39-A942D098EDB1', 'frmStudyReport', 'DBLCbbEhBodyPart', 'cbb');
INSERT OR IGNORE INTO require_ctrl (field_id, form, control, ctrl_type) VALUES ('1ABF2D1C-54AF-557C-99F9-326C69FD8252', 'frmStudyReport', 'tsLblLaterality', 'lbl');
INSERT OR IGNORE INTO require_ctrl (field_id, form, control, ctrl_type) VALUES ('1ABF2D1C-54AF-557C-99F9-326C69FD8252', 'frmStudyReport', 'DBLCbbEhLaterality', 'cbb');
INSERT OR IGNORE INTO require_ctrl (field_id, form, control, ctrl_type) VALUES ('3E11F379-FF20-5D6E-902A-CC0A3F457226', 'frmStudyReport', 'tsLblPPos', 'lbl');
INSERT OR IGNORE INTO require_ctrl (field_id, form, control, ctrl_type) VALUES ('3E11F379-FF20-5D6E-902A-CC0A3F457226', 'frmStudyReport', 'DBLCbbEhPPos', 'cbb');
INSERT OR IGNORE INTO require_ctrl (field_id, form, control, ctrl_type) VALUES ('F681DCB6-CF12-5093-873A-B431FF4CA68F', 'frmStudyReport', 'tsLblAnatoOrien', 'lbl');
INSERT OR IGNORE INTO require_ctrl (field_id, form, control, ctrl_type) VALUES ('F681DCB6-CF12-5093-873A-B431FF4CA68F', 'frmStudyReport', 'DBLCbbEhAnatoOrien', 'cbb');
INSERT OR IGNORE INTO require_ctrl (field_id, form, control, ctrl_type) VALUES ('D6DD08BF-A8FA-5A6B-A65F-3A9083B54F99', 'frmStudyReport', 'tsLblSeriesDesc', 'lbl');
INSERT OR IGNORE INTO require_ctrl (field_id, form, control, ctrl_type) VALUES ('D6DD08BF-A8FA-5A6B-A65F-3A9083B54F99', 'frmStudyReport', 'sDBMmoDesc', 'mmo');
INSERT OR IGNORE INTO require_ctrl (field_id, form, control, ctrl_type) VALUES ('164936C6-7BE6-5E3B-8AB5-E3E29DD2F7D7', 'frmStudyReport', 'tsLblPhys', 'lbl');
INSERT OR IGNORE INTO require_ctrl (field_id, form, control, ctrl_type) VALUES ('164936C6-7BE6-5E3B-8AB5-E3E29DD2F7D7', 'frmStudyReport', 'DBLCbbEhPhys', 'cbb');
