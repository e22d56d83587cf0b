'use strict';
// The installation's coded-value dictionaries. Items: [data_code, data_value, st_value, default].
// key_type 1: other tables store the item's data_code, 0: its id.

const nations = [
  ['01', '汉族', 'HA'], ['02', '蒙古族', 'MG'], ['03', '回族', 'HU'], ['04', '藏族', 'ZA'],
  ['05', '维吾尔族', 'UG'], ['06', '苗族', 'MH'], ['07', '彝族', 'YI'], ['08', '壮族', 'ZH'],
  ['09', '布依族', 'BY'], ['10', '朝鲜族', 'CS'], ['11', '满族', 'MA'], ['12', '侗族', 'DO'],
  ['13', '瑶族', 'YA'], ['14', '白族', 'BA'], ['15', '土家族', 'TJ'], ['16', '哈尼族', 'HN'],
  ['17', '哈萨克族', 'KZ'], ['18', '傣族', 'DA'], ['19', '黎族', 'LI'], ['20', '傈僳族', 'LS'],
  ['21', '佤族', 'VA'], ['22', '畲族', 'SH'], ['23', '高山族', 'GS'], ['24', '拉祜族', 'LH'],
  ['25', '水族', 'SU'], ['26', '东乡族', 'DX'], ['27', '纳西族', 'NX'], ['28', '景颇族', 'JP'],
  ['29', '柯尔克孜族', 'KG'], ['30', '土族', 'TU'], ['31', '达斡尔族', 'DU'], ['32', '仫佬族', 'ML'],
  ['33', '羌族', 'QI'], ['34', '布朗族', 'BL'], ['35', '撒拉族', 'SL'], ['36', '毛南族', 'MN'],
  ['37', '仡佬族', 'GL'], ['38', '锡伯族', 'XB'], ['39', '阿昌族', 'AC'], ['40', '普米族', 'PM'],
  ['41', '塔吉克族', 'TA'], ['42', '怒族', 'NU'], ['43', '乌孜别克族', 'UZ'], ['44', '俄罗斯族', 'RS'],
  ['45', '鄂温克族', 'EW'], ['46', '德昂族', 'DE'], ['47', '保安族', 'BN'], ['48', '裕固族', 'YG'],
  ['49', '京族', 'GI'], ['50', '塔塔尔族', 'TT'], ['51', '独龙族', 'DR'], ['52', '鄂伦春族', 'OR'],
  ['53', '赫哲族', 'HZ'], ['54', '门巴族', 'MB'], ['55', '珞巴族', 'LB'], ['56', '基诺族', 'JN'],
  ['97', '其他', null], ['98', '外国血统中国籍人士', null],
].map(([c, v, s]) => [c, v, s, c === '01']);

module.exports = [
  {
    sysName: 'sex', name: '性别', id: 'FIXED:SEX_TYPE', keyType: 1, standard: 'GB/T 2261.1-2003',
    items: [['0', '未知的性别'], ['1', '男'], ['2', '女'], ['9', '未说明的性别']],
  },
  {
    sysName: 'id_type', name: '证件类型', keyType: 1, standard: 'WS 364.3 CV02.01.101',
    items: [
      ['01', '居民身份证', null, true], ['02', '居民户口簿'], ['03', '护照'], ['04', '军官证'],
      ['05', '驾驶证'], ['06', '港澳居民来往内地通行证'], ['07', '台湾居民来往大陆通行证'],
      ['08', '外国人永久居留身份证'], ['09', '港澳台居民居住证'], ['99', '其他法定有效证件'],
    ],
  },
  {
    sysName: 'insurance', name: '医保类型', keyType: 1, standard: 'WS 364.3 CV07.10.003',
    items: [
      ['01', '城镇职工基本医疗保险'], ['02', '城乡居民基本医疗保险'], ['03', '新型农村合作医疗'],
      ['04', '贫困救助'], ['05', '商业医疗保险'], ['06', '全公费'], ['07', '全自费'],
      ['08', '其他社会保险'], ['99', '其他'],
    ],
  },
  {
    sysName: 'military', name: '军衔', keyType: 1, standard: null,
    items: [
      ['01', '列兵'], ['02', '上等兵'], ['03', '下士'], ['04', '中士'], ['05', '上士'],
      ['06', '四级军士长'], ['07', '三级军士长'], ['08', '二级军士长'], ['09', '一级军士长'],
      ['10', '少尉'], ['11', '中尉'], ['12', '上尉'], ['13', '少校'], ['14', '中校'], ['15', '上校'],
      ['16', '大校'], ['17', '少将'], ['18', '中将'], ['19', '上将'], ['20', '文职人员'], ['99', '其他'],
    ],
  },
  {
    sysName: 'branch', name: '军种', keyType: 1, standard: null,
    items: [
      ['01', '陆军'], ['02', '海军'], ['03', '空军'], ['04', '火箭军'], ['05', '军事航天部队'],
      ['06', '网络空间部队'], ['07', '信息支援部队'], ['08', '联勤保障部队'], ['09', '武警部队'],
      ['99', '其他'],
    ],
  },
  // Items come from the country table of the generator (ISO 3166-1 numeric codes).
  { sysName: 'contry', name: '国籍', keyType: 1, standard: 'GB/T 2659', items: 'COUNTRIES' },
  {
    sysName: 'occupation', name: '职业', keyType: 1, standard: 'GB/T 2261.4',
    items: [
      ['11', '国家公务员'], ['13', '专业技术人员'], ['17', '职员'], ['21', '企业管理人员'],
      ['24', '工人'], ['27', '农民'], ['31', '学生'], ['37', '现役军人'], ['51', '自由职业者'],
      ['54', '个体经营者'], ['70', '无业人员'], ['80', '退（离）休人员'], ['90', '其他'],
    ],
  },
  { sysName: 'nation', name: '民族', keyType: 1, standard: 'GB 3304', items: nations },
  {
    sysName: 'religious', name: '宗教信仰', keyType: 1, standard: 'GA 214.12',
    items: [
      ['00', '无宗教信仰', null, true], ['10', '佛教'], ['20', '喇嘛教'], ['30', '道教'],
      ['40', '天主教'], ['50', '基督教'], ['60', '东正教'], ['70', '伊斯兰教'], ['80', '萨满教'],
      ['99', '其他'],
    ],
  },
  {
    sysName: 'special', name: '特殊人群', keyType: 1, standard: null,
    items: [
      ['00', '无', null, true], ['01', '孕产妇'], ['02', '儿童（0～6岁）'], ['03', '老年人（65岁及以上）'],
      ['04', '残疾人'], ['05', '低保对象'], ['06', '特困供养人员'], ['07', '离休干部'],
      ['08', '现役军人'], ['09', '优抚对象'], ['10', '传染病患者'], ['99', '其他'],
    ],
  },
  // Items come from the administrative-division generator (020_admin_div.sql).
  { sysName: 'admin_div', name: '行政区划', struct: 1, keyType: 0, standard: 'GB/T 2260', items: [] },
  {
    sysName: 'route', name: '就诊方式', keyType: 1, standard: null,
    items: [
      ['01', '门诊', null, true], ['02', '急诊'], ['03', '住院'], ['04', '体检'],
      ['05', '外院转诊'], ['99', '其他'],
    ],
  },
  {
    sysName: 'pregnancy', name: '妊娠情况', keyType: 1, standard: null,
    items: [
      ['01', '未孕'], ['02', '妊娠期'], ['03', '哺乳期'], ['04', '可能妊娠'], ['05', '已绝经'],
      ['99', '不详', null, true],
    ],
  },
  {
    sysName: 'age_type', name: '年龄单位', keyType: 1, standard: null,
    items: [['1', '岁', 'Y', true], ['2', '月', 'M'], ['3', '天', 'D']],
  },
  {
    sysName: 'negative', name: '检查属性', keyType: 1, standard: null,
    items: [['01', '未定性', null, true], ['02', '阴性'], ['03', '阳性']],
  },
  {
    sysName: 'laterality', name: '部位偏侧', keyType: 1, standard: 'DICOM Laterality (0020,0060)',
    items: [['01', '左侧', 'L'], ['02', '右侧', 'R'], ['03', '双侧', 'B'], ['04', '非成对部位', 'U']],
  },
  {
    sysName: 'patient_pos', name: '患者体位', keyType: 1, standard: 'DICOM Patient Position (0018,5100)',
    items: [
      ['01', '仰卧位', 'HFS'], ['02', '俯卧位', 'HFP'], ['03', '左侧卧位', 'HFDL'],
      ['04', '右侧卧位', 'HFDR'], ['05', '截石位', null], ['06', '坐位', null], ['07', '站立位', null],
    ],
  },
  {
    sysName: 'anato_orien_type', name: '解剖定位类型', keyType: 1,
    standard: 'DICOM Anatomical Orientation Type (0010,2210)',
    items: [['01', '两足（人体）', 'BIPED'], ['02', '四足', 'QUADRUPED']],
  },
  // Workstation types; st_value holds the DICOM modality. The first is the default type
  // that a new installation's configuration names.
  {
    sysName: 'dev_type', name: '工作站类型', keyType: 0, standard: 'DICOM Modality (0008,0060)',
    items: [
      ['01', '消化内镜', 'ES', true, 'FIXED:DEFAULT_WSTYPE'], ['02', '超声', 'US'], ['03', '阴道镜', 'XC'],
      ['04', '宫腔镜', 'ES'], ['05', '耳鼻喉内镜', 'ES'], ['06', '支气管镜', 'ES'],
      ['07', '膀胱镜', 'ES'], ['08', '皮肤镜', 'XC'], ['09', '病理显微', 'GM'],
    ],
  },
  {
    sysName: 'study_room', name: '检查室', keyType: 1, standard: null,
    items: [['01', '检查一室'], ['02', '检查二室'], ['03', '检查三室'], ['04', '检查四室']],
  },
  // The launcher functions and their permission modules: a two-level tree found by its fixed id.
  { sysName: 'sys_func', name: '系统功能', id: 'FIXED:FUNC_TYPE', struct: 1, keyType: 0, standard: null, items: 'FUNCTIONS' },
];

// Modules, then the functions whose st_value is the launcher button's name.
module.exports.functions = [
  {
    code: '01', name: '检查业务',
    items: [
      ['btnStudy', '检查报告'], ['btnPInfor', '患者登记'], ['btnAppoint', '患者预约'],
      ['btnStatRpt', '统计报表'], ['btnSearch', '报告查询'], ['btnMedia', '影像浏览'],
      // Added in database version 12: signing a study's report (a study window button).
      ['btnSign', '报告签发'],
    ],
  },
  {
    code: '02', name: '系统管理',
    items: [
      ['btnDataDic', '数据字典'], ['btnUserMan', '用户管理'], ['btnReqDept', '科室维护'],
      ['btnSysParam', '系统参数'], ['btnDBMan', '数据管理'], ['btnCapSet', '图像采集'],
      ['btnRepDesign', '报告格式'], ['btnBodyList', '检查部位'], ['btnDescDic', '描述模板'],
      ['btnDiagDic', '诊断模板'], ['btnAuditLog', '审计日志'],
    ],
  },
];
