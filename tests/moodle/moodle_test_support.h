#pragma once

#include "core/exceptions.h"
#include "fakes/fake_moodle_site.h"
#include "services/moodle_api_client.h"
#include "support/async_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace orvu::test {

// Runs the task and returns the MoodleApiException it ends with (nothing when it succeeds or
// fails otherwise, which the caller's expectations then report).
template <typename T>
std::optional<MoodleApiException> moodleErrorOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const MoodleApiException& error) {
        return error;
    } catch (const std::exception& error) {
        ADD_FAILURE() << "unexpected error: " << error.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "the call succeeded";
    return std::nullopt;
}

class MoodleSiteTest : public ::testing::Test {
protected:
    static constexpr auto kUser = "20230001";

    void SetUp() override
    {
        site.addUser(QString::fromLatin1(kUser), QStringLiteral("a+b &=%c"), QStringLiteral("张三"), 42);
        token = site.tokenFor(QString::fromLatin1(kUser));
        client = std::make_unique<MoodleApiClient>(
            MoodleApiClientOptions{site.baseUrl(), QStringLiteral("127.0.0.1"), std::chrono::milliseconds(800)});
    }

    FakeMoodleSite site;
    QString token;
    std::unique_ptr<MoodleApiClient> client;
};

} // namespace orvu::test
