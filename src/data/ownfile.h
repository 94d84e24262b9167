#pragma once

#include <QDataStream>

class Storable;

// True when the stream reads no file or the file the object is named by (its
// generated file name and extension). A record found under another name (a
// copied or damaged file) must not be used: its id would decide what is saved
// over or erased later. Logs the refusal.
bool readsOwnFile(const QDataStream &stream, Storable *object);
