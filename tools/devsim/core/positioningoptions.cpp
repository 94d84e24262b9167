/*
 * Adds the option to the parser and later writes the resulting roles straight into each device's
 * state. The object must exist before the parser processes the arguments, and apply() comes after.
 * Without the option, or with a bad N, no device is changed.
 */
#include "positioningoptions.h"

#include "simdevice.h"

#include <QCommandLineParser>

namespace devsim {

PositioningOptions::PositioningOptions(QCommandLineParser &parser)
    : m_anchors(QStringLiteral("deca-anchors"),
                QStringLiteral("Every device joins a positioning network with an EUI and a network id; the "
                               "first N are anchors, the others tags."),
                QStringLiteral("N"))
{
    parser.addOption(m_anchors);
}

bool PositioningOptions::apply(const QCommandLineParser &parser, const QList<SimDevice *> &devices,
                               QString *error) const
{
    if (!parser.isSet(m_anchors))
        return true;
    bool ok = false;
    const int anchors = parser.value(m_anchors).toInt(&ok);
    if (!ok || anchors < 0 || anchors > devices.size()) {
        *error = QStringLiteral("--deca-anchors takes a number from 0 to the number of devices");
        return false;
    }
    setUp(devices, anchors);
    return true;
}

void PositioningOptions::setUp(const QList<SimDevice *> &devices, int anchors)
{
    for (int i = 0; i < devices.size(); ++i) {
        SimDeviceState &state = devices.at(i)->mutableState();
        const bool anchor = i < anchors;
        // Anchors and tags count separately. With 2 anchors among 4 devices the EUIs end in 0100,
        // 0200, 0001 and 0002.
        const quint64 id = quint64(anchor ? i + 1 : i - anchors + 1) & 0xFF;
        state.decaEui = EuiPrefix | (anchor ? id << 8 : id);
        state.decaNid = NetworkId;
        const quint64 roleBits = (quint64(1) << FeatureRole) | (quint64(1) << FeatureAlwaysActive);
        if (anchor)
            state.features |= roleBits;
        else
            state.features &= ~roleBits;
    }
}

} // namespace devsim
