#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Pinyin initials: one lower-case Latin letter per Chinese character (张三 gives "zs"). They are
// stored as help codes and proposed as logon names.

// Every Chinese character of the text replaced by its initial (a blank when the character has no
// reading); every other character kept. Characters GBK cannot represent become "?".
QString PYPlainConvert(const QString &text);

// The plain conversion, keeping only the digits 0-9 and the letters A-Z, a-z in their order.
// Letter case is kept; callers that want upper case convert the result.
QString GetPYCode(const QString &DesStr);

// The conversion on GBK bytes: each double-byte code found in the initials table becomes its
// letter (or blank); every other byte sequence is copied as it is.
QByteArray PYPlainConvertGBK(QByteArrayView gbk);

// The table entry of one GBK double-byte code: its letter, ' ' for a code without character or
// reading, or 0 when the code lies outside the table.
char PYIndexLookup(unsigned char lead, unsigned char trail);
