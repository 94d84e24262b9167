#pragma once

#include <QString>

// The edition code name fixed in this program ("VELOR", "TEMPA", ...). It is
// defined by the one small source each program is built with
// (src/edition/buildedition.cpp), not by this library, so only main passes it.
QString buildEditionCodeName();

// Writes the values the edition forces at every start (through the
// KorvanHelper singleton), whatever the settings file holds. An unknown code
// name writes nothing.
void applyEditionSettings(const QString &editionCodeName);

// Writes the default of every absent key; "Cardio/deviceAddress" is written
// at every start. Called after applyEditionSettings, so a default never
// replaces a forced value.
void writeDefaultSettings();

// What a start writes: the edition's forced values, then the defaults of the
// absent keys, in one pass over the store (one rewrite of the file instead of
// one per key).
void writeStartupSettings(const QString &editionCodeName);
