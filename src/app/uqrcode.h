#pragma once
// The contact picture window: a QR code of the vendor's contact address.

#include <QDialog>
#include <QImage>

class TLang;

class TfrmQRCode : public QDialog
{
    Q_OBJECT
public:
    TfrmQRCode(const TLang &lang, const QString &contactAddress, QWidget *parent = nullptr);

    // The 420 x 584 picture the window shows for an address (a notice when it is empty).
    static QImage ContactPicture(const QString &contactAddress, const TLang &lang);
};
