#pragma once

// Finds English left on screens shown in another language: it walks every shown window's item
// tree and judges each text a user can read there by the language's catalogue (EnglishTexts):
// the texts of Text, TextInput and TextEdit items (labels, buttons, fields, tab and list rows),
// and what a chart draws itself - its title, the names in its legend, its axes' titles and its
// pie slices' labels.
#include "englishtexts.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QAbstractSeries>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>

class LanguageCheck
{
public:
    // `userTexts`: texts on the screens that no catalogue translates (a kit's label, a belt's name);
    // their words are not looked at either.
    explicit LanguageCheck(const QString &catalogue, const QStringList &userTexts = {})
        : m_texts(catalogue, userTexts)
    {
    }

    // The number of messages read: 0 when the catalogue could not be read.
    int messages() const { return m_texts.messages(); }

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

    // What is English among the visible texts of one item and the items in it.
    QStringList check(QQuickItem *item) const
    {
        QStringList problems;
        walk(item, problems);
        return problems;
    }

    QString englishIn(const QString &shown) const { return m_texts.englishIn(shown); }

    // The series of a chart (a QML ChartView), shown or not.
    static QList<QtCharts::QAbstractSeries *> seriesOf(QQuickItem *chart)
    {
        using QtCharts::QAbstractSeries;
        QList<QAbstractSeries *> all;
        const int count = chart->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QAbstractSeries *series = nullptr;
            if (QMetaObject::invokeMethod(chart, "series", Q_RETURN_ARG(QAbstractSeries *, series),
                                          Q_ARG(int, i)) &&
                series)
                all << series;
        }
        return all;
    }

    // Every chart (QML ChartView) below an item.
    static QList<QQuickItem *> chartsIn(QQuickItem *root)
    {
        QList<QQuickItem *> charts;
        if (!root)
            return charts;
        if (isChart(root))
            charts << root;
        for (QQuickItem *child : root->childItems())
            charts += chartsIn(child);
        return charts;
    }

    // The texts a chart (a QML ChartView) draws itself, as the user sees them: its title, the
    // labels of its legend's shown markers (the series' names), the titles of its shown axes and
    // the labels its shown pie slices show.
    static QStringList chartTexts(QQuickItem *chart)
    {
        using namespace QtCharts;
        QStringList texts;
        texts << chart->property("title").toString();
        auto *legend = qobject_cast<QLegend *>(chart->property("legend").value<QObject *>());
        if (legend && legend->isVisible())
            for (QLegendMarker *marker : legend->markers())
                if (marker->isVisible() && marker->series() && marker->series()->isVisible())
                    texts << marker->label();
        for (QAbstractSeries *series : seriesOf(chart)) {
            // An axis is drawn whether its series are shown or not.
            for (QAbstractAxis *axis : series->attachedAxes())
                if (axis->isVisible() && axis->isTitleVisible())
                    texts << axis->titleText();
            if (!series->isVisible())
                continue;
            if (auto *pie = qobject_cast<QPieSeries *>(series))
                for (QPieSlice *slice : pie->slices())
                    if (slice->isLabelVisible())
                        texts << slice->label();
        }
        texts.removeAll(QString());
        texts.removeDuplicates();
        return texts;
    }

private:
    static bool shownText(const QQuickItem *item)
    {
        return item->inherits("QQuickText") || item->inherits("QQuickTextInput") ||
               item->inherits("QQuickTextEdit");
    }

    static bool isChart(const QQuickItem *item) { return item->inherits("QtCharts::DeclarativeChart"); }

    static QString where(const QQuickItem *item)
    {
        QString place = QString::fromLatin1(item->metaObject()->className());
        for (const QQuickItem *up = item; up; up = up->parentItem())
            if (!up->objectName().isEmpty()) {
                place += QStringLiteral(" in ") + up->objectName();
                break;
            }
        return place;
    }

    void walk(QQuickItem *item, QStringList &problems) const
    {
        if (!item->isVisible() || item->opacity() <= 0.01)
            return;
        const bool sized = item->width() > 0 && item->height() > 0;
        if (shownText(item) && sized) {
            const QString problem = englishIn(item->property("text").toString());
            if (!problem.isEmpty())
                problems << problem + QStringLiteral(" (") + where(item) + QLatin1Char(')');
        }
        if (isChart(item) && sized) {
            for (const QString &text : chartTexts(item)) {
                const QString problem = englishIn(text);
                if (!problem.isEmpty())
                    problems << problem + QStringLiteral(" (drawn by ") + where(item) + QLatin1Char(')');
            }
        }
        for (QQuickItem *child : item->childItems())
            walk(child, problems);
    }

    EnglishTexts m_texts;
};
