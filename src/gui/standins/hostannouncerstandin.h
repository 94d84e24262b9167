#pragma once

#include <QObject>

// Holds the place of the WiFi bridge's host announcer; announces nothing.
class HostAnnouncerStandIn : public QObject
{
    Q_OBJECT
public:
    explicit HostAnnouncerStandIn(QObject *parent = nullptr) : QObject(parent) {}
};
