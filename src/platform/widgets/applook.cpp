/*
 * Builds one application-wide look: a fixed light palette, the Fusion style, the UI font at a
 * chosen point size and a style sheet. It also gives dialogs a frame with only a title and a close
 * button. applyLook sets these on the QApplication with the style sheet last, so its rules sit
 * over the palette and font.
 */
#include "platform/widgets/applook.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStyleFactory>

namespace platform::widgets {

QPalette lookPalette()
{
    // Light greys and one blue: quiet enough for long sessions, readable under dimmed room light.
    const QColor window(0xf3, 0xf6, 0xf8);
    const QColor base(0xff, 0xff, 0xff);
    const QColor alt(0xf6, 0xf9, 0xfb);
    const QColor text(0x1d, 0x2a, 0x33);
    const QColor button(0xe9, 0xef, 0xf3);
    const QColor accent(0x2b, 0x6c, 0xa3);
    const QColor disabledText(0x9a, 0xa6, 0xaf);

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alt);
    p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xfd, 0xe8));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x96, 0xa0));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, QColor(0xdc, 0xe3, 0xe8));
    p.setColor(QPalette::Mid, QColor(0xb4, 0xc0, 0xc8));
    p.setColor(QPalette::Dark, QColor(0x8c, 0x99, 0xa3));
    p.setColor(QPalette::Shadow, QColor(0x55, 0x60, 0x68));
    // All three disabled text roles share one grey, and disabled Base and Button take the window
    // colour, so a disabled field or button blends into the background instead of looking
    // editable.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Button, window);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0xa9, 0xb8, 0xc4));
    return p;
}

void applyLook(QApplication &app, const QString &styleSheet, double pointSize)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(lookPalette());
    QFont font = app.font();
    // kUiFontFamily is applied only when the font database lists it; otherwise the application's
    // current family stays and only the point size changes.
    const QString family = QString::fromLatin1(kUiFontFamily);
    if (QFontDatabase::families().contains(family))
        font.setFamilies({family});
    font.setPointSizeF(pointSize);
    app.setFont(font);
    app.setStyleSheet(styleSheet);
}

void setFixedDialogFlags(QWidget *dialog)
{
    // The flags replace any the dialog had. Call this before showing the dialog, since changing
    // the window flags of a visible widget hides it.
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                           Qt::WindowTitleHint);
}

} // namespace platform::widgets
