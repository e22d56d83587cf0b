#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

class TLang;

// One field of the table: where the language file keeps it, and the member it fills.
struct TLangEntry
{
    const char *section;
    const char *key;
    const char *field;
    QString TLang::*member;
};

// The program-wide text table: every caption and message the windows show, read once at
// start-up from the language file (an INI file, one section per group of fields). A field
// the file does not provide stays empty.
class TLang
{
public:
    using TLangEntry = ::TLangEntry;

    // Reads every key of the file at SysLang (a full path). False, and nothing read, when the
    // file does not exist. Otherwise each field takes its key's text, or becomes empty when the
    // key is missing, and the result is true.
    bool LoadLang(const QString &SysLang);

    // Every field with its section and key, in the order the loader reads them.
    static const QList<TLangEntry> &Entries();

    // The text of the field named field (e.g. "Btn_logon"); empty for an unknown name.
    QString byName(const QString &field) const;

    // The fields of the first windows (login, first administrator password, main window) and of
    // the start-up error boxes that are empty. A language file that leaves any of them empty (an
    // empty, truncated or foreign file) cannot run the program.
    QStringList MissingRequired() const;

    // [buttons]: button captions
    QString Btn_logon, Btn_new, Btn_edit, Btn_del, Btn_enable, Btn_disable, Btn_close, Btn_import,
            Btn_cancel, Btn_default, Btn_reset, Btn_author, Btn_password, Btn_save2, Btn_cancel2,
            Btn_filter, Btn_sysset, Btn_sysparam, Btn_wsparam, Btn_frminput, Btn_getnum,
            Btn_dbfilepath, Btn_inputsource, Btn_videoformat, Btn_videoprop, Btn_videocompress,
            Btn_connect, Btn_disconnect, Btn_default2, Btn_design, Btn_save, Btn_common,
            Btn_appoint, Btn_status, Btn_visit, Btn_query, Btn_query2, Btn_add, Btn_open, Btn_copy,
            Btn_copy2, Btn_open2, Btn_refresh, Btn_icon, Btn_smlicon, Btn_report, Btn_list,
            Btn_import2, Btn_set, Btn_preview, Btn_print, Btn_export, Btn_locate, Btn_font,
            Btn_rowheight, Btn_ok2, Btn_patient, Btn_first, Btn_prior, Btn_next, Btn_last,
            Btn_del1, Btn_del2, Btn_redel, Btn_caputure, Btn_record, Btn_picview, Btn_morenonull,
            Btn_studydesc, Btn_studydiag, Btn_generate2, Btn_clear2, Btn_add2, Btn_select2,
            Btn_selectall2, Btn_printmod, Btn_selfilename2, Btn_dbbackup2,
            // capture
            Btn_stoprecord, Btn_ctrldefault,
            // report preview
            Btn_zoomin, Btn_zoomout, Btn_pagesetup, Btn_findnext, Btn_outline, Btn_quickexport,
            Btn_firstpage, Btn_priorpage, Btn_nextpage, Btn_lastpage,
            // report designer
            Btn_saveas, Btn_undo, Btn_redo, Btn_paste, Btn_objtext, Btn_objrichtext, Btn_objpicture, Btn_objline,
            Btn_objrect, Btn_alignleft, Btn_aligncenter, Btn_alignright, Btn_aligntop, Btn_alignmiddle, Btn_alignbottom,
            Btn_samewidth, Btn_sameheight,
            // image viewer
            Btn_fitwindow, Btn_actualsize, Btn_previmage, Btn_nextimage;

    // [menus]: link and menu item texts
    QString Mnu_help, Mnu_homepage, Mnu_contact, Mnu_about, Mnu_exit, Mnu_viewimage, Mnu_selprint,
            Mnu_unselprint;

    // [statusbars]: status bar captions
    QString Ssb_usertype, Ssb_wsroom, Ssb_wstype, Ssb_wsmodel;

    // [groupbox]: group box captions
    QString Grpbox_uinfor, Grpbox_wsinfor, Grpbox_localdatainfor, Grpbox_printfmtpic,
            Grpbox_desctitle, Grpbox_patientquery, Grpbox_patientinfor, Grpbox_appttaskinfor,
            Grpbox_filer, Grpbox_imageinfor, Grpbox_studyinfor, Grpbox_studyseries,
            Grpbox_mediacap, Grpbox_selfilepath, Grpbox_dicimportfmt, Grpbox_selfile,
            Grpbox_selimportitem, Grpbox_selbackupitem, Grpbox_studycopyoption,
            Grpbox_appteditinfor;

    // [grid]: grid column titles
    QString Grd_diccode, Grd_sysname, Grd_dicname, Grd_sysdic, Grd_dicstruct, Grd_keytype,
            Grd_standard, Grd_datacode, Grd_datavalue, Grd_helpcode, Grd_stvalue, Grd_default,
            Grd_disname, Grd_logname, Grd_duty, Grd_sysuser, Grd_enstatus, Grd_creatdate,
            Grd_field, Grd_notnull, Grd_picamt, Grd_price, Grd_sex, Grd_content, Grd_ICDcode,
            Grd_name, Grd_phonenum, Grd_sortnum, Grd_status, Grd_pbirth, Grd_pindent, Grd_pinsurid,
            Grd_paddress, Grd_reqdate, Grd_expdate, Grd_wsnum, Grd_physname, Grd_partname,
            Grd_studynum, Grd_mediatype, Grd_acqunum, Grd_compmethod, Grd_compratio, Grd_acqudate,
            Grd_mediadesc, Grd_age, Grd_admisnum, Grd_roomnum, Grd_bednum, Grd_reqdept,
            Grd_studydate, Grd_paramname, Grd_paramvalue, Grd_laterality, Grd_title, Grd_modcode,
            Grd_modname, Grd_funcode, Grd_funname, Grd_description;

    // [gridlist]: entries of grid pick lists
    QString Grdlst_system, Grdlst_user, Grdlst_tree, Grdlst_list, Grdlst_guid, Grdlst_code,
            Grdlst_admin, Grdlst_operator, Grdlst_enable, Grdlst_disable, Grdlst_unprocess,
            Grdlst_processed;

    // [cbolist]: combo box entries
    QString Cbo_all, Cbo_pname, Cbo_pstudynum, Cbo_firstdiag,
            // report preview
            Cbo_pagewidth, Cbo_wholepage;

    // [labels]: label texts, progress texts and file filters
    QString Lbl_uname, Lbl_upass, Lbl_remember, Lbl_localDB, Lbl_server, Lbl_curuser,
            Lbl_logontime, Lbl_menu, Lbl_homepage, Lbl_links, Lbl_wsnum, Lbl_wstype, Lbl_wsroom,
            Lbl_devmodel, Lbl_duty, Lbl_admin, Lbl_operator, Lbl_curuser2, Lbl_version,
            Lbl_usercount, Lbl_usercode, Lbl_firstname, Lbl_lastname, Lbl_hname, Lbl_hename,
            Lbl_haddress, Lbl_studydept, Lbl_hcontact, Lbl_advert, Lbl_numrule, Lbl_date,
            Lbl_wsnum2, Lbl_numlen, Lbl_wsid, Lbl_constate, Lbl_studypieriod, Lbl_studycount,
            Lbl_dbsize, Lbl_studynumber, Lbl_mediasize, Lbl_mediacount, Lbl_dbfilepath,
            Lbl_connected, Lbl_disconnected, Lbl_videosource, Lbl_videosize, Lbl_outputfmt,
            Lbl_mediafilepath, Lbl_oldpsw, Lbl_newpsw, Lbl_cfmpsw, Lbl_studynum, Lbl_desccode,
            Lbl_desctitle, Lbl_regdate, Lbl_begindate, Lbl_enddate, Lbl_patientinforfrm,
            Lbl_creator, Lbl_createdate, Lbl_modify, Lbl_modifydate, Lbl_patientstatusfrm,
            Lbl_pname, Lbl_psex, Lbl_pbirth, Lbl_patientvisitfrm, Lbl_phonenum, Lbl_pident,
            Lbl_pinsurid, Lbl_paddress, Lbl_apptamt, Lbl_recordcount, Lbl_expdate, Lbl_bodypart,
            Lbl_physictor, Lbl_width, Lbl_height, Lbl_commpmethod, Lbl_printsel, Lbl_capsaving, Lbl_lossycomp,
            Lbl_age, Lbl_to, Lbl_reqdept, Lbl_studydate, Lbl_admisnum, Lbl_roomnum, Lbl_bednum,
            Lbl_maketabdate, Lbl_maketabpers, Lbl_footpage, Lbl_queryparam, Lbl_no,
            Lbl_patientinfo, Lbl_patientstatus, Lbl_visitinfo, Lbl_studyinfo, Lbl_deleted,
            Lbl_todayappt, Lbl_apptperforming, Lbl_studynum2, Lbl_reportcount, Lbl_startstudyfrm, Lbl_initwindow,
            Lbl_initnotnull, Lbl_loadlistinfo, Lbl_loadreportinfo, Lbl_connectvideodev,
            Lbl_loadprogram, Lbl_nolimit, Lbl_nonamed, Lbl_desccover, Lbl_code, Lbl_name,
            Lbl_helpcode, Lbl_price, Lbl_content, Lbl_ICD, Lbl_datalibfile, Lbl_clearolddata,
            Lbl_addnewdata, Lbl_filepath, Lbl_parentinfo, Lbl_loadprgres, Lbl_loadprgui,
            Lbl_loadprgvc, Lbl_loadprglg, Lbl_loadprgdb, Lbl_fmtcover, Lbl_exportfile,
            Lbl_createdbtable, Lbl_seldata, Lbl_backdata, Lbl_makeexpinfo, Lbl_importfromfmt,
            Lbl_importprtfmt, Lbl_importtabfmt1, Lbl_importtabfmt2, Lbl_importtabfmt3,
            Lbl_recoverydb, Lbl_deletedata, Lbl_recoverydata, Lbl_copyimages, Lbl_restoreimages, Lbl_report,
            Lbl_copyright, Lbl_eula,
            Lbl_copystatus, Lbl_copyvisit, Lbl_copystudy, Lbl_copystudyaseries, Lbl_WelcomeSub,
            // report preview
            Lbl_findtext, Lbl_ofpages, Lbl_outlinepage, Lbl_preparedfilter,
            // report designer
            Lbl_dsnfields, Lbl_dsnvariables, Lbl_dsnproperties, Lbl_dsnleft, Lbl_dsntop, Lbl_dsnwidth, Lbl_dsnheight,
            Lbl_dsncolour, Lbl_dsnframe, Lbl_dsnalign, Lbl_dsnwrap, Lbl_dsnexpr, Lbl_dsnbandheight,
            Lbl_dsnwarnings, Lbl_dsnpage, Lbl_dsnfilter, Lbl_dsnhaligns, Lbl_dsnvaligns;

    // [pagectrl]: page (tab) captions
    QString PCtrl_localcon, PCtrl_videooption, PCtrl_diagbdcls, PCtrl_diagkeyword,
            PCtrl_diagcommonlib, PCtrl_diaglibword, PCtrl_ImpFmt, PCtrl_DBBak, PCtrl_DBRecovery;

    // [windows]: window and message box captions
    QString Win_logon_cap, Win_msgbox_cap_info, Win_msgbox_cap_warning, Win_main_cap,
            Win_progress_cap, Win_userinfo_cap, Win_reqdeptinfo_cap, Win_resetpsw_cap,
            Win_apptadd_cap, Win_imageview_cap, Win_queryparam_cap, Win_querytable_cap,
            Win_msgbox_cap_error, Win_setrowheight_cap, Win_searchrecord_cap, Win_capview_cap,
            Win_descselect_cap, Win_gendiag_cap, Win_commondiag_cap, Win_datadicimport_cap,
            Win_userauthorize_cap, Win_dictypeedit_cap, Win_dicdataedit_cap, Win_diagdicedit_cap,
            Win_bodyedit_cap, Win_diagdicclsedit_cap, Win_patientquery_cap, Win_locatestudy_cap,
            Win_studysetcopy_cap, Win_about_cap, Win_qrcode_cap,
            Win_adminpsw_cap,
            // report preview
            Win_edittext_cap;

    // [messages]: message box texts and prompts
    QString Msg_uname_input_prompt, Msg_password_err, Msg_sys_dic_deny_del, Msg_leaf_dic_deny_del,
            Msg_data_use_deny_del, Msg_dicdata_confirm_del, Msg_dic_confirm_del,
            Msg_set_value_default, Msg_sys_dic_confirm_disable, Msg_sys_dic_deny_disable,
            Msg_sys_admin_deny_del, Msg_user_confirm_del, Msg_sys_admin_deny_disable,
            Msg_user_confirm_enable, Msg_user_confirm_disable, Msg_user_deny_del,
            Msg_last_admin_deny, Msg_user_not_exist, Msg_save_failed, Msg_numlen_range,
            Msg_author_access_deny,
            Msg_dept_confirm_del, Msg_dept_deny_del, Msg_dept_confirm_enable,
            Msg_dept_confirm_disable, Msg_setdefault_confirm, Msg_init_wstype,
            Msg_ws_param_save_success, Msg_desc_confirm_del, Msg_init_bodylist,
            Msg_diag_confirm_disable, Msg_diag_confirm_enable, Msg_input_rowheight_below,
            Msg_input_searchtxt_below, Msg_quit_edit_status, Msg_media_confirm_del,
            Msg_series_confirm_del, Msg_series_has_media,
            Msg_studyrpt_has_del, Msg_edit_confirm_close, Msg_edit_confirm_save, Msg_xlsfilter, Msg_patientinfo_not_save,
            Msg_patientstatus_not_save, Msg_studyseries_not_save, Msg_studyinfo_not_save,
            Msg_visitinfo_not_save, Msg_studydiag_confirm_del, Msg_csvandtxtfilter,
            Msg_olddata_confirm_del, Msg_filepath_null, Msg_file_not_exist, Msg_txt_in_use,
            Msg_txt_not_null, Msg_bodypart_confirm_del, Msg_bodypart_deny_del,
            Msg_diagdic_confirm_del, Msg_diagdic_deny_del, Msg_diagdic_no_commoncls,
            Msg_diagdic_comcls_confirm_del, Msg_fmtfilter, Msg_bakfilter, Msg_item_not_sel,
            Msg_destroy_data_confirm, Msg_backup_data_confirm, Msg_import_data_confirm,
            Msg_backup_success, Msg_import_success, Msg_file_format_error, Msg_pappadd_success,
            Msg_process_app_confirm, Msg_study_del_confirm, Msg_study_undel_confirm,
            Msg_input_studynum_below, Msg_inputbox_prompt, Msg_studynum_copy_success,
            Msg_patientappt_nopatnt, Msg_DMCtrl_nodatadisk, Msg_DMCtrl_inisave, Msg_DMCtrl_running,
            Msg_DMCtrl_datamissing, Msg_DMCtrl_dbinuse,
            Msg_DMSQL_dbinitfail, Msg_user_disabled, Msg_adminpsw_prompt, Msg_psw_empty, Msg_psw_not_match,
            Msg_func_not_available, Msg_import_line_short, Msg_import_failed,
            // patients
            Msg_patient_birth_future, Msg_patient_duplicate,
            // capture
            Msg_capture_failed, Msg_record_failed, Msg_capdev_lost,
            // report preview
            Msg_txt_not_found, Msg_report_export_failed, Msg_report_exported, Msg_report_print_failed,
            Msg_report_open_failed, Msg_report_save_failed,
            // saved queries
            Msg_query_readonly, Msg_export_failed, Msg_rowheight_invalid,
            // report designer
            Msg_dsn_savechanges, Msg_dsn_savefailed, Msg_dsn_previewfailed,
            // image viewer
            Msg_image_unreadable,
            // backup, restore and format import
            Msg_backup_failed, Msg_restore_failed, Msg_images_copied, Msg_image_copy_failed,
            Msg_fmt_import_result, Msg_fmt_import_skipped, Msg_fmt_import_failed;
    // files and dialogs that refuse, ask or tell
    QString Lbl_baktarget, Lbl_baksamedrive, Lbl_bakotherdrive, Lbl_fileisfmt, Lbl_imagemissing, Lbl_importpreview, Msg_live_db_file, Msg_backup_replace_confirm, Msg_backup_not_backup, Msg_pictures_missing, Msg_query_print_failed, Msg_rpt_study_not_found, Msg_fmt_add_copy_confirm, Msg_fmt_copy_added, Msg_fmt_copy_not_added;
    QString Msg_rpt_format_unreadable;
    // clips played in the image viewer
    QString Btn_clipplay, Btn_clippause, Btn_clipprevframe, Btn_clipnextframe, Msg_clip_unplayable;
    // both languages: texts the windows used to hold in one language
    QString Btn_btnStudy, Btn_btnPInfor, Btn_btnAppoint, Btn_btnStatRpt, Btn_btnSearch, Btn_btnMedia,
            Btn_btnDataDic, Btn_btnUserMan, Btn_btnReqDept, Btn_btnSysParam, Btn_btnDBMan, Btn_btnCapSet,
            Btn_btnRepDesign, Btn_btnBodyList, Btn_btnDescDic, Btn_btnDiagDic, Btn_boxok, Btn_boxcancel,
            Btn_boxyes, Btn_boxno, Btn_boxretry, Btn_boxclose, Btn_boxsave, Btn_boxdiscard,
            Lbl_examgroup, Lbl_sysgroup, Lbl_benchtitle, Lbl_todaystudy, Lbl_todayundiag, Lbl_todaypositive,
            Lbl_todaymedia, Lbl_recentreport, Lbl_hello, Lbl_weekdays, Lbl_apptdate, Lbl_lossy, Lbl_lossless,
            Lbl_novideo, Lbl_mediapicture, Lbl_mediavideo, Lbl_printyes, Lbl_printno, Lbl_identph,
            Lbl_insurph, Lbl_phoneph, Lbl_qrcodetitle, Lbl_qrnoaddress, Lbl_eulafile, Lbl_eulamissing,
            Lbl_language, Lbl_fmtjpeg, Lbl_fmtjp2, Lbl_fmtpng, Lbl_fmttiff, Lbl_fmtbmp, Lbl_fmttga,
            Lbl_fmthdphoto, Lbl_fmtvp8, Grd_senddept, Grd_rptphys, Grd_rpttime, Msg_psw_confirm_differ,
            Msg_uname_empty, Msg_db_openfail, Msg_notext, Win_error_cap, Lbl_langname, Lbl_daysep;
    // capture settings without a capture device
    QString Btn_testsource, Lbl_nocapdevice;
    // sending studies to the picture archive (DICOM)
    QString Btn_dicomnodes, Btn_dicomsend, Btn_dicomecho, Btn_dicomqueue, Btn_dicomretry, Btn_dicomcancel, Btn_dicomnew, Btn_dicomsave, Btn_dicomdelete, Btn_dicomrefresh, Lbl_dicomname, Lbl_dicomaet, Lbl_dicomhost, Lbl_dicomport, Lbl_dicomauto, Lbl_dicomstationaet, Lbl_dicomechook, Lbl_dicomechofail, Lbl_dicomnotsent, Lbl_dicomqueued, Lbl_dicomsending, Lbl_dicomsent, Lbl_dicomfailed, Lbl_dicomcancelled, Grd_dicomstudy, Grd_dicomnode, Grd_dicomstate, Grd_dicomattempts, Grd_dicomerror, Grd_dicomtime, Win_dicomqueue_cap, Msg_dicomnonode, Msg_dicomnodeinvalid, Msg_dicomqueued;
    // report sign-off and addenda
    QString Btn_sign, Btn_addendum, Btn_signversions, Btn_viewversion, Lbl_signedstamp, Lbl_draftstamp,
            Lbl_amendedstamp, Lbl_signedby, Lbl_signprompt, Lbl_signpassword, Lbl_signer, Lbl_addendumtext,
            Lbl_addendumreason, Lbl_addendumtitle, Lbl_addendumfor, Grd_reportstate, Grd_signversion,
            Grd_signkind, Grd_signer, Grd_signtime, Grd_signhash, Grdlst_draft, Grdlst_signed, Grdlst_amended,
            Grdlst_signoriginal, Grdlst_signaddendum, Win_sign_cap, Win_addendum_cap, Win_signversions_cap,
            Msg_sign_bad_password, Msg_sign_save_first, Msg_sign_already, Msg_sign_not_yet, Msg_sign_readonly,
            Msg_addendum_empty, Msg_sign_failed;
    // audit trail
    QString Btn_btnAuditLog, Btn_auditquery, Btn_auditverify, Btn_auditexport, Lbl_auditfrom, Lbl_auditto,
            Lbl_audituser, Lbl_auditpatient, Lbl_auditaction, Lbl_auditall, Lbl_auditrows, Lbl_auditact_login,
            Lbl_auditact_login_failed, Lbl_auditact_open, Lbl_auditact_insert, Lbl_auditact_update, Lbl_auditact_delete,
            Lbl_auditact_undelete, Lbl_auditact_print, Lbl_auditact_pdf, Lbl_auditact_export, Lbl_auditact_copy,
            Lbl_auditact_backup, Lbl_auditact_restore, Lbl_auditact_password, Lbl_auditact_send, Lbl_auditact_sign,
            Grd_audittime, Grd_audituser, Grd_auditws, Grd_auditaction, Grd_auditpatient, Grd_auditstudy,
            Grd_auditdetail, Msg_audit_chain_ok, Msg_audit_chain_altered, Msg_audit_chain_missing,
            Msg_audit_chain_unreadable, Msg_audit_admin_only;
    // the hospital's worklist and performed procedure steps
    QString Btn_wl_query, Grpbox_worklist, Grd_wl_source, Grd_wl_patident, Grd_wl_accession, Grd_wl_schedtime,
            Grd_wl_refphys, Grd_wl_reqdept, Grdlst_wl_station, Grdlst_wl_worklist, Lbl_wl_node, Lbl_wl_ownstation,
            Lbl_wl_modality, Lbl_wl_days, Lbl_wl_refresh, Lbl_wl_mpps, Lbl_wl_state, Lbl_wl_fetched,
            Lbl_auditact_worklist, Lbl_auditact_mpps, Lbl_mpps_inprogress, Lbl_mpps_completed, Lbl_mpps_discontinued,
            Msg_wl_unreachable, Msg_wl_differs;
    // picture marks and comparison with earlier studies
    QString Btn_annot_select, Btn_annot_arrow, Btn_annot_ellipse, Btn_annot_rect, Btn_annot_freehand,
            Btn_annot_text, Btn_annot_length, Btn_annot_calibrate, Btn_annot_color, Btn_annot_delete,
            Btn_annot_undo, Btn_annot_redo, Btn_compare, Lbl_annot_show, Lbl_annot_width, Lbl_annot_marked,
            Lbl_annot_calibrated, Lbl_print_original, Lbl_compare_sync, Lbl_compare_reference,
            Lbl_compare_earlier, Lbl_compare_current, Lbl_compare_refcaption, Grd_studyparts, Grd_studydiagnosis,
            Win_compare_cap, Msg_annot_text, Msg_annot_calibrate, Msg_annot_not_saved, Msg_compare_none;
    // bookings cancelled, moved and lapsed; patients retired and merged
    QString Btn_merge, Btn_apptcancel, Btn_apptmove, Btn_apptchange, Btn_apptmanage, Grd_reason,
            Grdlst_cancelled, Grdlst_moved, Grdlst_lapsed, Lbl_cancelreason, Lbl_moveday, Lbl_booking,
            Lbl_mergekeep, Lbl_mergevisits, Lbl_mergestatus, Lbl_mergebookings, Lbl_mergestudies, Lbl_retired,
            Lbl_auditact_merge, Win_patientmerge_cap, Msg_appt_has_study, Msg_appt_closed,
            Msg_appt_exp_before_day, Msg_appt_day_past, Msg_appt_moved, Msg_patient_retired,
            Msg_patient_retire_confirm, Msg_patient_merged_into, Msg_merge_same, Msg_merge_sex_differs,
            Msg_merge_birth_differs, Msg_merge_confirm, Msg_merge_done, Msg_merge_retired;
};

// The locale a language file is written for, from its name, a Windows language id ("2052.lng":
// Chinese (China), "1033.lng": English (United States)). The system's locale for other names.
QLocale LangFileLocale(const QString &fileName);

// Makes locale the program's default (calendars, month and day names) and loads Qt's own
// translations for it (the standard buttons of message boxes and dialogs). False when Qt has no
// translation for it; the locale is set all the same.
bool ApplyLangLocale(const QLocale &locale);

// both languages: what a stored media type or compression method reads as ("P" a picture, "V" a
// clip; "Joint Photographic Experts Group" a JPEG picture). Unknown values show as stored.
QString MediaTypeText(const TLang &lang, const QString &type);
QString CompMethodText(const TLang &lang, const QString &method);
// Every date the program shows, with and without the time of day.
inline constexpr const char *DisplayDateFormat = "yyyy-MM-dd";
inline constexpr const char *DisplayDateTimeFormat = "yyyy-MM-dd HH:mm:ss";
