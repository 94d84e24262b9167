#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

class QCommandLineParser;

namespace devsim {

class SimDevice;

// The team-sport edition's positioning network:
//   --deca-anchors N   every device takes part: it has a positioning EUI and network id, the first N
//                      start as anchors (role feature on, always active), the others as tags
// A tag's EUI carries its id in bits 0 to 7, an anchor's in bits 8 to 15, both counted from 1 in the
// devices' order, so the host shows the ids 1, 2, 3... The roles follow the feature commands after.
class PositioningOptions
{
public:
    static constexpr int FeatureAlwaysActive = 26;
    static constexpr int FeatureRole = 27;
    static constexpr quint64 EuiPrefix = 0xDECA000000000000ULL;
    static constexpr quint64 NetworkId = 0xCAFE;

    explicit PositioningOptions(QCommandLineParser &parser);

    // After parser.process(): gives the devices their roles. False, with a message, when N is not a
    // number from 0 to the number of devices.
    bool apply(const QCommandLineParser &parser, const QList<SimDevice *> &devices, QString *error) const;

    // Makes the devices a positioning network with the first `anchors` as anchors.
    static void setUp(const QList<SimDevice *> &devices, int anchors);

private:
    QCommandLineOption m_anchors;
};

} // namespace devsim
