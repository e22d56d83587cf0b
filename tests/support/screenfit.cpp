/*
 * Checks a laid-out window for text that does not fit and for controls the user cannot reach,
 * returning one line per finding. fitFaults compares the window and its frame with the screen's
 * work area, then walks each visible descendant through checkShown. checkShown runs controlFaults
 * on every control and adds the reachability, toolbar and scroll-area checks. Each other enabled
 * tab page is then brought into view and checked, and the current tab is restored. The control
 * checks measure text with font metrics or the style and compare it with the room the style gives,
 * allowing a little slack.
 */
#include "support/screenfit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QToolButton>

namespace {

// A caption as drawn: mnemonic marks removed.
QString shown(QString text)
{
    // A doubled ampersand is a literal one, so it is parked as \x01 while the single marks are
    // removed, e.g. "&Save && Exit" becomes "Save & Exit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

int textWidth(const QFontMetrics &fm, const QString &text)
{
    int w = 0;
    // A caption of several lines needs the width of its widest line.
    for (const QString &line : shown(text).split(QLatin1Char('\n')))
        w = qMax(w, fm.horizontalAdvance(line));
    return w;
}

int lineCount(const QString &text) { return int(text.count(QLatin1Char('\n'))) + 1; }

QString name(const QWidget *w)
{
    // An unnamed widget shows as "? (QLabel)" or the like.
    QString path = w->objectName().isEmpty() ? QStringLiteral("?") : w->objectName();
    return QStringLiteral("%1 (%2)").arg(path, QLatin1String(w->metaObject()->className()));
}

QString tooNarrow(const QWidget *w, const QString &text, int needs, int has)
{
    return QStringLiteral("%1: text \"%2\" needs %3 px, has %4").arg(name(w), shown(text)).arg(needs).arg(has);
}

// Texts of one pixel more than their room still read; anti-aliasing rounds.
constexpr int kSlack = 1;

void checkLabel(QLabel *l, QStringList &out)
{
    // An empty label, or one showing a pixmap, has no text to fit.
    if (l->text().isEmpty() || (l->pixmap().cacheKey() != 0 && !l->pixmap().isNull()))
        return;
    // The label's margin is taken off every side of its contents rect, since the text is drawn
    // inside it.
    const QRect cr = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    const bool rich = l->textFormat() == Qt::RichText ||
                      (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    if (l->wordWrap()) {
        // For wrapped text the width is fixed, so only the height the text wraps to is compared.
        const int needs = l->heightForWidth(l->width());
        if (needs > l->height() + kSlack)
            out << QStringLiteral("%1: wrapped text \"%2\" needs %3 px of height, has %4")
                       .arg(name(l), l->text().left(40)).arg(needs).arg(l->height());
        return;
    }
    int needsW = 0, needsH = 0;
    if (rich) {
        // Rich text is laid out in a document with the label's font and no margin, so the markup
        // itself does not count toward the size.
        QTextDocument doc;
        doc.setDefaultFont(l->font());
        doc.setDocumentMargin(0);
        doc.setHtml(l->text());
        needsW = qCeil(doc.idealWidth());
        needsH = qCeil(doc.size().height());
    } else {
        const QFontMetrics fm(l->font());
        needsW = textWidth(fm, l->text());
        needsH = fm.height() * lineCount(l->text());
    }
    // Only one finding is reported per label, and width comes first; height gets 3 px of room
    // beyond the contents.
    if (needsW > cr.width() + kSlack)
        out << tooNarrow(l, rich ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text(), needsW,
                         cr.width());
    else if (needsH > cr.height() + 3)
        out << QStringLiteral("%1: text \"%2\" needs %3 px of height, has %4")
                   .arg(name(l), shown(l->text()).left(40)).arg(needsH).arg(cr.height());
}

void checkButton(QAbstractButton *b, QStringList &out)
{
    if (b->text().isEmpty())
        return;
    const QFontMetrics fm(b->font());
    // An icon adds its width plus 4 px of spacing to what the text needs.
    const int iconW = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    const int needs = textWidth(fm, b->text()) + iconW;
    QRect contents;
    if (auto *tb = qobject_cast<QToolButton *>(b)) {
        if (tb->toolButtonStyle() == Qt::ToolButtonIconOnly && !tb->icon().isNull())
            return;
        // The tool button's own hint is its contents and the style's margins.
        const int hint = tb->sizeHint().width();
        // needs + (hint - needs) is the hint itself; tool buttons get 2 px more slack than the
        // other checks.
        if (hint > tb->width() + kSlack + 2)
            out << tooNarrow(b, b->text(), needs + (hint - needs), tb->width());
        return;
    }
    if (qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        // The style gives the area beside the indicator where the text is drawn.
        contents = b->style()->subElementRect(qobject_cast<QCheckBox *>(b) ? QStyle::SE_CheckBoxContents
                                                                            : QStyle::SE_RadioButtonContents,
                                              &opt, b);
    } else {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        // The flat flag is passed so the style computes the contents rect for the button as it is
        // drawn.
        if (auto *pb = qobject_cast<QPushButton *>(b); pb && pb->isFlat())
            opt.features |= QStyleOptionButton::Flat;
        contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    }
    // E.g. a caption 120 px wide in a contents rect 100 px wide is reported, since 120 > 100 + 1;
    // height gets 4 px of room.
    if (needs > contents.width() + kSlack)
        out << tooNarrow(b, b->text(), needs, contents.width());
    else if (fm.height() * lineCount(b->text()) > contents.height() + 4)
        out << QStringLiteral("%1: text \"%2\" needs %3 px of height, has %4")
                   .arg(name(b), shown(b->text()))
                   .arg(fm.height() * lineCount(b->text()))
                   .arg(contents.height());
}

void checkGroup(QGroupBox *g, QStringList &out)
{
    if (g->title().isEmpty())
        return;
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    if (g->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    const QFontMetrics fm(g->font());
    const int needs = textWidth(fm, g->title());
    // The label's rect is sized to the text; what counts is the room the box leaves it.
    const int has = qMin(label.width(), g->width() - qMax(0, label.left()));
    if (needs > has + kSlack)
        out << tooNarrow(g, g->title(), needs, has);
}

// The text of a line edit within its text area.
void checkEditText(QWidget *owner, QLineEdit *e, const QString &text, QStringList &out)
{
    if (text.isEmpty() || !e->isVisible())
        return;
    const QFontMetrics fm(e->font());
    const QMargins m = e->textMargins();
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    const QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    const int has = r.width() - m.left() - m.right() - 2 * 2; // the line edit's own side margins
    const int needs = fm.horizontalAdvance(text);
    if (needs > has + kSlack)
        out << tooNarrow(owner, text, needs, has);
}

void checkCombo(QComboBox *c, QStringList &out)
{
    const QString text = c->currentText();
    // An editable combo is judged by its line edit's text, and otherwise by the current item as
    // the style draws it.
    if (c->isEditable() && c->lineEdit()) {
        checkEditText(c, c->lineEdit(), c->lineEdit()->text(), out);
        return;
    }
    if (text.isEmpty())
        return;
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = false;
    opt.frame = c->hasFrame();
    opt.currentText = text;
    opt.subControls = QStyle::SC_All;
    // The edit field rect leaves out the drop-down arrow, and 2 px less than it is counted as
    // room.
    const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    const int iconW = c->itemIcon(c->currentIndex()).isNull() ? 0 : c->iconSize().width() + 4;
    const int needs = QFontMetrics(c->font()).horizontalAdvance(text) + iconW;
    if (needs > field.width() - 2 + kSlack)
        out << tooNarrow(c, text, needs, field.width() - 2);
}

void checkHeader(QHeaderView *h, QStringList &out)
{
    // Only a horizontal header with a model has column captions to check.
    if (h->orientation() != Qt::Horizontal || !h->model())
        return;
    for (int i = 0; i < h->count(); ++i) {
        if (h->isSectionHidden(i) || h->sectionSize(i) <= 0)
            continue;
        const QString text = h->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        // What the style (with the application's style sheet) needs around the text.
        QStyleOptionHeader opt;
        opt.initFrom(h);
        opt.section = i;
        opt.orientation = Qt::Horizontal;
        opt.text = text;
        opt.textAlignment = h->defaultAlignment();
        opt.fontMetrics = QFontMetrics(h->font());
        if (h->isSortIndicatorShown() && h->sortIndicatorSection() == i)
            opt.sortIndicator = h->sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                               : QStyleOptionHeader::SortUp;
        // sizeFromContents gives the whole section width the style wants for this caption, padding
        // and any sort arrow included.
        const int needs = h->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), h).width();
        if (needs > h->sectionSize(i) + kSlack)
            out << QStringLiteral("%1 column %2: text \"%3\" needs %4 px, has %5")
                       .arg(name(h->parentWidget() ? h->parentWidget() : h))
                       .arg(i)
                       .arg(text)
                       .arg(needs)
                       .arg(h->sectionSize(i));
    }
}

void checkTabs(QTabBar *t, QStringList &out)
{
    const QFontMetrics fm(t->font());
    const int space = t->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, t);
    for (int i = 0; i < t->count(); ++i) {
        if (!t->isTabVisible(i))
            continue;
        const int needs = textWidth(fm, t->tabText(i)) + (t->tabIcon(i).isNull() ? 0 : t->iconSize().width() + 4);
        // The style's horizontal tab padding is taken off the tab's rect, leaving the room for the
        // text.
        const int has = t->tabRect(i).width() - space;
        if (needs > has + kSlack)
            out << QStringLiteral("%1 tab %2: text \"%3\" needs %4 px, has %5")
                       .arg(name(t))
                       .arg(i)
                       .arg(shown(t->tabText(i)))
                       .arg(needs)
                       .arg(has);
    }
    // With scroll buttons, tabs that do not fit are scrolled rather than squeezed, so a tab past
    // either edge means some are out of view.
    if (t->usesScrollButtons()) {
        const QRect last = t->tabRect(t->count() - 1);
        if (t->count() > 0 && (last.right() > t->width() || t->tabRect(0).left() < 0))
            out << QStringLiteral("%1: tabs do not all show").arg(name(t));
    }
}

// A button must show whole: inside every parent up to the window, unless a scroll area lets
// the user bring it into view.
void checkReachable(QWidget *window, QAbstractButton *b, QStringList &out)
{
    // Combo popup scrollers and Qt's own buttons, whose names start with qt_, are skipped.
    if (b->inherits("QComboBoxPrivateScroller") || b->objectName().startsWith(QLatin1String("qt_")))
        return;
    QRect r(b->mapTo(window, QPoint(0, 0)), b->size());
    for (QWidget *p = b->parentWidget(); p && p != window; p = p->parentWidget()) {
        // A scroll area, or a widget directly inside one such as its viewport, lets the user bring
        // the button into view, so nothing is reported.
        if (qobject_cast<QAbstractScrollArea *>(p) || (p->parentWidget() && qobject_cast<QAbstractScrollArea *>(p->parentWidget())))
            return; // scrolled into view by the user
        const QRect pr(p->mapTo(window, QPoint(0, 0)), p->size());
        // Only the first parent that cuts the button is reported.
        if (!pr.contains(r)) {
            out << QStringLiteral("%1: cut by %2").arg(name(b), name(p));
            return;
        }
    }
    // Reached only when no parent between the button and the window cut it.
    if (!window->rect().contains(r))
        out << QStringLiteral("%1: outside the window").arg(name(b));
}

void checkToolBar(QToolBar *bar, QStringList &out)
{
    // Qt shows this extension button only when the toolbar has no room for all its actions.
    for (auto *ext : bar->findChildren<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        if (ext->isVisible())
            out << QStringLiteral("%1: buttons hidden behind the overflow").arg(name(bar));
}

void checkShown(QWidget *window, QWidget *root, QStringList &out)
{
    const QList<QWidget *> all = root->findChildren<QWidget *>();
    for (QWidget *w : all) {
        // Hidden widgets, widgets of no size and widgets of other windows, such as child dialogs,
        // are skipped.
        if (!w->isVisibleTo(window) || w->width() <= 0 || w->height() <= 0 || w->window() != window)
            continue;
        // Every widget gets the text checks; buttons are also checked for reach.
        out << controlFaults(w);
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            checkReachable(window, b, out);
        else if (auto *bar = qobject_cast<QToolBar *>(w))
            checkToolBar(bar, out);
        else if (auto *area = qobject_cast<QScrollArea *>(w); area && area->horizontalScrollBar()->isVisible())
            out << QStringLiteral("%1: its contents are wider than it (%2 px, shows %3)")
                       .arg(name(area))
                       .arg(area->widget() ? area->widget()->width() : 0)
                       .arg(area->viewport()->width());
    }
}

} // namespace

QStringList controlFaults(QWidget *w)
{
    QStringList out;
    // Each widget gets at most one check, the one for the first type in this chain that it
    // matches.
    if (auto *l = qobject_cast<QLabel *>(w))
        checkLabel(l, out);
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        checkButton(b, out);
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        checkGroup(g, out);
    else if (auto *c = qobject_cast<QComboBox *>(w))
        checkCombo(c, out);
    else if (auto *s = qobject_cast<QAbstractSpinBox *>(w)) {
        // A spin box's text lives in its child line edit, but the finding names the spin box.
        if (auto *e = s->findChild<QLineEdit *>())
            checkEditText(s, e, e->text(), out);
    } else if (auto *h = qobject_cast<QHeaderView *>(w))
        checkHeader(h, out);
    else if (auto *t = qobject_cast<QTabBar *>(w))
        checkTabs(t, out);
    return out;
}

QStringList fitFaults(QWidget *window)
{
    QStringList out;
    const QString title = QLatin1String(window->metaObject()->className());
    // The window on the work area, with a title bar above it where the platform reports none.
    if (const QScreen *s = window->screen()) {
        const QRect work = s->availableGeometry();
        // frameGeometry includes the frame; when its top equals the client top, the platform
        // reported no title bar, so kAssumedTitleBar pixels are added above.
        QRect outer = window->frameGeometry();
        if (outer.top() == window->geometry().top())
            outer.setTop(outer.top() - kAssumedTitleBar);
        // A maximised window is the window manager's to fit.
        if (!window->isMaximized() && (outer.width() > work.width() || outer.height() > work.height()))
            out << QStringLiteral("window %1x%2 (with its frame) is larger than the work area %3x%4")
                       .arg(outer.width())
                       .arg(outer.height())
                       .arg(work.width())
                       .arg(work.height());
        // The smallest size the layout allows is the larger of the explicit minimum and the hint;
        // the title bar is added to its height only.
        const QSize min = window->minimumSize().expandedTo(window->minimumSizeHint());
        if (window->layout() && (min.width() > work.width() || min.height() + kAssumedTitleBar > work.height()))
            out << QStringLiteral("window cannot be made smaller than %1x%2").arg(min.width()).arg(min.height());
        // A message box as wide as its title (the program's name follows it in the title bar).
        if (auto *box = qobject_cast<QMessageBox *>(window)) {
            QString caption = box->windowTitle();
            if (!QGuiApplication::applicationDisplayName().isEmpty())
                caption += QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
            QFont bold = box->font();
            bold.setBold(true);
            // E.g. a caption 300 px wide in the bold font needs a box of at least 410 px.
            const int needs = QFontMetrics(bold).horizontalAdvance(caption) + 110; // icon and three buttons
            if (needs > box->width())
                out << QStringLiteral("title \"%1\" needs %2 px, the box is %3").arg(caption).arg(needs).arg(box->width());
        }
    }
    checkShown(window, window, out);
    // Every page of every tab widget.
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        if (!tabs->isVisibleTo(window))
            continue;
        // The current page was already covered by the pass over the whole window, so only the
        // other pages are switched to.
        const int was = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == was || !tabs->isTabEnabled(i))
                continue;
            tabs->setCurrentIndex(i);
            // Processing events lets the new page show and lay out before it is measured.
            QCoreApplication::processEvents();
            QStringList page;
            checkShown(window, tabs->widget(i), page);
            for (const QString &f : page)
                out << QStringLiteral("page \"%1\": %2").arg(shown(tabs->tabText(i)), f);
        }
        // The tab the window showed is restored, so the check leaves the window as it found it.
        tabs->setCurrentIndex(was);
    }
    // Identical findings are kept once, and each is then prefixed with the window's class name and
    // a slash.
    out.removeDuplicates();
    for (QString &f : out)
        f.prepend(title + QLatin1Char('/'));
    return out;
}

void saveShot(QWidget *window, const QString &name)
{
    // Without the variable, no screenshot is taken; otherwise the image goes to name.png in that
    // folder, which is created if needed.
    const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
