// The icon-name table against the names the screens may use (data/icon_names.txt)
// and the icon font the application ships.
#include "helper.h"
#include "icontable.h"
#include "testenvironment.h"

#include <QFile>
#include <QRawFont>
#include <QtTest>

// The first two tests check the table as a whole; the third goes through Helper::icon, which
// answers "panda" for names the table lacks.
class TestIconTable : public QObject
{
    Q_OBJECT

private slots:
    void holdsExactlyTheKnownNames()
    {
        QFile file(QStringLiteral(KORVAN_ICON_NAMES));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList expected = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(expected.size(), 1650);
        const QStringList names = iconNameTable().keys();
        // The map's keys come sorted, so sorting the list makes the order of the file irrelevant.
        // A name listed twice in the file would still fail, since map keys are unique.
        expected.sort();
        QCOMPARE(names, expected);
    }

    void everyGlyphIsInTheFont()
    {
        const QRawFont font(QStringLiteral(KORVAN_ICON_FONT), 24);
        QVERIFY(font.isValid());
        QCOMPARE(font.familyName(), QStringLiteral("Material Design Icons"));
        const QMap<QString, QString> table = iconNameTable();
        QSet<uint> codes;
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            // The value has to be a single UTF-16 unit for at(0) to be the whole character.
            QCOMPARE(it.value().size(), 1);
            const QChar glyph = it.value().at(0);
            QVERIFY2(glyph.unicode() >= 0xF000 && glyph.unicode() <= 0xF8FF, qPrintable(it.key()));
            QVERIFY2(font.supportsCharacter(glyph), qPrintable(it.key()));
            // The set drops repeats, so two names with the same glyph would leave it smaller than
            // the table.
            codes.insert(glyph.unicode());
        }
        // One glyph per name.
        QCOMPARE(codes.size(), table.size());
    }

    // Published code points of the font, and the name rule for dashes and digits.
    void lookUp_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("glyph");
        QTest::newRow("panda") << "panda" << QString(QChar(0xF3DA));
        QTest::newRow("accessPoint") << "accessPoint" << QString(QChar(0xF002));
        // A dash is dropped and the next letter becomes a capital: access-point-network turns into
        // accessPointNetwork. A digit has no capital, but the letter after the following dash
        // does, as in numeric1Box.
        QTest::newRow("dashes") << "accessPointNetwork" << QString(QChar(0xF003));
        QTest::newRow("digit after dash") << "numeric1Box" << QString(QChar(0xF3A4));
        QTest::newRow("unknown") << "noSuchIcon"
                                 << "panda";
        QTest::newRow("font's own spelling") << "access-point"
                                             << "panda";
        QTest::newRow("case matters") << "Panda"
                                      << "panda";
        QTest::newRow("empty") << ""
                               << "panda";
    }
    void lookUp()
    {
        QFETCH(QString, name);
        QFETCH(QString, glyph);
        QCOMPARE(Helper::instance()->icon(name), glyph);
    }
};

KORVAN_TEST_GUI_MAIN(TestIconTable)
#include "tst_icontable.moc"
