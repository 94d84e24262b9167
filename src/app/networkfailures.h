#pragma once

#include <QAbstractSocket>
#include <QNetworkReply>
#include <QString>

// The failures of network transfers that a user reads (a server that cannot be reached, a share
// that refuses, a broker that is not there), in the screens' language. The network framework's
// own texts are English only; a failure this table does not know keeps the framework's text.
namespace NetworkFailures {

QString describe(QNetworkReply::NetworkError error, const QString &frameworkText);
QString describe(QAbstractSocket::SocketError error, const QString &frameworkText);
// A failed system call of a connection (errno); `systemText` is the system's own text for it.
QString describeErrno(int code, const QString &systemText);

} // namespace NetworkFailures
