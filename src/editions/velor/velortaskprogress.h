#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

// What the measurement page shows of its upload and processing: the upload dialog's percentage and
// speed, the processing dialog's per-kit percentages and counts, and the two rows of the automatic
// mode's "Active Tasks" sheet, each shown while its reports come and for a while after the last.
// It listens to the notification hub itself; the page binds the kit counts of its measurement.
// Percentages are whole numbers from 0 to 100 whatever the reports hold.
class VelorTaskProgress : public QObject
{
    Q_OBJECT
    // Kits in the measurement and how many of them are processed, bound by the page.
    Q_PROPERTY(int kitCount READ kitCount WRITE setKitCount NOTIFY processingChanged)
    Q_PROPERTY(int kitsDone READ kitsDone WRITE setKitsDone NOTIFY processingChanged)
    // How long a row of the sheet stays after its last report.
    Q_PROPERTY(int holdMs READ holdMs WRITE setHoldMs NOTIFY holdMsChanged)

    Q_PROPERTY(int uploadPercent READ uploadPercent NOTIFY uploadChanged)
    Q_PROPERTY(double uploadSpeed READ uploadSpeed NOTIFY uploadChanged)
    Q_PROPERTY(double collectingValue READ collectingValue NOTIFY uploadChanged)
    Q_PROPERTY(bool collectingShown READ collectingShown NOTIFY rowsChanged)

    Q_PROPERTY(int kitsProcessed READ kitsProcessed NOTIFY processingChanged)
    Q_PROPERTY(int kitsTotal READ kitsTotal NOTIFY processingChanged)
    // Per kit being processed: KitName and KitProcess (its whole percentage).
    Q_PROPERTY(QVariantList kitRows READ kitRows NOTIFY processingChanged)
    Q_PROPERTY(double processingValue READ processingValue NOTIFY processingChanged)
    Q_PROPERTY(bool processingShown READ processingShown NOTIFY rowsChanged)
    Q_PROPERTY(bool sheetOpen READ sheetOpen NOTIFY rowsChanged)

public:
    explicit VelorTaskProgress(QObject *parent = nullptr);

    int kitCount() const { return m_kitCount; }
    void setKitCount(int count);
    int kitsDone() const { return m_kitsDone; }
    void setKitsDone(int done);
    int holdMs() const { return m_collectingTimer.interval(); }
    void setHoldMs(int ms);

    int uploadPercent() const { return m_uploadPercent; }
    double uploadSpeed() const { return m_uploadSpeed; }
    double collectingValue() const { return m_collectingValue; }
    bool collectingShown() const { return m_collectingTimer.isActive(); }

    int kitsProcessed() const { return m_kitsProcessed; }
    int kitsTotal() const { return m_kitsTotal; }
    QVariantList kitRows() const { return m_kitRows; }
    double processingValue() const;
    bool processingShown() const { return m_processingTimer.isActive(); }
    bool sheetOpen() const { return collectingShown() || processingShown(); }

    // A whole percentage from 0 to 100 of a report's fraction (0..1), rounded down.
    static int percentOfFraction(double fraction);
    // A whole percentage from 0 to 100 of a kit's progress text (already a percentage).
    static int percentOfText(const QString &text);

signals:
    void uploadChanged();
    void processingChanged();
    void rowsChanged();
    void holdMsChanged();

public slots:
    void uploadReport(const QString &text, double progress, double speed);
    void processingState(int kitsProcessed, int kitsTotal, const QList<QObject *> &kits);
    void processingReport(const QString &text, double progress);

private:
    void restart(QTimer &row);

    int m_kitCount = 0;
    int m_kitsDone = 0;
    int m_uploadPercent = 0;
    double m_uploadSpeed = 0;
    double m_collectingValue = 0;
    int m_kitsProcessed = 0;
    int m_kitsTotal = 0;
    int m_runningPercentSum = 0;
    QVariantList m_kitRows;
    QTimer m_collectingTimer;
    QTimer m_processingTimer;
};
