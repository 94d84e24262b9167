#pragma once

#include "storable.h"

#include <QSizeF>

// A pitch of the team-sport edition with its positioning anchors: name, size in metres, the radio
// configuration, round time and payload indices, whether the anchors record their statistics, and
// the anchor (device serial) at each of the seven positions. Kept as "<id>.kqpl" in the session's
// "Places/" folder; places stay on this computer (the cloud share has no category for them).
class DecaPlace : public Storable
{
    Q_OBJECT
public:
    // Anchor positions on the field; 7 is the time master's.
    enum DecaAnchorPosition
    {
        DECA_ANCHOR_POS_TOP_LEFT = 1,
        DECA_ANCHOR_POS_TOP_CENTER = 2,
        DECA_ANCHOR_POS_TOP_RIGHT = 3,
        DECA_ANCHOR_POS_BOTTOM_LEFT = 4,
        DECA_ANCHOR_POS_BOTTOM_CENTER = 5,
        DECA_ANCHOR_POS_BOTTOM_RIGHT = 6,
        DECA_ANCHOR_POS_BOTTOM_CENTER_TIMEMASTER = 7
    };
    Q_ENUM(DecaAnchorPosition)
    static constexpr int FirstPosition = 1;
    static constexpr int LastPosition = 7;

    explicit DecaPlace(quint64 id = 0);

    QString label() override;
    QString generateFileName() override;
    QString storagePath() override;
    QString typeName() override;
    QString extension() override;
    QString cloudSubfolder() override;
    bool readFromStream(QDataStream &stream, bool inPlace, Storable *&out) override;
    void writeToStream(QDataStream &stream) override;

    QString name() { return getAttribute(QStringLiteral("PlaceName"), QString()).toString(); }
    QSizeF size();
    // The anchor at a position (1..7); 0 when none.
    quint64 anchorAt(int position);
    // False (nothing changed) for a position outside 1..7 or a serial of 0. A serial already at
    // another position of this place moves here.
    bool setAnchor(int position, quint64 serial);
    void clearAnchor(int position);

signals:
    void loadedPlaceFromDisk(DecaPlace *place);

protected:
    void announceLoaded(Storable *loaded) override;
};
