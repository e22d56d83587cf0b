'use strict';
// Saved statistical queries. Placeholders are replaced as text before a query runs;
// date parameters arrive as yyyy/mm/dd, hence the replace() around them.

const RANGE = "date(si.study_date) between replace('{begin_date}','/','-') and replace('{end_date}','/','-')";
// A booking never performed whose expiry day (its booked day when the expiry is no date) is past.
const LAPSED = "(pa.status=0 and ifnull(date(replace(replace(pa.exp_date,'/','-'),'.','-')),date(replace(pa.req_date,'/','-')))<date('now','localtime'))";
const UNCLASSIFIED = "(si.negative is null or trim(si.negative)='' or si.negative='01')";

// Defaults name days relative to today (the first of this month to today), so they do not go
// stale with the calendar; version 8 replaces the fixed days earlier seeds stored.
const dateParams = [
  ['开始日期', '{begin_date}', '2', '@month_start', null, '2026/01/01'],
  ['结束日期', '{end_date}', '2', '@today', null, '2026/12/31'],
];

// Column settings: [title, width, alignment, data_fmt]; alignment 0 left, 1 right, 2 centre.
module.exports = [
  {
    code: '001', name: '每日检查量统计', title: '每日检查量统计表',
    description: '按检查日期统计检查人次、阳性例数、未定性例数和图像数（不含已删除的检查）',
    sql: [
      'select date(si.study_date) "检查日期",',
      '  count(*) "检查人次",',
      "  sum(case when si.negative='03' then 1 else 0 end) \"阳性例数\",",
      `  sum(case when ${UNCLASSIFIED} then 1 else 0 end) "未定性例数",`,
      '  (select count(*) from media_infor m, series_infor se, study_infor s2',
      '    where m.series_id=se.id and se.study_id=s2.id and s2.deleted=0',
      '    and date(s2.study_date)=date(si.study_date)) "图像数"',
      'from study_infor si',
      `where si.deleted=0 and ${RANGE}`,
      'group by date(si.study_date)',
      'order by date(si.study_date)',
    ],
    params: dateParams,
    cols: [['检查日期', 110, 2], ['检查人次', 90, 1], ['阳性例数', 90, 1], ['未定性例数', 90, 1], ['图像数', 90, 1]],
  },
  {
    code: '002', name: '医师工作量统计', title: '医师工作量统计表',
    description: '按报告医师统计检查人次、患者人数和阳性例数（不含已删除的检查）',
    sql: [
      "select ifnull(u.display_name,'（未指定）') \"报告医师\",",
      '  count(si.id) "检查人次",',
      '  count(distinct si.patient_id) "患者人数",',
      "  sum(case when si.negative='03' then 1 else 0 end) \"阳性例数\"",
      'from study_infor si left join user_list u on u.id=si.phys_id',
      `where si.deleted=0 and ${RANGE}`,
      'group by si.phys_id',
      'order by count(si.id) desc',
    ],
    params: dateParams,
    cols: [['报告医师', 140, 0], ['检查人次', 90, 1], ['患者人数', 90, 1], ['阳性例数', 90, 1]],
  },
  {
    code: '003', name: '检查部位统计', title: '检查部位统计表',
    description: '按检查部位统计检查人次与序列数（一次检查含多个部位时分别计入各部位）',
    sql: [
      "select ifnull(bp.name,'（未指定）') \"检查部位\",",
      '  count(distinct si.id) "检查人次",',
      '  count(se.id) "序列数"',
      'from study_infor si',
      '  join series_infor se on se.study_id=si.id',
      '  left join body_parts bp on bp.id=se.parts_id',
      `where si.deleted=0 and ${RANGE}`,
      'group by se.parts_id',
      'order by count(distinct si.id) desc',
    ],
    params: dateParams,
    cols: [['检查部位', 160, 0], ['检查人次', 90, 1], ['序列数', 90, 1]],
  },
  {
    code: '004', name: '阳性率统计', title: '检查阳性率统计表',
    description: '按检查部位统计阳性、阴性、未定性例数及阳性率',
    sql: [
      "select ifnull(bp.name,'（未指定）') \"检查部位\",",
      '  count(distinct si.id) "检查人次",',
      "  count(distinct case when si.negative='03' then si.id end) \"阳性例数\",",
      "  count(distinct case when si.negative='02' then si.id end) \"阴性例数\",",
      `  count(distinct case when ${UNCLASSIFIED} then si.id end) "未定性例数",`,
      "  round(100.0*count(distinct case when si.negative='03' then si.id end)/count(distinct si.id),2) \"阳性率(%)\"",
      'from study_infor si',
      '  join series_infor se on se.study_id=si.id',
      '  left join body_parts bp on bp.id=se.parts_id',
      `where si.deleted=0 and ${RANGE}`,
      'group by se.parts_id',
      'order by count(distinct si.id) desc',
    ],
    params: dateParams,
    cols: [
      ['检查部位', 160, 0], ['检查人次', 90, 1], ['阳性例数', 90, 1], ['阴性例数', 90, 1],
      ['未定性例数', 90, 1], ['阳性率(%)', 90, 1, '0.00'],
    ],
  },
  {
    code: '005', name: '送检科室检查明细', title: '送检科室检查明细表',
    description: '列出日期范围内各送检科室的检查；科室留空时列出全部',
    sql: [
      'select si.study_num "检查号", pi.name "姓名",',
      "  (select dd.data_value from dic_type dt, dic_data dd where dt.id=dd.type_id and dt.dic_sys_name='sex' and dd.data_code=pi.sex) \"性别\",",
      "  ifnull(vi.age,'') || ifnull((select dd.data_value from dic_type dt, dic_data dd where dt.id=dd.type_id and dt.dic_sys_name='age_type' and dd.data_code=vi.age_type),'') \"年龄\",",
      '  rd.name "送检科室", si.parts "检查部位",',
      '  (select u.display_name from user_list u where u.id=si.phys_id) "报告医师",',
      "  (select dd.data_value from dic_type dt, dic_data dd where dt.id=dd.type_id and dt.dic_sys_name='negative' and dd.data_code=si.negative) \"检查属性\",",
      '  si.study_date "检查时间"',
      'from study_infor si',
      '  join patient_infor pi on pi.id=si.patient_id',
      '  join visit_infor vi on vi.id=si.visit_id',
      '  left join req_dept rd on rd.id=vi.dept_id',
      `where si.deleted=0 and ${RANGE}`,
      "  and ifnull(rd.name,'') like '%{dept_name}%'",
      'order by si.study_date',
    ],
    params: [
      ...dateParams,
      ['送检科室', '{dept_name}', '1', '', 'select name from req_dept where disabled=0 order by gen_code'],
    ],
    cols: [
      ['检查号', 110, 0], ['姓名', 90, 0], ['性别', 50, 2], ['年龄', 60, 2], ['送检科室', 110, 0],
      ['检查部位', 140, 0], ['报告医师', 90, 0], ['检查属性', 70, 2], ['检查时间', 150, 2],
    ],
  },
  // Added in database version 6 (version/006_saved_queries.sql brings them to older databases).
  {
    code: '006', since: 6, name: '检查图像数统计', title: '检查图像数明细表',
    description: '列出日期范围内每次检查的序列数和图像数，便于核对采图情况（不含已删除的检查）',
    sql: [
      'select si.study_num "检查号", pi.name "姓名", si.study_date "检查时间",',
      '  (select count(*) from series_infor se where se.study_id=si.id) "序列数",',
      '  (select count(*) from media_infor m, series_infor se where m.series_id=se.id and se.study_id=si.id) "图像数"',
      'from study_infor si',
      '  join patient_infor pi on pi.id=si.patient_id',
      `where si.deleted=0 and ${RANGE}`,
      'order by si.study_date',
    ],
    params: dateParams,
    cols: [['检查号', 120, 0], ['姓名', 90, 0], ['检查时间', 150, 2], ['序列数', 80, 1], ['图像数', 80, 1]],
  },
  {
    code: '007', since: 6, name: '预约完成情况统计', title: '预约与完成情况统计表',
    description: '按预约日期统计预约人数、已检查、未检查、已过期和已取消人数及完成率（改约的预约计在新日期）',
    sql: [
      "select date(replace(pa.req_date,'/','-')) \"预约日期\",",
      '  count(*) "预约人数",',
      '  sum(case when pa.status=1 then 1 else 0 end) "已检查",',
      `  sum(case when pa.status=0 and not ${LAPSED} then 1 else 0 end) "未检查",`,
      `  sum(case when ${LAPSED} then 1 else 0 end) "已过期",`,
      '  sum(case when pa.status=2 then 1 else 0 end) "已取消",',
      '  round(100.0*sum(case when pa.status=1 then 1 else 0 end)/nullif(sum(case when pa.status=2 then 0 else 1 end),0),2) "完成率(%)"',
      'from patient_app pa',
      "where pa.status<>3 and date(replace(pa.req_date,'/','-')) between replace('{begin_date}','/','-') and replace('{end_date}','/','-')",
      "group by date(replace(pa.req_date,'/','-'))",
      "order by date(replace(pa.req_date,'/','-'))",
    ],
    params: dateParams,
    cols: [['预约日期', 110, 2], ['预约人数', 90, 1], ['已检查', 90, 1], ['未检查', 90, 1], ['已过期', 90, 1], ['已取消', 90, 1],
      ['完成率(%)', 90, 1, '0.00']],
    // As version 6 brought it, before bookings could be cancelled, moved or lapse (version 16
    // replaces it where it still stands so).
    before16: {
      description: '按预约日期统计预约人数、已检查和未检查人数及完成率',
      sql: [
        "select date(replace(pa.req_date,'/','-')) \"预约日期\",",
        '  count(*) "预约人数",',
        '  sum(case when pa.status=1 then 1 else 0 end) "已检查",',
        '  sum(case when pa.status=1 then 0 else 1 end) "未检查",',
        '  round(100.0*sum(case when pa.status=1 then 1 else 0 end)/count(*),2) "完成率(%)"',
        'from patient_app pa',
        "where date(replace(pa.req_date,'/','-')) between replace('{begin_date}','/','-') and replace('{end_date}','/','-')",
        "group by date(replace(pa.req_date,'/','-'))",
        "order by date(replace(pa.req_date,'/','-'))",
      ],
      cols: [['预约日期', 110, 2], ['预约人数', 90, 1], ['已检查', 90, 1], ['未检查', 90, 1], ['完成率(%)', 90, 1, '0.00']],
    },
  },
  {
    code: '008', since: 6, name: '设备类型检查量统计', title: '设备类型检查量统计表',
    description: '按工作站类型统计检查人次、患者人数和图像数（不含已删除的检查）',
    sql: [
      "select ifnull((select dd.data_value from dic_data dd where dd.id=si.modality),'（未指定）') \"设备类型\",",
      '  count(*) "检查人次",',
      '  count(distinct si.patient_id) "患者人数",',
      '  sum((select count(*) from media_infor m, series_infor se where m.series_id=se.id and se.study_id=si.id)) "图像数"',
      'from study_infor si',
      `where si.deleted=0 and ${RANGE}`,
      'group by si.modality',
      'order by count(*) desc',
    ],
    params: dateParams,
    cols: [['设备类型', 150, 0], ['检查人次', 90, 1], ['患者人数', 90, 1], ['图像数', 90, 1]],
  },
  {
    code: '009', since: 6, name: '预约候检时间统计', title: '预约到检查间隔明细表',
    description: '列出由预约而来的检查：预约登记时间、预约日期、检查时间和间隔天数',
    sql: [
      'select si.study_num "检查号", pi.name "姓名",',
      '  pa.create_date "预约登记时间", pa.req_date "预约日期", si.study_date "检查时间",',
      '  round(julianday(si.study_date)-julianday(pa.create_date),1) "间隔(天)"',
      'from study_infor si',
      '  join patient_app pa on pa.id=si.request_id',
      '  join patient_infor pi on pi.id=si.patient_id',
      `where si.deleted=0 and ${RANGE}`,
      'order by si.study_date',
    ],
    params: dateParams,
    cols: [['检查号', 120, 0], ['姓名', 90, 0], ['预约登记时间', 150, 2], ['预约日期', 100, 2], ['检查时间', 150, 2], ['间隔(天)', 80, 1, '0.0']],
  },
  // Added in database version 12 (version/012_report_signoff.sql).
  {
    code: '010', since: 12, name: '超24小时未签发报告', title: '超过24小时未签发的报告',
    description: '列出检查时间已超过24小时、报告仍未签发的检查（不含已删除的检查）',
    sql: [
      'select si.study_num "检查号", pi.name "姓名", si.study_date "检查时间",',
      '  (select u.display_name from user_list u where u.id=si.phys_id) "报告医师",',
      "  round((julianday('now','localtime')-julianday(si.study_date))*24,1) \"已过小时\"",
      'from study_infor si',
      '  join patient_infor pi on pi.id=si.patient_id',
      "where si.deleted=0 and si.study_date < datetime('now','localtime','-'||cast('{hours}' as integer)||' hours')",
      '  and not exists (select 1 from report_sign rs where rs.study_id=si.id)',
      'order by si.study_date',
    ],
    params: [['小时数', '{hours}', '1', '24', null]],
    cols: [['检查号', 120, 0], ['姓名', 90, 0], ['检查时间', 150, 2], ['报告医师', 90, 0], ['已过小时', 80, 1, '0.0']],
  },
];
