#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// Process-wide access to the settings store and the session folders.
// Every settings read and write of the application goes through here.
class Helper : public QObject
{
    Q_OBJECT
public:
    static Helper *instance();

    void setSettingsNames(const QString &organisation, const QString &application);
    QString organisationName() const { return m_organisation; }
    QString applicationName() const { return m_application; }

    Q_INVOKABLE bool AssureDirectoryExists(const QString &Path);

    Q_INVOKABLE QVariant getSetting(const QString &name) const { return getSetting(name, false, 0); }
    Q_INVOKABLE QVariant getSetting(const QString &name, bool encrypted) const
    {
        return getSetting(name, encrypted, 0);
    }
    Q_INVOKABLE QVariant getSetting(const QString &name, bool encrypted, quint64 key) const;
    Q_INVOKABLE void setSetting(const QString &name, const QVariant &Value) { setSetting(name, Value, false, 0); }
    Q_INVOKABLE void setSetting(const QString &name, const QVariant &Value, bool encrypted)
    {
        setSetting(name, Value, encrypted, 0);
    }
    Q_INVOKABLE void setSetting(const QString &name, const QVariant &Value, bool encrypted, quint64 key);
    void setDefaultSetting(const QString &name, const QVariant &value, bool encrypted = false, quint64 key = 0);

    Q_INVOKABLE QStringList getSessionSetting() const;
    Q_INVOKABLE QString getBasePath() const;
    Q_INVOKABLE QString getSessionName() const;

protected:
    explicit Helper(QObject *parent = nullptr);

private:
    QString m_organisation;
    QString m_application;
};
