'use strict';
// Required-field configuration: the checked tables, their fields with labels, and the
// controls that show each field in the record windows.
// Control types: lbl = the field's label, edt = plain edit box, cbb = lookup box,
// dte = date box, mmo = memo, spn = spin box, chk = check box, ehe = edit box with a button.
// Each window entry: [form, label control or null, [input control, ctrl_type] or null].

const P = 'frmPatientInfor';
const S = 'frmPatientStatus';
const V = 'frmVisitInfor';
const R = 'frmStudyReport';

// [field, label text, required, windows]
module.exports = [
  {
    table: 'patient_infor', display: '患者信息',
    fields: [
      ['name', '姓名', 1, [[P, 'tsLblName', ['DBAdvEdtName', 'edt']], [R, 'tsLblName', ['DBEdtEhName', 'ehe']]]],
      ['sex', '性别', 1, [[P, 'tsLblSex', ['DBLCbbEhSex', 'cbb']], [R, 'tsLblSex', ['DBLCbbEhSex', 'cbb']]]],
      ['birth', '出生日期', 0, [[P, 'tsLblBirthDay', ['sDBDTedtBirth', 'dte']], [R, 'tsLblBirthDay', ['sDBDTedtBirth', 'dte']]]],
      ['id_type_id', '证件类型', 0, [[P, 'tsLblIDType', ['DBLCbbEhIDType', 'cbb']]]],
      ['id_number', '证件号码', 0, [[P, 'tsLblID_Number', ['DBAdvEdtIDNum', 'edt']]]],
      ['ins_type', '医保类型', 0, [[P, 'tsLblInsType', ['DBLCbbEhInsType', 'cbb']]]],
      ['insurance_id', '医保号', 0, [[P, 'tsLblInsID', ['DBAdvEdtInsID', 'edt']]]],
      ['military_rank', '军衔', 0, [[P, 'tsLblMilitary', ['DBLCbbEhMilitary', 'cbb']]]],
      ['branch_service', '军种', 0, [[P, 'tsLblBranch', ['DBLCbbEhBranch', 'cbb']]]],
      ['contry_id', '国籍', 0, [[P, 'tsLblContry', ['DBLCbbEhContry', 'cbb']]]],
      ['admin_div_1', '省（自治区、直辖市）', 0, [[P, 'tsLblAdminDiv1', ['DBLCbbEhDiv1', 'cbb']]]],
      ['admin_div_2', '市（地区、州）', 0, [[P, 'tsLblAdminDiv2', ['DBLCbbEhDiv2', 'cbb']]]],
      ['admin_div_3', '县（区）', 0, [[P, 'tsLblAdminDiv3', ['DBLCbbEhDiv3', 'cbb']]]],
      ['st_address', '详细地址', 0, [[P, 'tsLblSTAddress', ['DBAdvEdtAddress', 'edt']]]],
      ['phone_numer', '联系电话', 0, [[P, 'tsLblPhone', ['DBAdvEdtPhone', 'edt']]]],
      ['occ_id', '职业', 0, [[P, 'tsLblOcc', ['DBLCbbEhOcc', 'cbb']]]],
      ['nation', '民族', 0, [[P, 'tsLblNation', ['DBLCbbEhNation', 'cbb']]]],
      ['religious_id', '宗教信仰', 0, [[P, 'tsLblReligious', ['DBLCbbEhRelig', 'cbb']]]],
      ['special_group', '特殊人群', 0, [[P, 'tsLblSpecial', ['DBLCbbEhSpecial', 'cbb']]]],
      ['comments', '备注', 0, [[P, 'tsLblComments', ['sDBMmoComments', 'mmo']]]],
    ],
  },
  {
    table: 'patient_status', display: '健康状况',
    fields: [
      ['allergies', '过敏史', 0, [[S, 'tsLblAllergs', ['sDBMmoAllergs', 'mmo']]]],
      ['genetic_disease', '遗传病史', 0, [[S, 'tsLblGenetic', ['sDBMmoGenetic', 'mmo']], [R, 'tsLblGenetic', ['sDBMmoGenetic', 'mmo']]]],
      ['disease_history', '既往病史', 0, [[S, 'tsLblHistory', ['sDBMmoHistory', 'mmo']], [R, 'tsLblHistory', ['sDBMmoHistory', 'mmo']]]],
      ['disability', '残疾情况', 0, [[S, 'tsLblDisability', ['sDBMmoDisability', 'mmo']]]],
      ['smoking', '吸烟', 0, [[S, 'tsLblSmoking', ['sDBChkSmoking', 'chk']]]],
      ['begin_smoke', '开始吸烟年份', 0, [[S, 'tsLblSmkBegin', ['DBAdvSEdtSmkBeginYear', 'spn']]]],
    ],
  },
  {
    table: 'visit_infor', display: '就诊信息',
    fields: [
      ['age', '年龄', 1, [[V, 'tsLblAge', ['DBAdvSEdtAge', 'spn']], [R, 'tsLblAge', ['DBAdvSEdtAge', 'spn']]]],
      ['age_type', '年龄单位', 1, [[V, null, ['DBLCbbEhAgeType', 'cbb']], [R, null, ['DBLCbbEhAgeType', 'cbb']]]],
      // The visit window puts the height in the spin box named for the weight and the
      // weight in the one named for the height; the labels follow the columns.
      ['size', '身高(cm)', 0, [[V, 'tsLblHeight', ['DBAdvSEdtWeight', 'spn']]]],
      ['weight', '体重(kg)', 0, [[V, 'tsLblWeight', ['DBAdvSEdtHeight', 'spn']]]],
      ['state', '病情', 0, [[V, 'tsLblState', ['DBAdvEdtState', 'edt']]]],
      ['route', '就诊方式', 0, [[V, 'tsLblRoute', ['DBLCbbEhRoute', 'cbb']], [R, 'tsLblRoute', ['DBLCbbEhRoute', 'cbb']]]],
      ['dept_id', '送检科室', 0, [[V, 'tsLblDept_id', ['DBLCbbEhDept_id', 'cbb']], [R, 'tsLblDept_id', ['DBLCbbEhDept_id', 'cbb']]]],
      ['phys_name', '送检医生', 0, [[V, 'tsLblPhysName', ['DBAdvEdtPhysName', 'edt']], [R, 'tsLblPhysName', ['DBAdvEdtPhysName', 'edt']]]],
      ['phys_phone', '医生电话', 0, [[V, 'tsLblPhysPhone', ['DBAdvEdtPhysPhone', 'edt']], [R, 'tsLblPhysPhone', ['DBAdvEdtPhysPhone', 'edt']]]],
      ['inst_resi', '送检单位', 0, [[V, 'tsLblInstResi', ['DBAdvEdtInstResi', 'edt']], [R, 'tsLblInstResi', ['DBAdvEdtInstResi', 'edt']]]],
      ['admis_num', '住院号', 0, [[V, 'tsLblAdmisNum', ['DBAdvEdtAdmisNum', 'edt']], [R, 'tsLblAdmisNum', ['DBAdvEdtAdmisNum', 'edt']]]],
      ['room_num', '病房号', 0, [[V, 'tsLblRoomNum', ['DBAdvEdtRoomNum', 'edt']], [R, 'tsLblRoomNum', ['DBAdvEdtRoomNum', 'edt']]]],
      ['bed_num', '床号', 0, [[V, 'tsLblBedNum', ['DBAdvEdtBedNum', 'edt']], [R, 'tsLblBedNum', ['DBAdvEdtBedNum', 'edt']]]],
      ['admit_date', '入院日期', 0, [[V, 'tsLblAdDate', ['sDBDTedtAdDate', 'dte']], [R, 'tsLblAdDate', ['sDBDTAdDate', 'dte']]]],
      ['admit_diag', '入院诊断', 0, [[V, 'tsLblAdmitDiag', ['sDBMmoAdmitDiag', 'mmo']]]],
      ['pregnancy', '妊娠情况', 0, [[V, 'tsLblPregnancy', ['DBLCbbEhPregnancy', 'cbb']], [R, 'tsLblPregnancy', ['DBLCbbEhPregnancy', 'cbb']]]],
      ['LM_date', '末次月经', 0, [[V, 'tsLblLMDate', ['sDBDTedtLMDate', 'dte']], [R, 'tsLblLMDate', ['sDBDTedtLMDate', 'dte']]]],
      ['alerts', '警示信息', 0, [[V, 'tsLblAlerts', ['sDBMmoAlerts', 'mmo']]]],
      ['self_complain', '主诉', 0, [[V, 'tsLblComplain', ['sDBMmoComplain', 'mmo']]]],
    ],
  },
  {
    table: 'study_infor', display: '检查信息',
    fields: [
      ['study_num', '检查号', 0, [[R, 'tsLblStudyNum', ['DBAdvEdtStudyNum', 'edt']]]],
      ['study_date', '检查日期', 1, [[R, 'tsLblStudyDate', ['sDBDTedtStudyDate', 'dte']]]],
      ['study_desc', '检查所见', 0, [[R, 'tsLblStudyDesc', ['sDBMmoStudyDesc', 'mmo']]]],
      ['study_diag', '诊断意见', 0, [[R, 'tsLblStudyDiag', ['sDBMmoStudyDiag', 'mmo']]]],
      ['negative', '检查属性', 0, [[R, 'tsLblNegative', ['DBLCbbEhNegative', 'cbb']]]],
      ['phys_id', '报告医师', 0, [[R, 'tsLblCPhysName', ['DBLCbbEhPhysName', 'cbb']]]],
    ],
  },
  {
    table: 'series_infor', display: '检查序列',
    fields: [
      ['parts_id', '检查部位', 0, [[R, 'tsLblBodyPart', ['DBLCbbEhBodyPart', 'cbb']]]],
      ['laterality', '部位偏侧', 0, [[R, 'tsLblLaterality', ['DBLCbbEhLaterality', 'cbb']]]],
      ['patient_pos', '患者体位', 0, [[R, 'tsLblPPos', ['DBLCbbEhPPos', 'cbb']]]],
      ['anato_orien_type', '解剖定位类型', 0, [[R, 'tsLblAnatoOrien', ['DBLCbbEhAnatoOrien', 'cbb']]]],
      ['series_desc', '序列备注', 0, [[R, 'tsLblSeriesDesc', ['sDBMmoDesc', 'mmo']]]],
      ['p_phys_id', '操作医师', 0, [[R, 'tsLblPhys', ['DBLCbbEhPhys', 'cbb']]]],
    ],
  },
];
