#pragma once

#include "edition.h"
#include "storable.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <mutex>

// A named set of devices worn together by one person. Every edition derives
// its own kit class; this base keeps the numbered kit attributes (under the
// storable attribute "KitsMap"), the per-processor processing versions, the
// selection flag and the own-folder rule for the copies a measurement keeps.
class Kit : public Storable
{
    Q_OBJECT
public:
    explicit Kit(quint64 id = 0);
    // Copies the kit id only; exists for the meta-type registration.
    Kit(const Kit &other);
    ~Kit() override;

    // ---- Storable ----
    QString label() override;
    QString generateFileName() override;
    QString storagePath() override;
    QString typeName() override;
    QString extension() override;
    QString cloudSubfolder() override;
    bool readFromStream(QDataStream &stream, bool inPlace, Storable *&out) override;
    void writeToStream(QDataStream &stream) override;

    // ---- Added virtual operations ----
    virtual QList<quint64> deviceSerials();
    virtual bool isStateAtLeast(int state, int reference);
    // The sensors a measurement upload reads, each with its place on the person for the reports (a
    // serial of 0 is a place without a sensor). Empty for a kit whose edition uploads by device.
    virtual QList<QPair<quint64, QString>> uploadSensors() { return {}; }
    // True while the kit's data is being uploaded or processed: a measurement upload that is not
    // forced leaves it alone.
    virtual bool isUploadingOrProcessing() { return false; }
    // True once results derived from the kit's uploaded data exist (or are being made), so that a
    // new upload of that data makes them stale.
    virtual bool holdsDerivedResults() { return false; }
    // The kit's uploaded data is being replaced by a new upload: results derived from the old data
    // no longer stand, and the kit stops saying it has them (also on disk, for a restart).
    virtual void withdrawDerivedResults() {}
    // A new kit of the same class with the same id and attributes (no processing versions, not
    // selected, no own folder); null for a class that has no copies.
    virtual Kit *clone();

    // ---- QML ----
    Q_INVOKABLE void setSelected(bool selected);
    Q_INVOKABLE bool isSelected() const { return m_selected.load(); }
    Q_INVOKABLE QString getKitAttributeQML(int kitAttribute);
    Q_INVOKABLE void setKitAttributeQML(int kitAttribute, QString value);

    // ---- Plain operations ----
    QString getKitIdString() const;
    QString getKitName();
    QVariant getKitAttribute(int attribute);
    void setKitAttribute(int attribute, const QVariant &value);
    void setKitState(int attribute, int state);

    double getProcessorVersion(quint16 processorId) const;
    bool hasProcessorVersion(quint16 processorId) const;
    bool needsReprocessing(quint16 processorId) const;
    void setProcessorVersion(quint16 processorId);
    // A version as recorded elsewhere (a processing run's plan), not necessarily the current one.
    void setProcessorVersion(quint16 processorId, double version);
    QMap<quint16, double> getProcessorVersions() const;

    void setFolderOverride(bool ownFolder);
    void setFolderPath(const QString &folder);
    bool hasFolderOverride() const { return m_ownFolder; }
    QString getFolderPath() const { return m_ownFolderPath; }

    // The common reader of the kit record (fields 1 to 5) into target.
    static bool readKitFields(QDataStream &stream, Kit *target);

    // The current version of a processing: the one its stage registered with the processing layer,
    // which installs the source; 0 for an id without a version (or before the layer installed it).
    static double currentProcessorVersion(quint16 processorId);
    static void setProcessorVersionSource(std::function<double(quint16)> source);

    // ---- Kit classes of the editions ----
    // A new, empty kit of the edition's kit class, or null when the edition has none. Each edition's
    // own code registers the creator of its kit class at start-up; an edition that registered
    // none (or a null creator) has no kits.
    static Kit *createForEdition(Edition edition, quint64 id = 0);
    static bool hasKitClass(Edition edition);
    static void registerKitClass(Edition::Id edition, std::function<Kit *(quint64)> creator);

    // ---- Shared use ----
    // Objects such as a processing run that use a kit outside the GUI thread hold it through KitUse;
    // a kit dropped by its owner meanwhile (disposeWhenUnused) is deleted only after the last use ends.
    void retainUse();
    void releaseUse();
    int useCount() const { return m_useState.load() & ~kDisposeFlag; }
    void disposeWhenUnused();

    static constexpr const char *kKitMapKey = "KitsMap";

signals:
    void loadedKitFromDisk(Kit *loadedKit);
    void kitStateChanged(int newState);

protected:
    void announceLoaded(Storable *loaded) override;
    // Reads the record into target (this when inPlace, else a new kit the caller made), checks it
    // against the file it came from and announces it.
    bool readKitInto(QDataStream &stream, Kit *target, bool inPlace, Storable *&out);
    // Copies id and attributes into a fresh kit of the subclass.
    void copyInto(Kit *copy);
    // A device serial kept as hexadecimal text in the attribute; 0 when absent or not hexadecimal.
    quint64 serialAttribute(int attribute);
    // Changes an attribute as read from the file, without announcing a change that must be saved.
    void amendReadAttribute(int attribute, const QVariant &value);

private:
    std::atomic<bool> m_selected{false};
    bool m_ownFolder = false;
    QString m_ownFolderPath;
    // Standard mutexes: kits are written from pool threads, and the race checker sees these.
    mutable std::mutex m_versionsMutex;
    QMap<quint16, double> m_processorVersions;
    std::mutex m_attributeMutex; // read-modify-write of the kit attribute map
    // The number of uses, and whether the owner dropped the kit, in one word: exactly one of the last
    // release and the drop sees both at once and deletes, and neither touches the kit after that.
    static constexpr int kDisposeFlag = 1 << 30;
    std::atomic<int> m_useState{0};
};

// Registered at start-up together with Kit* (QObject pointers need no declaration).
Q_DECLARE_METATYPE(Kit)

// Keeps a kit alive while it is used (see Kit::retainUse).
class KitUse
{
public:
    KitUse() = default;
    explicit KitUse(Kit *kit) : m_kit(kit)
    {
        if (m_kit)
            m_kit->retainUse();
    }
    KitUse(const KitUse &other) : KitUse(other.m_kit) {}
    KitUse &operator=(const KitUse &other)
    {
        if (this != &other) {
            KitUse copy(other);
            std::swap(m_kit, copy.m_kit);
        }
        return *this;
    }
    ~KitUse()
    {
        if (m_kit)
            m_kit->releaseUse();
    }
    Kit *get() const { return m_kit; }
    Kit *operator->() const { return m_kit; }

private:
    Kit *m_kit = nullptr;
};
