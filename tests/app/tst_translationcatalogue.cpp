// The German catalogue as a translator could break it: every message translated (not into itself,
// unless German writes the text alike), and each translation keeps what the code fills in or the
// screen interprets - the placeholders (%1, %n), HTML tags, the keyboard shortcut's "&" and the
// blanks at either end that glue a fragment to its neighbours. A dropped %2 makes arg() put the
// wrong text in; a lost blank runs two words together.
#include "englishtexts.h"
#include "testenvironment.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// What must survive translation, in order where order does not matter for the reader.
QStringList kept(const QString &text)
{
    // Three alternatives: a placeholder, an opening or closing tag, and an "&" before a letter.
    // The last lookahead leaves out entities such as "&nbsp;", and "A & B" does not match because
    // a blank follows. Only the "&" itself is captured, so "&New" and "&Neu" both yield "&" and
    // the shortcut letter may change.
    static const QRegularExpression marks(
        QStringLiteral("%(?:\\d+|n)|</?[a-zA-Z][^>]*>|&(?=[A-Za-z])(?![a-z]+;)"));
    QStringList found;
    auto it = marks.globalMatch(text);
    while (it.hasNext())
        found << it.next().captured();
    // Sorting lets a translation reorder its marks: "%1 of %2" and "%2 von %1" both give %1, %2.
    // Duplicates stay in the list, so losing one of two equal marks still counts as a difference.
    found.sort();
    return found;
}

// Whether a text begins and ends with a blank.
QPair<bool, bool> ends(const QString &text)
{
    // front() and back() must not be called on an empty string, hence the test before each. An
    // empty text gives false for both ends.
    return qMakePair(!text.isEmpty() && text.front().isSpace(), !text.isEmpty() && text.back().isSpace());
}

// One line per broken message of a catalogue: "context: source: what is wrong".
QStringList catalogueProblems(QIODevice &catalogue)
{
    // Reads the file in one pass. Start tags fill source, forms and the two flags for the current
    // message, and the message's end tag judges them. The context stays valid until the next name
    // element.
    QStringList problems;
    QXmlStreamReader xml(&catalogue);
    QString context, source;
    QStringList forms;
    bool unfinished = false;
    bool numerus = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("message")) {
            // Everything belonging to the previous message is reset here; otherwise a message
            // without a translation element would be judged by the forms of the one before it.
            source.clear();
            forms.clear();
            unfinished = false;
            numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
        } else if (xml.isStartElement() && xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("translation")) {
            // Only the presence of the attribute counts, not its value.
            unfinished = xml.attributes().hasAttribute(QLatin1String("type"));
            // A numerus message keeps its forms as children.
            if (!numerus)
                forms << xml.readElementText();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("numerusform")) {
            // readElementText() raises an error when it meets a child element, so the translation
            // element of a numerus message is not read as text above. Its forms are picked up
            // here, one by one, as the reader reaches them.
            forms << xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            const QString where = context + QStringLiteral(": ") + source.left(60) + QStringLiteral(": ");
            // forms is empty when the message has no translation element, or a numerus one has no
            // forms. A null QString equals an empty one, so a single empty form among several is
            // enough to report the message. The continue keeps the comparisons below from adding
            // further lines for the same message.
            if (unfinished || forms.isEmpty() || forms.contains(QString())) {
                problems << where + QStringLiteral("not translated");
                continue;
            }
            // A text "translated" into itself is English left on the screen, unless German writes it alike.
            if (!numerus && forms.first().trimmed() == source.trimmed() &&
                !EnglishTexts::isSameInGerman(source.trimmed()))
                problems << where + QStringLiteral("left English");
            // Each form is held against the one source text. With "%n file(s)" as source, the form
            // "%n Datei" passes, while "Dateien" has no marks and is reported. One form can
            // produce two lines, one for marks and one for blanks.
            for (const QString &form : qAsConst(forms)) {
                if (kept(form) != kept(source))
                    problems << where + QStringLiteral("keeps %1 instead of %2")
                                            .arg(kept(form).join(' '), kept(source).join(' '));
                if (ends(form) != ends(source))
                    problems << where + QStringLiteral("blanks at its ends differ");
            }
        }
    }
    // A parse error also ends the loop above, so without this line a damaged or cut-off file would
    // pass on the strength of the messages read before the error.
    if (xml.hasError())
        problems << QStringLiteral("unreadable: ") + xml.errorString();
    return problems;
}

// Wraps message elements in the smallest catalogue the checker needs, with one context named "A".
// The bytes go in as they are, so a caller must already have escaped "&" and "<" for XML.
QByteArray catalogueOf(const QByteArray &messages)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" "
           "language=\"de_DE\">\n"
           "<context><name>A</name>\n" +
           messages + "</context>\n</TS>\n";
}

} // namespace

class TestTranslationCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void germanCatalogueIsWhole()
    {
        // The folder macro is joined to the file name by the preprocessor's literal concatenation,
        // so it has to expand to a string literal.
        QFile file(QStringLiteral(KORVAN_CATALOGUE_DIR "/korvan_ge.ts"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList problems = catalogueProblems(file);
        // Prints the whole list, so one run shows every message that needs work.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // The check itself, on messages broken as a translator might break them.
    void findsBrokenMessages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("broken");
        QTest::newRow("whole") << QByteArray("<message><source>Stop %1 Kits</source>"
                                             "<translation>%1 Kits stoppen</translation></message>")
                               << false;
        QTest::newRow("placeholder lost")
            << QByteArray("<message><source>Processed %1 of %2 Kits</source>"
                          "<translation>%1 Kits verarbeitet</translation></message>")
            << true;
        QTest::newRow("placeholder changed") << QByteArray("<message><source>Version %1</source>"
                                                           "<translation>Version %2</translation></message>")
                                             << true;
        QTest::newRow("unfinished") << QByteArray("<message><source>Close</source>"
                                                  "<translation type=\"unfinished\"></translation></message>")
                                    << true;
        QTest::newRow("empty") << QByteArray(
                                      "<message><source>Close</source><translation></translation></message>")
                               << true;
        // The XML reader turns "&amp;New" into "&New" before the marks are compared, so the source
        // has one "&" and "Neu" has none.
        QTest::newRow("shortcut lost") << QByteArray("<message><source>&amp;New</source>"
                                                     "<translation>Neu</translation></message>")
                                       << true;
        QTest::newRow("shortcut kept") << QByteArray("<message><source>&amp;New</source>"
                                                     "<translation>&amp;Neu</translation></message>")
                                       << false;
        QTest::newRow("tag lost") << QByteArray("<message><source>&lt;b&gt;Note&lt;/b&gt;</source>"
                                                "<translation>Hinweis</translation></message>")
                                  << true;
        // The source has a blank at both ends and "von" at neither, so the pair (true, true) meets
        // (false, false). No marks are involved.
        QTest::newRow("fragment's blank lost") << QByteArray("<message><source> of </source>"
                                                             "<translation>von</translation></message>")
                                               << true;
        QTest::newRow("numerus form without %n")
            << QByteArray("<message numerus=\"yes\"><source>%n file(s)</source><translation>"
                          "<numerusform>%n Datei</numerusform><numerusform>Dateien</numerusform>"
                          "</translation></message>")
            << true;
        QTest::newRow("left English") << QByteArray("<message><source>Upload</source>"
                                                    "<translation>Upload</translation></message>")
                                      << true;
        // Has the same shape as the row before; the difference lies in
        // EnglishTexts::isSameInGerman(), which has to accept "Export" and refuse "Upload".
        QTest::newRow("German writes it alike") << QByteArray("<message><source>Export</source>"
                                                              "<translation>Export</translation></message>")
                                                << false;
        QTest::newRow("numerus whole")
            << QByteArray("<message numerus=\"yes\"><source>%n file(s)</source><translation>"
                          "<numerusform>%n Datei</numerusform><numerusform>%n Dateien</numerusform>"
                          "</translation></message>")
            << false;
    }

    void findsBrokenMessages()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, broken);
        QByteArray data = catalogueOf(message);
        // QBuffer works on the byte array it is given and does not own it, so data must outlive
        // the buffer.
        QBuffer buffer(&data);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const QStringList problems = catalogueProblems(buffer);
        // Holds when a broken message gives at least one problem or a whole one gives none. Which
        // problem was found is not checked, only printed on failure.
        QVERIFY2(problems.isEmpty() != broken, qPrintable(problems.join('\n')));
    }
};

KORVAN_TEST_MAIN(TestTranslationCatalogue)
#include "tst_translationcatalogue.moc"
