#pragma once

// Tells English from German in what a German screen shows, by the language's catalogue (a Qt
// Linguist .ts file). The rule: everything a German screen shows in words is German, and the
// catalogue is where German comes from. So a shown text is English when
// - it is one of the catalogue's English sources with a different translation (not translated),
// - it is a source the catalogue "translates" into itself (left English) and is not one of the few
//   texts German writes the same (listed below, each with its reason), or
// - it holds a word that no German translation of the catalogue uses: an English text the
//   catalogue does not hold at all (a text never marked for translation), or an English fragment
//   glued into a translated one (a server's or a library's message inside a German sentence).
// Texts in no language are left alone: what the user or the devices named (given by the test),
// product names, units, numbers, serials and identifiers, file paths and addresses.
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>

class EnglishTexts
{
public:
    // `userTexts`: texts on the screens that no catalogue translates (a kit's label, a belt's name);
    // their words are not looked at either.
    explicit EnglishTexts(const QString &catalogue, const QStringList &userTexts = {})
    {
        QFile file(catalogue);
        if (!file.open(QIODevice::ReadOnly))
            return;
        QXmlStreamReader xml(&file);
        QString source;
        QStringList forms;
        bool numerus = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("message")) {
                source.clear();
                forms.clear();
                numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
            } else if (xml.isStartElement() && xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.isStartElement() && xml.name() == QLatin1String("translation") && !numerus) {
                forms << xml.readElementText();
            } else if (xml.isStartElement() && xml.name() == QLatin1String("numerusform")) {
                forms << xml.readElementText();
            } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
                addMessage(source, forms);
                ++m_messages;
            }
        }
        if (xml.hasError())
            m_messages = 0;
        for (const QString &text : userTexts) {
            m_userTexts.insert(text.trimmed());
            for (const QString &word : words(text))
                m_userWords.insert(word);
        }
    }

    // The number of messages read: 0 when the catalogue could not be read.
    int messages() const { return m_messages; }

    // Texts German writes as English does (compared without the blanks at their ends). A catalogue
    // entry that "translates" a text into itself is English left on the screen unless it is one of
    // these.
    static const QSet<QString> &sameInGerman()
    {
        static const QSet<QString> texts{
            // German nouns spelt as in English.
            QStringLiteral("Start"),
            QStringLiteral("Start:"),
            QStringLiteral("Start in:"),
            QStringLiteral("Export"),
            QStringLiteral("Kit"),
            QStringLiteral("Kits"),
            QStringLiteral(" Kit"),
            QStringLiteral(" Kits"),
            QStringLiteral("Sport"),
            QStringLiteral("Status:"),
            QStringLiteral("Version"),
            QStringLiteral("Version %1"),
            QStringLiteral("Revision"),
            QStringLiteral("Position"),
            QStringLiteral("Name:"),
            QStringLiteral("Test"),
            QStringLiteral("Tests"),
            QStringLiteral("Ideal"),
            QStringLiteral("Magnetometer"),
            QStringLiteral("Maximum"),
            QStringLiteral("Zoom"),
            QStringLiteral("Update:"),
            QStringLiteral("Updates"),
            QStringLiteral("Dashboard"),
            QStringLiteral("Live"),
            QStringLiteral("(Pause)"),
            // Names of a standard, a protocol or a measure, in no language.
            QStringLiteral("Bluetooth"),
            QStringLiteral("OK"),
            QStringLiteral("PAEE"),
            QStringLiteral("EUIs "),
            QStringLiteral("HTTP %1"),
            QStringLiteral("%1 %2: %3"),
            // Axis names.
            QStringLiteral("X"),
            QStringLiteral("Y"),
            QStringLiteral("Z"),
            // Units.
            QStringLiteral("kg"),
            QStringLiteral("cm"),
            QStringLiteral("bpm"),
            QStringLiteral("Hz"),
            QStringLiteral("m"),
            QStringLiteral("[mbar] / [m]"),
        };
        return texts;
    }

    // Whether German writes the text (without the blanks at its ends) as English does.
    static bool isSameInGerman(const QString &trimmed)
    {
        static const QSet<QString> texts = [] {
            QSet<QString> result;
            for (const QString &text : sameInGerman())
                result.insert(text.trimmed());
            return result;
        }();
        return texts.contains(trimmed);
    }

    // Words a German screen shows that no catalogue translates: the products' names (the program's
    // editions, the sensors' model name that their default labels carry), units, the languages'
    // names as each writes its own (the language choice), and the names of months and days, which
    // the locale writes (date pickers).
    static const QSet<QString> &wordsInNoLanguage()
    {
        static const QSet<QString> words = [] {
            QSet<QString> result{
                QStringLiteral("korvan"),  QStringLiteral("velor"),   QStringLiteral("nemba"),
                QStringLiteral("feldo"),   QStringLiteral("tempa"),   QStringLiteral("zprobe"),
                QStringLiteral("wardi"),   QStringLiteral("pulsik"),  QStringLiteral("pebblo"),
                QStringLiteral("bpm"),     QStringLiteral("mbar"),    QStringLiteral("dps"),
                QStringLiteral("english"), QStringLiteral("deutsch"),
            };
            const QLocale german(QLocale::German, QLocale::Germany);
            for (int month = 1; month <= 12; ++month)
                for (QLocale::FormatType format : {QLocale::LongFormat, QLocale::ShortFormat})
                    for (const QString &name :
                         {german.monthName(month, format), german.standaloneMonthName(month, format)})
                        for (const QString &word : EnglishTexts::words(name))
                            result.insert(word);
            for (int day = 1; day <= 7; ++day)
                for (QLocale::FormatType format : {QLocale::LongFormat, QLocale::ShortFormat})
                    for (const QString &word : EnglishTexts::words(german.dayName(day, format)))
                        result.insert(word);
            return result;
        }();
        return words;
    }

    // A text's words as the catalogue is searched for them: runs of three or more letters, in
    // lower case, outside HTML tags, entities and file paths.
    static QStringList words(QString text)
    {
        // File paths and addresses are the system's names, in no language.
        static const QRegularExpression tag(QStringLiteral("<[^>]*>|&[a-z]+;|\\S*[/\\\\]\\S*"));
        // Runs of letters inside a run of digits too (a hexadecimal id, a serial) are no words.
        static const QRegularExpression word(
            QStringLiteral("(?<![\\p{L}\\p{N}_])\\p{L}{3,}(?![\\p{L}\\p{N}_])"));
        text.replace(tag, QStringLiteral(" "));
        QStringList found;
        auto it = word.globalMatch(text);
        while (it.hasNext())
            found << it.next().captured().toLower();
        return found;
    }

    // The problem a shown text makes, or an empty text.
    QString englishIn(const QString &shown) const
    {
        const QString text = shown.trimmed();
        if (text.isEmpty() || m_userTexts.contains(text) || m_germanTexts.contains(text))
            return QString();
        if (m_translatedSources.contains(text))
            return QStringLiteral("'%1' is an English text of the catalogue").arg(text.left(80));
        if (m_sameSources.contains(text) && !isSameInGerman(text))
            return QStringLiteral("'%1' is left English in the catalogue").arg(text.left(80));
        for (const QString &word : words(text))
            if (!m_germanWords.contains(word) && !m_userWords.contains(word) &&
                !wordsInNoLanguage().contains(word))
                return QStringLiteral("'%1' holds '%2', a word no German text of the catalogue uses")
                    .arg(text.left(80), word);
        return QString();
    }

private:
    void addMessage(const QString &source, const QStringList &forms)
    {
        const QString english = source.trimmed();
        bool translated = false;
        for (const QString &form : forms) {
            if (form.trimmed().isEmpty())
                continue;
            if (form.trimmed() != english) {
                translated = true;
                m_germanTexts.insert(form.trimmed());
                for (const QString &word : words(form))
                    m_germanWords.insert(word);
            }
        }
        if (translated) {
            m_translatedSources.insert(english);
        } else if (!forms.isEmpty() && isSameInGerman(english)) {
            m_germanTexts.insert(english);
            for (const QString &word : words(english))
                m_germanWords.insert(word);
        } else if (!forms.isEmpty()) {
            // A text the catalogue leaves as it is vouches for none of its words.
            m_sameSources.insert(english);
        }
    }

    int m_messages = 0;
    QSet<QString> m_translatedSources;
    QSet<QString> m_sameSources;
    QSet<QString> m_germanTexts;
    QSet<QString> m_germanWords;
    QSet<QString> m_userTexts;
    QSet<QString> m_userWords;
};
