#pragma once

#include "core/exceptions.h"
#include "fakes/fake_campus_systems.h"
#include "support/async_test.h"
#include "unisys/orvu_mis_client_peer.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace orvu::test {

struct MisFailure {
    QString message;
    bool retryable = false;
    bool reauthenticate = false;
};

// The OrvuMisException a task ends with; a task that succeeds gives "<no error>".
template <typename T> MisFailure misFailureOf(QCoro::Task<T> task)
{
    try {
        test::await(std::move(task));
    } catch (const OrvuMisException& error) {
        return { error.message(), error.retryable(), error.requiresReauthentication() };
    }
    return { QStringLiteral("<no error>") };
}

// A client on the fake campus, with the fake's account.
class CampusClientTest : public ::testing::Test {
protected:
    CampusClientTest()
        : client(campus.clientOptions())
        , peer(client)
    {
    }

    FakeHttpServer& server() { return campus.server(); }
    QString user() const { return campus.userName(); }
    QString password() const { return campus.password(); }
    // Requests that arrived since the last clearLog, as "METHOD host path".
    QStringList trail()
    {
        QStringList lines;
        for (const FakeRequest& request : campus.server().requests()) {
            lines.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.host + QLatin1Char(' ')
                + request.path);
        }
        return lines;
    }

    FakeCampusSystems campus;
    OrvuMisClient client;
    OrvuMisClientPeer peer;
};

} // namespace orvu::test
