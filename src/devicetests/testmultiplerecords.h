#pragma once

#include "testcase.h"

#include <QMetaObject>

// Sets one device up, starts a recording, and proves that the device refuses
// a second start while it records and still answers afterwards.
class TestMultipleRecords : public TestCase
{
    Q_OBJECT
public:
    TestMultipleRecords(QObject *parent, TestController *controller);

    bool checkPreconditions() override;
    void run() override;
    TestType testType() const override { return TcTestMultipleRecords; }

public slots:
    void Part2();
    void Part3();
    void Part4(quint64 deviceSerial);
    void CheckPart4();
    void Part6();
    void FinalPart();

private:
    void dropConnections();

    QMetaObject::Connection m_first;
    QMetaObject::Connection m_second;
};
