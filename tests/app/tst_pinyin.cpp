/*
 * Tests the first-letter pinyin conversion. PYIndexLookup maps a GBK lead and trail byte to a
 * lowercase initial, a blank or zero. PYPlainConvert replaces each Chinese character of a text
 * with that letter and keeps other characters. GetPYCode keeps only the ASCII letters and digits
 * of that result, and PYPlainConvertGBK walks GBK bytes the same way. Expected values are built
 * with Qt's GBK encoder and decoder, whose presence encoderAvailable checks first. Each
 * data-driven test pairs a _data function that adds rows with a test that reads them through
 * QFETCH.
 */
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtTest>

#include "app/PYIndexUnit.h"

namespace {

// Keeps only ASCII digits and letters, dropping full-width forms and everything else, to match
// what GetPYCode leaves of the plain conversion.
QString keepAlnum(const QString &s)
{
    QString out;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
            out.append(c);
    }
    return out;
}

// Splits a code into its lead byte (high 8 bits) and trail byte (low 8 bits) and decodes the pair
// as GBK. Stateless, so no leftover byte carries into the next call.
QString decodeCode(int code)
{
    const char bytes[2] = {char(code >> 8), char(code & 0xFF)};
    return QStringDecoder("GBK", QStringConverter::Flag::Stateless).decode(QByteArrayView(bytes, 2));
}

} // namespace

class TestPinyin : public QObject
{
    Q_OBJECT

private slots:
    void encoderAvailable();
    void tableRows_data();
    void tableRows();
    void convert_data();
    void convert();
    void words_data();
    void words();
    void levelOneByPosition();
    void gbkWalk_data();
    void gbkWalk();
    void everyBmpCharacter();
};

void TestPinyin::encoderAvailable()
{
    QVERIFY(QStringEncoder("GBK").isValid());
    QVERIFY(QStringDecoder("GBK").isValid());
}

void TestPinyin::tableRows_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("character"); // empty: only the letter is checked
    QTest::addColumn<QString>("letter");

    const struct { int code; const char16_t *ch; const char *letter; } rows[] = {
        {0xB0A1, u"啊", "a"}, {0xB0A2, u"阿", "a"}, {0xB3A4, u"长", "c"}, {0xC8FD, u"三", "s"},
        {0xD0D0, u"行", "x"}, {0xD5C5, u"张", "z"}, {0xD7F9, u"座", "z"}, {0xD8A1, u"亍", "c"},
        {0xD8A2, u"丌", "j"}, {0xF7FE, u"齄", "z"}, {0x81A1, u"仭", "r"}, {0xA0FE, u"狛", "b"},
        {0x8140, u"丂", "k"}, {0x817E, u"亊", "s"}, {0x8180, u"亐", "y"}, {0xA0A0, u"牋", "j"},
        {0xB040, u"癅", "l"}, {0xB07E, u"皛", "x"}, {0xB080, u"皜", "h"}, {0xFD9B, u"龥", "y"},
        {0x8F88, u"張", "z"},
    };
    for (const auto &r : rows)
        QTest::addRow("%04X", r.code) << r.code << QString::fromUtf16(r.ch) << QString::fromLatin1(r.letter);
    // Codes without a character, and the last compatibility ideographs: blank.
    for (int code = 0xD7FA; code <= 0xD7FE; ++code)
        QTest::addRow("%04X blank", code) << code << QString() << QStringLiteral(" ");
    for (int code = 0xFD9C; code <= 0xFDA0; ++code)
        QTest::addRow("%04X blank", code) << code << QString() << QStringLiteral(" ");
}

void TestPinyin::tableRows()
{
    QFETCH(int, code);
    QFETCH(QString, character);
    QFETCH(QString, letter);

    // The lookup takes lead and trail bytes separately. A blank row must yield a space, not zero.
    QCOMPARE(QString(QChar(PYIndexLookup(code >> 8, code & 0xFF))), letter);
    const QString decoded = decodeCode(code);
    // Every code, the blank ones included, decodes to exactly one character, so the text
    // conversions below get one character to work on.
    QCOMPARE(decoded.size(), 1);
    if (!character.isEmpty())
        QCOMPARE(decoded, character);
    // Through the whole text conversion: the character lands on the same code.
    QCOMPARE(PYPlainConvert(decoded), letter);
    // GetPYCode drops the blank, so blank rows give an empty code.
    QCOMPARE(GetPYCode(decoded), letter.trimmed());
}

void TestPinyin::convert_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("code");

    QTest::newRow("name") << u"张三"_qs << u"zs"_qs << u"zs"_qs;
    QTest::newRow("latin and digits pass") << u"CT检查2"_qs << u"CTjc2"_qs << u"CTjc2"_qs;
    QTest::newRow("case kept") << u"Abc张xYz"_qs << u"AbczxYz"_qs << u"AbczxYz"_qs;
    QTest::newRow("polyphonic fixed") << u"长大"_qs << u"cd"_qs << u"cd"_qs;
    QTest::newRow("polyphonic other") << u"银行"_qs << u"yx"_qs << u"yx"_qs;
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("blanks and punctuation") << u"张 三，李四!"_qs << u"z s，ls!"_qs << u"zsls"_qs;
    // Full-width letters and digits are not ASCII: the plain form keeps them, and the code drops
    // them.
    QTest::newRow("full-width latin and digits") << u"Ａ１张"_qs << u"Ａ１z"_qs << u"z"_qs;
    QTest::newRow("symbols of the A1-A9 rows") << u"①·—张"_qs << u"①·—z"_qs << u"z"_qs;
    QTest::newRow("pinyin letter with tone") << u"ǎ张"_qs << u"ǎz"_qs << u"z"_qs;
    QTest::newRow("traditional") << u"張三"_qs << u"zs"_qs << u"zs"_qs;
    QTest::newRow("quotes") << u"王'小\"明"_qs << u"w'x\"m"_qs << u"wxm"_qs;
    // Quotes, semicolons and dashes pass through the plain form unchanged; only the two characters
    // become letters.
    QTest::newRow("sql-like text") << u"'; DROP TABLE 患者--"_qs << u"'; DROP TABLE hz--"_qs
                                   << u"DROPTABLEhz"_qs;
    QTest::newRow("control characters kept") << u"张\t三\n"_qs << u"z\ts\n"_qs << u"zs"_qs;
    QTest::newRow("unassigned code is blank") << (u"张"_qs + QChar(0xE810) + u"三"_qs) << u"z s"_qs
                                              << u"zs"_qs;
    QTest::newRow("compatibility ideograph is blank") << (QString(QChar(0xF92C)) + u"李"_qs)
                                                      << u" l"_qs << u"l"_qs;
    QTest::newRow("user-defined area kept") << (QString(QChar(0xE000)) + u"李"_qs)
                                            << (QString(QChar(0xE000)) + u"l"_qs) << u"l"_qs;
    // Outside the table's blocks: the character itself stays.
    QTest::newRow("rare character outside the table") << u"狜李"_qs << u"狜l"_qs << u"l"_qs;
    // A character outside the BMP becomes a single ? in the plain form, not one ? per surrogate
    // half.
    QTest::newRow("emoji") << u"a😀b张"_qs << u"a?bz"_qs << u"abz"_qs;
    // The zero-width joiner vanishes from both forms, while the no-break space below becomes ?.
    QTest::newRow("zero-width joiner dropped") << (u"张"_qs + QChar(0x200D) + u"三"_qs) << u"zs"_qs
                                               << u"zs"_qs;
    QTest::newRow("no-break space") << (u"张"_qs + QChar(0x00A0) + u"三"_qs) << u"z?s"_qs << u"zs"_qs;
    QTest::newRow("lone high surrogate at the end") << (u"张"_qs + QChar(0xD800)) << u"z?"_qs << u"z"_qs;
    QTest::newRow("lone low surrogate") << (u"a"_qs + QChar(0xDC00) + u"张"_qs) << u"a?z"_qs
                                        << u"az"_qs;
    // GBK writes the euro sign as the single byte 0x80; it must not take the next byte with it.
    QTest::newRow("euro before chinese") << u"€张三"_qs << u"€zs"_qs << u"zs"_qs;
    QTest::newRow("euro at the end") << u"张€"_qs << u"z€"_qs << u"z"_qs;
    QTest::newRow("euro before latin") << u"€a"_qs << u"€a"_qs << u"a"_qs;
}

void TestPinyin::convert()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QFETCH(QString, code);

    QCOMPARE(PYPlainConvert(text), plain);
    QCOMPARE(GetPYCode(text), code);
}

// Characters with several readings get the letter of common initials tables: for GB2312
// level 1 that is the reading the character is filed under.
void TestPinyin::words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");

    // Each word holds a character with more than one reading; the code has one letter per
    // character.
    const struct { const char16_t *text; const char *code; } rows[] = {
        {u"咳嗽", "ks"},   {u"厦门市", "xms"}, {u"尼泊尔", "nbe"}, {u"柬埔寨", "jpz"},
        {u"开辟", "kb"},   {u"钥匙", "yc"},    {u"果脯", "gf"},    {u"蛤蜊", "gl"},
        {u"门槛", "mj"},   {u"咯血", "kx"},    {u"傀儡", "kl"},    {u"茄子", "qz"},
        {u"乙炔", "yq"},   {u"伺机", "sj"},    {u"畜牧", "xm"},    {u"呼吁", "hy"},
        {u"曾国藩", "zgf"}, {u"轧钢", "zg"},   {u"辗转", "zz"},    {u"脊椎", "jz"},
        {u"长期", "cq"},   {u"重庆", "zq"},    {u"西藏", "xc"},
        // GB2312 level 2 and the GBK extension: the customary reading.
        {u"犍为", "jw"},   {u"亳州", "bz"},    {u"鄱阳", "py"},    {u"歙县", "sx"},
        {u"頭痛", "tt"},
    };
    for (const auto &r : rows)
        QTest::newRow(r.code) << QString::fromUtf16(r.text) << QString::fromLatin1(r.code);
}

void TestPinyin::words()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    QCOMPARE(GetPYCode(text), code);
}

// GB2312 level 1 is sorted by pronunciation: every character takes the letter of the range its
// code falls in, the ranges starting at these characters.
void TestPinyin::levelOneByPosition()
{
    // Range starts in ascending code order, one per initial; no range starts with i, u or v.
    const struct { int code; char16_t ch; char letter; } starts[] = {
        {0xB0A1, u'啊', 'a'}, {0xB0C5, u'芭', 'b'}, {0xB2C1, u'擦', 'c'}, {0xB4EE, u'搭', 'd'},
        {0xB6EA, u'蛾', 'e'}, {0xB7A2, u'发', 'f'}, {0xB8C1, u'噶', 'g'}, {0xB9FE, u'哈', 'h'},
        {0xBBF7, u'击', 'j'}, {0xBFA6, u'喀', 'k'}, {0xC0AC, u'垃', 'l'}, {0xC2E8, u'妈', 'm'},
        {0xC4C3, u'拿', 'n'}, {0xC5B6, u'哦', 'o'}, {0xC5BE, u'啪', 'p'}, {0xC6DA, u'期', 'q'},
        {0xC8BB, u'然', 'r'}, {0xC8F6, u'撒', 's'}, {0xCBFA, u'塌', 't'}, {0xCDDA, u'挖', 'w'},
        {0xCEF4, u'昔', 'x'}, {0xD1B9, u'压', 'y'}, {0xD4D1, u'匝', 'z'},
    };
    // Checks that each start code decodes to its listed character before the walk relies on those
    // codes.
    for (const auto &s : starts)
        QCOMPARE(decodeCode(s.code), QString(QChar(s.ch)));

    int checked = 0;
    // Lead bytes 0xB0 to 0xD7 by trail bytes 0xA1 to 0xFE: 40 by 94 codes, the whole level-one
    // grid.
    for (int lead = 0xB0; lead <= 0xD7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const int code = lead << 8 | trail;
            char want = ' ';
            // Because the starts ascend, want ends as the letter of the last start not above the
            // code: 0xB0C4 stays 'a' and 0xB0C5 turns to 'b'.
            for (const auto &s : starts) {
                if (code >= s.code)
                    want = s.letter;
            }
            if (code > 0xD7F9)
                want = ' '; // the level ends there
            const QString ch = decodeCode(code);
            QCOMPARE(PYIndexLookup(lead, trail), want);
            // Converting the decoded character as text must agree with the direct lookup.
            QCOMPARE(PYPlainConvert(ch), QString(QChar(want)));
            ++checked;
        }
    }
    // 40 times 94 is 3760 codes, so no cell of the grid was skipped.
    QCOMPARE(checked, 40 * 94);
}

void TestPinyin::gbkWalk_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("ascii") << QByteArray("ab 1") << QByteArray("ab 1");
    QTest::newRow("table hits") << QByteArray("\xD5\xC5\xC8\xFD") << QByteArray("zs");
    // A lead byte with nothing after it is copied as it is.
    QTest::newRow("lone lead byte alone") << QByteArray("\xD5") << QByteArray("\xD5");
    QTest::newRow("lone lead byte at the end") << QByteArray("ab\xD5\xC5\xB0")
                                               << QByteArray("abz\xB0");
    QTest::newRow("symbol copied") << QByteArray("\xA1\xA1\xD5\xC5") << QByteArray("\xA1\xA1z");
    // 0x7F and bytes below 0x40 are not trail bytes here, so both bytes are copied unchanged.
    QTest::newRow("7F is no trail byte") << QByteArray("\xB0\x7F") << QByteArray("\xB0\x7F");
    QTest::newRow("trail below 40") << QByteArray("\xB0\x30x") << QByteArray("\xB0\x30x");
    QTest::newRow("lead FE outside") << QByteArray("\xFE\x50") << QByteArray("\xFE\x50");
    // 0x80 stands alone, so the two bytes after it are still read as one pair.
    QTest::newRow("single 80") << QByteArray("\x80\xD5\xC5") << QByteArray("\x80z");
    QTest::newRow("blank code") << QByteArray("\xD7\xFA") << QByteArray(" ");
    // Explicit lengths keep the zero byte inside both arrays; the walk must go on past it.
    QTest::newRow("embedded zero") << QByteArray("a\0\xD5\xC5", 4) << QByteArray("a\0z", 3);
}

void TestPinyin::gbkWalk()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    const QByteArray result = PYPlainConvertGBK(in);
    // Comparing hex dumps shows every byte, so a trailing zero or stray byte fails the test.
    QCOMPARE(result.toHex(' '), out.toHex(' ')); // exact bytes: no zero or garbage appended
}

// Every BMP character in one text gives what each gives alone: the whole-text walk stays in
// step with the characters. GetPYCode is the alphanumeric part of the plain conversion.
void TestPinyin::everyBmpCharacter()
{
    QString all;
    QString expected;
    int letters = 0;
    int dropped = 0;
    // Starts at 1, so no zero character enters the text; surrogates are skipped because alone they
    // are not characters.
    for (char32_t u = 1; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        const QChar ch{char16_t(u)};
        all.append(ch);
        const QByteArray gbk = QStringEncoder("GBK").encode(QString(ch));
        if (gbk.isEmpty()) {
            ++dropped; // invisible formatting characters: zero-width joiner, variation selectors
            continue;
        }
        if (gbk.size() == 1) {
            // A one-byte encoding keeps ASCII as that byte and any other character, such as the
            // euro sign, as itself, as the plain conversion does.
            expected.append(uchar(gbk[0]) < 0x80 ? QChar(gbk[0]) : ch);
            continue;
        }
        QCOMPARE(gbk.size(), 2);
        const char letter = PYIndexLookup(gbk[0], gbk[1]);
        // Zero means the code has no entry: the character itself stays.
        if (!letter) {
            expected.append(ch);
            continue;
        }
        // A letter must be a blank or a lowercase letter other than i, u and v, which begin no
        // pinyin syllable.
        QVERIFY2(letter == ' ' || (letter >= 'a' && letter <= 'z' && !strchr("iuv", letter)),
                 qPrintable(QString::number(u, 16)));
        expected.append(QChar(letter));
        ++letters;
    }
    // Converting everything at once must equal the per-character results joined. A step that took
    // the wrong number of bytes would shift every later letter.
    QCOMPARE(PYPlainConvert(all), expected);
    QCOMPARE(GetPYCode(all), keepAlnum(expected));
    // Lower and upper bounds that catch a table that is empty or mostly missing.
    QVERIFY(letters > 20000);
    QVERIFY(dropped < 100);
    // Common ideographs all have readings.
    QCOMPARE(GetPYCode(u"中华人民共和国医院检查报告诊断"_qs).size(), 15);
}

// QTEST_GUILESS_MAIN runs the tests with a QCoreApplication, since no widgets are used.
QTEST_GUILESS_MAIN(TestPinyin)
#include "tst_pinyin.moc"
