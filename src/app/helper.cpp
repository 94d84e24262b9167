#include "helper.h"

#include <QDir>
#include <QSettings>
#include <QUrl>


Helper::Helper(QObject *parent) : QObject(parent) {}

Helper *Helper::instance()
{
    static Helper helper;
    return &helper;
}

void Helper::setSettingsNames(const QString &organisation, const QString &application)
{
    m_organisation = organisation;
    m_application = application;
}

bool Helper::AssureDirectoryExists(const QString &Path)
{
    return QDir().mkpath(Path);
}

QVariant Helper::getSetting(const QString &name, bool encrypted, quint64 key) const
{
    Q_UNUSED(encrypted)
    Q_UNUSED(key)
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, m_organisation, m_application);
    return settings.value(name);
}

void Helper::setSetting(const QString &name, const QVariant &Value, bool encrypted, quint64 key)
{
    Q_UNUSED(encrypted)
    Q_UNUSED(key)
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, m_organisation, m_application);
    settings.setValue(name, Value);
}

void Helper::setDefaultSetting(const QString &name, const QVariant &value, bool encrypted, quint64 key)
{
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, m_organisation, m_application);
        if (settings.allKeys().contains(name))
            return;
    }
    setSetting(name, value, encrypted, key);
}

QStringList Helper::getSessionSetting() const
{
    const QStringList sessions = getSetting(QStringLiteral("sessions")).toStringList();
    if (sessions.size() == 1 && sessions.first().isEmpty())
        return {};
    return sessions;
}

QString Helper::getBasePath() const
{
    const QStringList sessions = Helper::instance()->getSessionSetting();
    const int index = Helper::instance()->getSetting(QStringLiteral("selectedSession")).toInt();
    if (index < 0 || index >= sessions.size() || sessions.at(index).isEmpty())
        return {};
    const QString local = QUrl(sessions.at(index)).toLocalFile();
    return local + QLatin1Char('/');
}

QString Helper::getSessionName() const
{
    QString base = getBasePath();
    if (base.isEmpty())
        return QStringLiteral(".");
    base.chop(1);
    return QDir(base).dirName();
}
