#pragma once

// The commands a set-up must send, written out byte by byte as the device protocol carries them,
// to compare with what a simulated device received.

#include <QByteArray>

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
