#pragma once

// Stand-ins for the running and data-logger kit classes, registered as those editions' kit classes,
// so the edition set-ups can be driven without them: a kit with a left and a right foot serial, and
// a kit that keeps the device records a set-up adds (shared with its copies).

#include "devicerecordkit.h"
#include "kit.h"
#include "pebblodevice.h"
#include "utils.h"

#include <QPair>

#include <memory>

class FootKit : public Kit
{
public:
    using Kit::Kit;
    QList<quint64> deviceSerials() override
    {
        QList<quint64> serials;
        for (int attribute : {2, 3}) {
            const quint64 serial = idFromHexString(getKitAttribute(attribute).toString());
            if (serial != 0)
                serials.append(serial);
        }
        return serials;
    }
    Kit *clone() override
    {
        auto *copy = new FootKit(getId());
        copyInto(copy);
        return copy;
    }
};

class RecordCopyKit : public Kit, public DeviceRecordKit
{
public:
    using Entries = QList<QPair<quint64, quint8>>; // serial, position; newest first
    explicit RecordCopyKit(quint64 id = 0) : Kit(id) {}
    void addDevice(PebbloDevice *device, quint8 position) override
    {
        for (const auto &entry : qAsConst(*m_entries))
            if (entry.first == device->getSerial())
                return;
        m_entries->prepend(qMakePair(device->getSerial(), position));
    }
    QList<quint64> deviceSerials() override
    {
        QList<quint64> serials;
        for (const auto &entry : qAsConst(*m_entries))
            serials.append(entry.first);
        return serials;
    }
    Kit *clone() override
    {
        auto *copy = new RecordCopyKit(getId());
        copy->m_entries = m_entries;
        copyInto(copy);
        return copy;
    }
    Entries entries() const { return *m_entries; }

private:
    std::shared_ptr<Entries> m_entries = std::make_shared<Entries>();
};

inline void registerEditionKitFixtures()
{
    Kit::registerKitClass(Edition::KitClass::Tempa, [](quint64 id) -> Kit * { return new FootKit(id); });
    Kit::registerKitClass(Edition::KitClass::Nemba,
                          [](quint64 id) -> Kit * { return new RecordCopyKit(id); });
}
