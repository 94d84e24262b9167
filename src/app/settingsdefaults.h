#pragma once

#include "edition.h"

#include <QString>
#include <QVariant>
#include <QVector>

// The edition code name fixed in this program (Edition::codeName). It is
// defined by the one small source each program is built with
// (src/programedition.cpp), not by this library, so only main passes it.
QString buildEditionCodeName();

// A default setting: written when the key is absent (ForcedText: at every start).
struct SettingDefault
{
    enum Kind
    {
        Bool,
        Int,
        Double,
        Text,
        ScrambledText,
        ForcedText,
        ReleaseBranch, // "release_" and the edition's code name
        SessionUrl     // the edition's default storage folder
    };
    const char *key;
    Kind kind;
    const char *value;
};

// A value an edition writes at every start of its program, whatever the store holds.
struct ForcedSetting
{
    const char *key;
    QVariant value;
};

// An edition adds the defaults of its own keys to the generic ones, and names
// the values it forces (and a line to log then, or null), from its
// registration. Every program registers every edition, so a stored setting
// of another edition keeps its default; the registrations come before the
// start-up writes.
void registerSettingDefaults(const QVector<SettingDefault> &defaults);
void registerForcedSettings(Edition::Id edition, const char *logLine, const QVector<ForcedSetting> &values);

// Writes the values the edition forces at every start (through the
// KorvanHelper singleton), whatever the settings file holds. A code name
// that forces nothing (unknown, or its edition not registered) writes nothing.
void applyEditionSettings(const QString &editionCodeName);

// Writes the default of every absent key; a ForcedText default is written at
// every start. Called after applyEditionSettings, so a default never
// replaces a forced value.
void writeDefaultSettings();

// What a start writes: the edition's forced values, then the defaults of the
// absent keys, in one pass over the store (one rewrite of the file instead of
// one per key).
void writeStartupSettings(const QString &editionCodeName);
