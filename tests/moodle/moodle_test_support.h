/*
 * Gives the Moodle tests a fixture with a fake site, one registered user, that user's token and a
 * client pointed at the site, plus a helper that runs a task and hands back its
 * MoodleApiException.
 */
#pragma once

#include "core/exceptions.h"
#include "fakes/fake_moodle_site.h"
#include "services/moodle/moodle_api_client.h"
#include "support/async_test.h"
#include "support/error_message.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace orvu::test {

template <typename T> std::optional<MoodleApiException> moodleErrorOf(QCoro::Task<T> task)
{
    return errorOf<MoodleApiException>(std::move(task));
}

class MoodleSiteTest : public ::testing::Test {
protected:
    static constexpr auto kUser = "20230001";

    void SetUp() override
    {
        // The user must exist before a token is requested for it.
        site.addUser(QString::fromLatin1(kUser), QStringLiteral("a+b &=%c"), QStringLiteral("张三"), 42);
        token = site.tokenFor(QString::fromLatin1(kUser));
        client = std::make_unique<MoodleApiClient>(
            MoodleApiClientOptions { site.baseUrl(), QStringLiteral("127.0.0.1"), std::chrono::milliseconds(800) });
    }

    // Members are destroyed in reverse order, so the client goes before the site it talks to.
    FakeMoodleSite site;
    QString token;
    std::unique_ptr<MoodleApiClient> client;
};

} // namespace orvu::test
