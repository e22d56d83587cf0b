/*
 * Loads the toolbar icon lists and the windows' named pictures from Qt resources built into a
 * static library. The two name lists fix each icon's index, and loadList turns them, in order,
 * into pixmaps read from ":/icons/<size>/<name>.png". LoadPicture accepts only plain names, picks
 * the file type from the name's prefix, and reads from ":/pictures/". NoVideoPicture draws a
 * caption onto such a picture. Every loader first calls initIconResources, so the collections are
 * registered before any resource path is read.
 */
#include "app/uicons.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>

// The collections live in a static library: nothing would pull them into the program unless
// something names their initialisers.
static void initIconResources()
{
    // A function-local static is initialised once, even with concurrent callers, so each
    // collection is registered a single time however often icons are loaded.
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    (void)done;
}

// The position in this list is the icon's index. A new name belongs at the end, because inserting
// one shifts every index after it.
const QStringList &IconNames16()
{
    static const QStringList names = {
        QStringLiteral("ico_local_16"),   QStringLiteral("ico_remote_16"),  QStringLiteral("ico_admin_16"),
        QStringLiteral("ico_user_16"),    QStringLiteral("ico_clock_16"),   QStringLiteral("ico_save_16"),
        QStringLiteral("ico_cancel_16"),  QStringLiteral("ico_ok_16"),      QStringLiteral("ico_design_16"),
        QStringLiteral("ico_key_16"),     QStringLiteral("ico_search_16"),  QStringLiteral("ico_copy_16"),
        QStringLiteral("ico_filter_16"),  QStringLiteral("ico_image_16"),   QStringLiteral("ico_capture_16"),
        QStringLiteral("ico_connect_16"), QStringLiteral("ico_disconnect_16"), QStringLiteral("ico_film_16"),
        QStringLiteral("ico_dict_16"),    QStringLiteral("ico_item_16"),    QStringLiteral("ico_itemsel_16"),
        QStringLiteral("ico_report_16"),
    };
    return names;
}

const QStringList &IconNames32()
{
    static const QStringList names = {
        QStringLiteral("ico_enable_32"),        QStringLiteral("ico_disable_32"),
        QStringLiteral("ico_import_32"),        QStringLiteral("ico_cancel_32"),
        QStringLiteral("ico_preview_32"),       QStringLiteral("ico_print_32"),
        QStringLiteral("ico_open_32"),          QStringLiteral("ico_save_32"),
        QStringLiteral("ico_update_32"),        QStringLiteral("ico_common_add_32"),
        QStringLiteral("ico_common_edit_32"),   QStringLiteral("ico_common_del_32"),
        QStringLiteral("ico_record_first_32"),  QStringLiteral("ico_record_last_32"),
        QStringLiteral("ico_record_next_32"),   QStringLiteral("ico_record_previous_32"),
        QStringLiteral("ico_trash_32"),         QStringLiteral("ico_trash_cancel_32"),
        QStringLiteral("ico_dictadd_32"),       QStringLiteral("ico_dictedit_32"),
        QStringLiteral("ico_dictdel_32"),       QStringLiteral("ico_dicdadd_32"),
        QStringLiteral("ico_dicdedit_32"),      QStringLiteral("ico_dicddel_32"),
        QStringLiteral("ico_dicddef_32"),       QStringLiteral("ico_user_add_32"),
        QStringLiteral("ico_author_32"),        QStringLiteral("ico_user_delete_32"),
        QStringLiteral("ico_user_edit_32"),     QStringLiteral("ico_user_psw_32"),
        QStringLiteral("ico_org_add_32"),       QStringLiteral("ico_org_edit_32"),
        QStringLiteral("ico_org_del_32"),       QStringLiteral("ico_diag_cdic_32"),
        QStringLiteral("ico_patient_add_32"),   QStringLiteral("ico_patient_app_32"),
        QStringLiteral("ico_patient_del_32"),   QStringLiteral("ico_patient_his_32"),
        QStringLiteral("ico_patient_visit_32"), QStringLiteral("ico_table_add_32"),
        QStringLiteral("ico_detail_32"),        QStringLiteral("ico_icons_32"),
        QStringLiteral("ico_list_32"),          QStringLiteral("ico_title_32"),
        QStringLiteral("ico_patient_info_32"),  QStringLiteral("ico_report_32"),
        QStringLiteral("ico_font_style_32"),    QStringLiteral("ico_printer_set_32"),
        QStringLiteral("ico_row_height_32"),    QStringLiteral("ico_row_locate_32"),
        QStringLiteral("ico_search_32"),        QStringLiteral("ico_table_exp_xls_32"),
        QStringLiteral("ico_copy_32"),
    };
    return names;
}

// Each name gives one entry: for size 16, "ico_ok_16" becomes ":/icons/16/ico_ok_16.png". A
// QPixmap from a path that is not there is null and still takes its slot.
static QList<QPixmap> loadList(const QStringList &names, int size)
{
    initIconResources();
    QList<QPixmap> list;
    list.reserve(names.size());
    for (const QString &name : names)
        list << QPixmap(QStringLiteral(":/icons/%1/%2.png").arg(size).arg(name));
    return list;
}

QList<QPixmap> LoadIconList16()
{
    return loadList(IconNames16(), 16);
}

QList<QPixmap> LoadIconList32()
{
    return loadList(IconNames32(), 32);
}

QPixmap LoadPicture(const QString &name)
{
    initIconResources();
    // Only plain names: a name must not reach resources outside the pictures.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!plain.match(name).hasMatch())
        return {};
    // The name says the format: "jpg_..." pictures are JPEG files, the others PNG.
    const QString ext = name.startsWith(QLatin1String("jpg_")) ? QStringLiteral(".jpg") : QStringLiteral(".png");
    const QString path = QStringLiteral(":/pictures/") + name + ext;
    if (!QFile::exists(path))
        return {};
    return QPixmap(path);
}

QPixmap NoVideoPicture(const QString &name, const QString &text)
{
    QPixmap pm = LoadPicture(name);
    // A missing picture or an empty text returns the picture as loaded, possibly null.
    if (pm.isNull() || text.isEmpty())
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    // White at alpha 200 of 255, so the picture shows faintly through the text.
    p.setPen(QColor(255, 255, 255, 200));
    QFont f = p.font();
    // The font is 13 px per 240 px of height, with a floor of 10. A 240-high picture gets 13 px, a
    // 480-high one 26 px, and a 120-high one 10 px instead of 6.
    f.setPixelSize(qMax(10, pm.height() * 13 / 240));
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(f);
    // Below the camera: the band from 172 to 196 of a 240-pixel-high picture.
    p.drawText(QRect(0, pm.height() * 172 / 240, pm.width(), pm.height() * 24 / 240), Qt::AlignCenter, text);
    return pm;
}
