/*
 * Copies both strings in at construction, hands the parent to QObject for ownership, and logs
 * destruction.
 */
#include "processingstate.h"

#include <QDebug>

ProcessingState::ProcessingState(QObject *parent, const QString &kitName, const QString &kitProcess)
    : QObject(parent), m_kitName(kitName), m_kitProcess(kitProcess)
{
}

ProcessingState::~ProcessingState()
{
    qDebug() << "processing state destroyed";
}
