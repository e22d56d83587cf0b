/*
 * Draws a fixed 420 x 584 contact picture and shows it in a dialog. ContactPicture paints a
 * coloured header band with the localised title. Under the band it places the QR image from
 * platform::renderQrCode in a centred 360-pixel square, with the address below it. When the
 * renderer returns a null image, it draws a dashed placeholder with a crossed circle and a
 * localised notice instead. The constructor puts that picture into a fixed-size label above one
 * button that accepts the dialog. Because ContactPicture is static, it can draw the picture
 * without a window.
 */
#include "app/uqrcode.h"

#include "app/ulang.h"
#include "app/ulogs.h"
#include "platform/widgets/qrcode.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int PictureWidth = 420;
constexpr int PictureHeight = 584;
constexpr int CodeSide = 360;
const QColor Accent(0x17, 0x3A, 0x5A);
} // namespace

QImage TfrmQRCode::ContactPicture(const QString &contactAddress, const TLang &lang)
{
    QImage picture(PictureWidth, PictureHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // A header band carrying the invitation, the code below it, the address under the code.
    p.fillRect(0, 0, PictureWidth, 96, Accent);
    QFont font = p.font();
    font.setPixelSize(26);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(10, 0, PictureWidth - 20, 96), Qt::AlignCenter | Qt::TextWordWrap, lang.Lbl_qrcodetitle);

    // The square starts at x (420 - 360) / 2 = 30 and y 126, leaving 30 pixels under the 96-pixel
    // band. Its bottom edge is 485.
    const QRect codeRect((PictureWidth - CodeSide) / 2, 126, CodeSide, CodeSide);
    const QImage code = platform::renderQrCode(contactAddress, CodeSide);
    if (!code.isNull()) {
        p.drawImage(codeRect, code);
        font.setPixelSize(14);
        p.setFont(font);
        p.setPen(QColor(0x44, 0x44, 0x44));
        // The address is elided in the middle to 380 pixels. It is drawn from y 507 with a height
        // of 24, inside the 584-pixel picture.
        const QString shown = QFontMetrics(font).elidedText(contactAddress, Qt::ElideMiddle, PictureWidth - 40);
        p.drawText(QRect(20, codeRect.bottom() + 22, PictureWidth - 40, 24), Qt::AlignCenter, shown);
    } else {
        // No address (or one too long to encode): say so instead of showing an empty frame.
        p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 3, Qt::DashLine));
        p.setBrush(QColor(0xF4, 0xF4, 0xF4));
        p.drawRoundedRect(codeRect.adjusted(2, 2, -2, -2), 12, 12);
        p.setPen(QPen(QColor(0xC0, 0x39, 0x2B), 8, Qt::SolidLine, Qt::RoundCap));
        // The symbol sits 50 pixels above the square's centre, and the notice starts 70 pixels
        // under the symbol's centre.
        const QPoint c = codeRect.center() - QPoint(0, 50);
        p.drawEllipse(c, 48, 48);
        p.drawLine(c + QPoint(-34, 34), c + QPoint(34, -34));
        font.setPixelSize(22);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(0x55, 0x55, 0x55));
        p.drawText(QRect(codeRect.left(), c.y() + 70, codeRect.width(), 64), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   lang.Lbl_qrnoaddress);
    }
    // Painting is ended before the image is returned.
    p.end();
    return picture;
}

TfrmQRCode::TfrmQRCode(const TLang &lang, const QString &contactAddress, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmQRCode"));
    setWindowTitle(lang.Win_qrcode_cap);
    setModal(true);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgQRCode"));
    picture->setFixedSize(PictureWidth, PictureHeight);
    picture->setPixmap(QPixmap::fromImage(ContactPicture(contactAddress, lang)));

    auto *close = new QPushButton(lang.Btn_cancel, this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    // The button carries the cancel caption, but it accepts the dialog.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(picture);
    layout->addLayout(buttons);
    // The dialog takes its layout's size, so it is the picture plus 10-pixel margins and the
    // button row.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The log object is checked for null before it is used.
    if (Log)
        Log->Debug(QStringLiteral("QRCode dialog created"));
}
