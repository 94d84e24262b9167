/*
 * Declares the accessors that are passed to qCDebug and its siblings, as
 * KorvanHelper::angleBetweenVectorsBeta does with lcDsp; each returns the same object at every
 * call, so callers may keep the reference.
 */
#pragma once

#include <QLoggingCategory>

// The application's logging categories ("kv." + area).
const QLoggingCategory &lcBluetooth();
const QLoggingCategory &lcChunk();
const QLoggingCategory &lcCloud();
const QLoggingCategory &lcData();
const QLoggingCategory &lcDsp();
const QLoggingCategory &lcLive();
const QLoggingCategory &lcLock();
const QLoggingCategory &lcNetwork();
const QLoggingCategory &lcProcessing();
const QLoggingCategory &lcProgress();
const QLoggingCategory &lcSetup();
const QLoggingCategory &lcTesting();
const QLoggingCategory &lcThreading();
const QLoggingCategory &lcTiming();
const QLoggingCategory &lcUpdate();
const QLoggingCategory &lcUpload();
