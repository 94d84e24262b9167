#include "testinvalidaddressrange.h"

#include "commands.h"
#include "testcontroller.h"

namespace {
// What a device sends for every page it hands out, whether one page or a run of pages was asked
// for: an accepted request shows as this answer frame.
const QString kPageAnswer = QStringLiteral("<SndFlashPage>");
} // namespace

TestinvalidAddressRange::TestinvalidAddressRange(QObject *parent, TestController *controller)
    : DeviceMessageTest(parent, controller)
{
    addPartTitle(QStringLiteral("Part 1: Too big adress"));
    addPartTitle(QStringLiteral("Part 2: Too big address ranges"));
    addPartTitle(QStringLiteral("Part 3: Negative address ranges"));
    addPartTitle(QStringLiteral("Part 4: Too short adress"));
    addPartTitle(QStringLiteral("Part 5: Too short adress range"));
}

TestinvalidAddressRange::Probe TestinvalidAddressRange::probeOfPart(int part)
{
    switch (part) {
    case 1: // page 160 (pages run 0 to 63)
        return {"<GetFlashPage>", QByteArray::fromHex("000087A0")};
    case 2:
        return {"<GetFlashPages>", QByteArray::fromHex("000087A0000087A0")};
    case 3: // stop (block 1, page 1) before start (block 2, page 2)
        return {"<GetFlashPages>", QByteArray::fromHex("0000020200000101")};
    case 4: // three address bytes instead of four
        return {"<GetFlashPage>", QByteArray::fromHex("000001")};
    default: // a start and a three-byte stop
        return {"<GetFlashPages>", QByteArray::fromHex("00000101000002")};
    }
}

void TestinvalidAddressRange::run()
{
    DeviceMessageTest::run();
    setCurrentPart(1);
    setResult(RESULT_RUNNING);
    testStart();
    logPartStarted();
    nextPart(1);
}

void TestinvalidAddressRange::sendPart(int part)
{
    const Probe probe = probeOfPart(part);
    for (int round = 0; round < Rounds; ++round) {
        for (quint64 serial : connectedDevices()) {
            auto *request = new TestMessage(serial, QString::fromLatin1(probe.command), kPageAnswer,
                                            probe.payload, PageLength);
            connect(request, &Message::messageDone, this, &TestinvalidAddressRange::CountAccepted);
            connect(request, &Message::messageFailed, this, &TestinvalidAddressRange::CountRejected);
            connect(request, &Message::messageAborted, this, &TestinvalidAddressRange::CountUndelivered);
            queue(request);
        }
    }
}

void TestinvalidAddressRange::nextPart(int part)
{
    sendPart(part);
    whenIdle([this, part] {
        switch (part) {
        case 1:
            Part2();
            break;
        case 2:
            Part3();
            break;
        case 3:
            Part4();
            break;
        case 4:
            Part5();
            break;
        default:
            checkResult();
            break;
        }
    });
}

void TestinvalidAddressRange::Part2()
{
    changePart(2);
    nextPart(2);
}

void TestinvalidAddressRange::Part3()
{
    changePart(3);
    nextPart(3);
}

void TestinvalidAddressRange::Part4()
{
    changePart(4);
    nextPart(4);
}

void TestinvalidAddressRange::Part5()
{
    changePart(5);
    nextPart(5);
}

void TestinvalidAddressRange::CountRejected()
{
    ++m_rejected;
}

void TestinvalidAddressRange::CountAccepted()
{
    ++m_accepted;
}

void TestinvalidAddressRange::CountUndelivered()
{
    // A refused request is disposed of as not done too; only one that was never answered counts.
    auto *request = qobject_cast<Message *>(sender());
    if (!request || !request->isFailed())
        ++m_undelivered;
}

void TestinvalidAddressRange::checkResult()
{
    newline();
    writeLine({QStringLiteral("=============================="),
               QStringLiteral("Accepted invalid adresses: ") + QString::number(m_accepted),
               QStringLiteral("Rejeced invalid adresses: ") + QString::number(m_rejected)});
    // A request that never reached its device was neither accepted nor refused: nothing was shown.
    if (m_undelivered != 0)
        writeLine(QStringLiteral("Requests without an answer: ") + QString::number(m_undelivered));
    writeLine(QStringList{QStringLiteral("=Messages:====================")} + statisticsItems());
    setResult(m_accepted == 0 && m_undelivered == 0 ? RESULT_PASS : RESULT_FAIL);
    testEnd();
}
