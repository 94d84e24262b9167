#pragma once

#include <QList>

class Storable;

// Where the cloud synchronisation finds the local objects of a category and
// whom it asks to re-read them. Called from the synchronisation's thread;
// implementations cross into the owners' threads themselves.
class CloudSyncStore
{
public:
    enum Category
    {
        Devices = 0,
        Kits = 1,
        Data = 2
    };

    virtual ~CloudSyncStore() = default;
    virtual QList<Storable *> localObjects(int category) = 0;
    // The category's files changed on disk: the owner re-reads them.
    virtual void reloadCategory(int category) = 0;
};
