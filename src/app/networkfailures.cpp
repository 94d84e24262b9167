/*
 * Turns transfer errors from three sources into translated sentences for the user. The table for
 * QNetworkReply errors holds most of the texts; socket errors are mapped onto it, and errno values
 * onto socket errors, so the same failure reads the same wherever it arose. Each function also
 * takes the caller's own text and returns it unchanged for a code it does not list. The functions
 * keep no state, and the language is chosen at each call.
 */
#include "networkfailures.h"

#include <QCoreApplication>

#include <cerrno>

namespace {

// The texts are marked where they stand (QT_TRANSLATE_NOOP) and translated here.
QString text(const char *english)
{
    // The context must match the one in the QT_TRANSLATE_NOOP marks; otherwise no translation is
    // found and the English text comes back.
    return QCoreApplication::translate("NetworkFailures", english);
}

} // namespace

namespace NetworkFailures {

// Errors that mean the same to a user share one sentence. A new sentence needs its own
// QT_TRANSLATE_NOOP mark, since the translation tools cannot see through the call to text().
QString describe(QNetworkReply::NetworkError error, const QString &frameworkText)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return text(QT_TRANSLATE_NOOP("NetworkFailures", "the server refused the connection"));
    case QNetworkReply::RemoteHostClosedError:
        return text(QT_TRANSLATE_NOOP("NetworkFailures", "the server closed the connection"));
    case QNetworkReply::HostNotFoundError:
        return text(QT_TRANSLATE_NOOP("NetworkFailures", "the server's name was not found"));
    case QNetworkReply::TimeoutError:
        return text(QT_TRANSLATE_NOOP("NetworkFailures", "the server did not answer in time"));
    case QNetworkReply::OperationCanceledError:
        return text(QT_TRANSLATE_NOOP("NetworkFailures", "the transfer was cancelled"));
    case QNetworkReply::SslHandshakeFailedError:
        return text(QT_TRANSLATE_NOOP(
            "NetworkFailures",
            "no secure connection could be made (the server's certificate was not accepted)"));
    // Both cases concern the network on this side, so the sentence does not mention the server.
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return text(QT_TRANSLATE_NOOP("NetworkFailures", "the network is not available"));
    case QNetworkReply::TooManyRedirectsError:
        return text(QT_TRANSLATE_NOOP("NetworkFailures", "the server redirected the request too often"));
    case QNetworkReply::InsecureRedirectError:
        return text(QT_TRANSLATE_NOOP("NetworkFailures",
                                      "the server redirected the request to an unencrypted address"));
    // All proxy failures share one text, so that a user looks at the proxy and not at the server.
    // The socket overload sends its proxy errors here too.
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return text(QT_TRANSLATE_NOOP("NetworkFailures", "the proxy server could not be used"));
    // A refused access and a refused operation read alike; a failed login has its own text below.
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
        return text(QT_TRANSLATE_NOOP("NetworkFailures", "the server denied access"));
    case QNetworkReply::ContentNotFoundError:
        return text(QT_TRANSLATE_NOOP("NetworkFailures", "the server does not have the file"));
    case QNetworkReply::AuthenticationRequiredError:
        return text(
            QT_TRANSLATE_NOOP("NetworkFailures", "the server did not accept the user name and password"));
    case QNetworkReply::InternalServerError:
        return text(QT_TRANSLATE_NOOP("NetworkFailures", "the server failed with an internal error"));
    case QNetworkReply::ServiceUnavailableError:
        return text(QT_TRANSLATE_NOOP("NetworkFailures", "the server's service is not available now"));
    case QNetworkReply::ProtocolUnknownError:
        return text(
            QT_TRANSLATE_NOOP("NetworkFailures", "the address names a protocol that is not supported"));
    // Also covers NoError, for which the caller's text is returned as well.
    default:
        return frameworkText;
    }
}

// Translates the socket code to its QNetworkReply counterpart and calls the overload above. The
// enum type selects the overload, and the numbers differ between the enums (connection refused is
// 0 here and 1 there), so a code must be mapped by name and never cast.
QString describe(QAbstractSocket::SocketError error, const QString &frameworkText)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return describe(QNetworkReply::ConnectionRefusedError, frameworkText);
    case QAbstractSocket::RemoteHostClosedError:
        return describe(QNetworkReply::RemoteHostClosedError, frameworkText);
    case QAbstractSocket::HostNotFoundError:
        return describe(QNetworkReply::HostNotFoundError, frameworkText);
    case QAbstractSocket::SocketTimeoutError:
        return describe(QNetworkReply::TimeoutError, frameworkText);
    case QAbstractSocket::SslHandshakeFailedError:
        return describe(QNetworkReply::SslHandshakeFailedError, frameworkText);
    // Has a text of its own instead of a mapping; describeErrno uses it for unreachable hosts and
    // networks.
    case QAbstractSocket::NetworkError:
        return text(QT_TRANSLATE_NOOP("NetworkFailures", "the server cannot be reached over the network"));
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        // Any of the proxy codes would do, since they end in the same sentence.
        return describe(QNetworkReply::ProxyConnectionRefusedError, frameworkText);
    default:
        return frameworkText;
    }
}

// Takes two steps through the overloads above: ECONNREFUSED becomes the socket's
// ConnectionRefusedError, then the reply's, and ends as "the server refused the connection". The
// code is passed in rather than read from errno, so later calls that change errno do no harm.
QString describeErrno(int code, const QString &systemText)
{
    switch (code) {
    case ECONNREFUSED:
        return describe(QAbstractSocket::ConnectionRefusedError, systemText);
    case ECONNRESET:
    // A reset by the other end and a write to a connection already closed both mean that the
    // connection is gone.
    case EPIPE:
        return describe(QAbstractSocket::RemoteHostClosedError, systemText);
    case ETIMEDOUT:
        return describe(QAbstractSocket::SocketTimeoutError, systemText);
    // No route to the host, no route to its network and a network that is down give one common
    // text.
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
        return describe(QAbstractSocket::NetworkError, systemText);
    // systemText comes back untranslated, in whatever language the caller obtained it.
    default:
        return systemText;
    }
}

} // namespace NetworkFailures
