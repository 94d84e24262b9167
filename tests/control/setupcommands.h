#pragma once

// The commands a set-up must send, written out byte by byte as the device protocol carries them,
// to compare with what a simulated device received.

#include "simdevice.h"

#include <QByteArray>
#include <QTest>

inline QByteArray be(quint64 value, int width)
{
    QByteArray out;
    for (int i = width - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

struct Cmd
{
    QByteArray tag;
    QByteArray payload;
};

inline Cmd feature(int index, int value)
{
    return {"<SetFeature>", be(index, 1) + be(value, 1)};
}

inline Cmd addTrack(quint64 serial, int id, int ds, int visible, int config)
{
    return {"<AddTrack>", be(serial, 8) + be(id, 2) + be(ds, 2) + be(visible, 1) + be(config, 1)};
}

// The frames received against the commands expected; "<SetTime>" must carry a time within 5 s of setAt.
inline void compareSequence(const QList<devsim::ReceivedFrame> &got, const QList<Cmd> &expected, qint64 setAt)
{
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].tag, expected[i].tag);
        if (got[i].tag == "<SetTime>") {
            quint32 t = 0;
            for (char c : got[i].payload)
                t = (t << 8) | quint8(c);
            QVERIFY2(qAbs(qint64(t) - setAt) <= 5, "SetTime carries the current time");
            continue;
        }
        QCOMPARE(got[i].payload.toHex(), expected[i].payload.toHex());
    }
}
