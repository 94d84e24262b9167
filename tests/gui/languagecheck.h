#pragma once

// Finds English left on screens shown in another language. It reads the
// language's catalogue (a Qt Linguist .ts file): a visible text that is one of
// the catalogue's English sources with a different translation was not
// translated, and a word that occurs only in the English sources (never in a
// translation) shows an English text the catalogue does not hold at all, or an
// English fragment glued into a translated one. Texts the user or the devices
// gave (names, labels) are listed by the test and not looked at.
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>

#include <vector>

class LanguageCheck
{
public:
    // `userTexts`: texts on the screens that no catalogue translates (a kit's
    // label, a belt's name); their words are not looked at either.
    explicit LanguageCheck(const QString &catalogue, const QStringList &userTexts = {})
    {
        QFile file(catalogue);
        if (!file.open(QIODevice::ReadOnly))
            return;
        QSet<QString> sourceWords, translationWords;
        QXmlStreamReader xml(&file);
        QString source, translation;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("message")) {
                source.clear();
                translation.clear();
            } else if (xml.isStartElement() && xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.isStartElement() && xml.name() == QLatin1String("translation")) {
                // A numerus message keeps its forms as children: their words count alike.
                translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
                if (!translation.isEmpty() && translation.trimmed() != source.trimmed())
                    m_untranslated.insert(source.trimmed());
                for (const QString &word : words(source))
                    sourceWords.insert(word);
                for (const QString &word : words(translation))
                    translationWords.insert(word);
                ++m_messages;
            }
        }
        if (xml.hasError())
            m_messages = 0;
        m_englishWords = sourceWords - translationWords;
        for (const QString &text : userTexts) {
            m_userTexts.insert(text.trimmed());
            for (const QString &word : words(text))
                m_englishWords.remove(word);
        }
    }

    // The number of messages read: 0 when the catalogue could not be read.
    int messages() const { return m_messages; }

    // What is English among the visible texts of every shown window.
    QStringList checkAllWindows() const
    {
        QStringList problems;
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (!quick || !quick->isVisible())
                continue;
            QQuickItem *root = quick->contentItem()->parentItem() ? quick->contentItem()->parentItem()
                                                                  : quick->contentItem();
            walk(root, problems);
        }
        return problems;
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
        if (text.isEmpty() || m_userTexts.contains(text))
            return QString();
        if (m_untranslated.contains(text))
            return QStringLiteral("'%1' is an English text of the catalogue").arg(text.left(80));
        for (const QString &word : words(text))
            if (m_englishWords.contains(word))
                return QStringLiteral("'%1' holds the English word '%2'").arg(text.left(80), word);
        return QString();
    }

private:
    static bool shownText(const QQuickItem *item)
    {
        return item->inherits("QQuickText") || item->inherits("QQuickTextInput") ||
               item->inherits("QQuickTextEdit");
    }

    void walk(QQuickItem *item, QStringList &problems) const
    {
        if (!item->isVisible() || item->opacity() <= 0.01)
            return;
        if (shownText(item) && item->width() > 0 && item->height() > 0) {
            const QString problem = englishIn(item->property("text").toString());
            if (!problem.isEmpty()) {
                QString where = QString::fromLatin1(item->metaObject()->className());
                for (const QQuickItem *up = item; up; up = up->parentItem())
                    if (!up->objectName().isEmpty()) {
                        where += QStringLiteral(" in ") + up->objectName();
                        break;
                    }
                problems << problem + QStringLiteral(" (") + where + QLatin1Char(')');
            }
        }
        for (QQuickItem *child : item->childItems())
            walk(child, problems);
    }

    int m_messages = 0;
    QSet<QString> m_untranslated;
    QSet<QString> m_englishWords;
    QSet<QString> m_userTexts;
};
