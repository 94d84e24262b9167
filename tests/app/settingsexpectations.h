#pragma once

// Checks a settings file against the table of default settings kept beside
// the tests (data/settings_defaults.tsv: key, kind, value; "\t" and "\n"
// escaped; "{edition}" and "{session}" stand for the edition code name and
// the default session URL).

#include "settingscipher.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTextStream>
#include <QVector>

struct ExpectedSetting
{
    QString key;
    QString kind; // bool, int, double, text, scrambled, forced
    QString value;
};

inline QVector<ExpectedSetting> loadExpectedDefaults(const QString &tsvPath, const QString &edition,
                                                     const QString &sessionUrl)
{
    QVector<ExpectedSetting> rows;
    QFile file(tsvPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty())
            continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        if (cells.size() != 3)
            continue;
        QString value = cells.at(2);
        value.replace(QLatin1String("\\t"), QLatin1String("\t"));
        value.replace(QLatin1String("\\n"), QLatin1String("\n"));
        value.replace(QLatin1String("{edition}"), edition);
        value.replace(QLatin1String("{session}"), sessionUrl);
        rows.append({cells.at(0), cells.at(1), value});
    }
    return rows;
}

// Empty when the settings hold every expected key with its default value;
// otherwise one line per difference. Keys listed in skip are not compared.
inline QStringList compareWithDefaults(const QSettings &settings, const QVector<ExpectedSetting> &expected,
                                       quint64 scrambleKey, const QStringList &skip = {})
{
    QStringList problems;
    for (const ExpectedSetting &row : expected) {
        if (skip.contains(row.key))
            continue;
        if (!settings.contains(row.key)) {
            problems << row.key + QStringLiteral(": missing");
            continue;
        }
        const QVariant stored = settings.value(row.key);
        bool same = false;
        if (row.kind == QLatin1String("double")) {
            same = qFuzzyCompare(stored.toDouble(), row.value.toDouble());
        } else if (row.kind == QLatin1String("scrambled")) {
            SettingsCipher cipher(scrambleKey);
            const QByteArray plain = cipher.decrypt(stored.toByteArray());
            same = stored.toByteArray().startsWith(char(3)) && cipher.lastError() == SettingsCipher::ErrorNoError
                   && QString::fromUtf8(plain) == row.value;
        } else {
            // The INI file keeps every value as text.
            same = stored.toString() == row.value;
        }
        if (!same)
            problems << row.key + QStringLiteral(": stored ") + stored.toString() + QStringLiteral(", expected ")
                            + row.value;
    }
    return problems;
}
