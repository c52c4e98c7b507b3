/*
 * Checks that a registry maps a channel name to one coroutine handler and that a call travels
 * through it and back. A test stores a handler with setHandler, starts a call with invoke and
 * hands the task to await, which gives back the Json result or rethrows what the handler threw.
 * Handlers belong to the registry object, so each test builds its own.
 */
#include "platform/method_channel_registry.h"

#include "core/exceptions.h"
#include "support/async_test.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace orvu {
namespace {

using test::await;

TEST(MethodChannelRegistry, UnregisteredChannelRaisesMissingPlugin)
{
    MethodChannelRegistry registry;
    try {
        await(registry.invoke(QStringLiteral("ivelta/credential_store"), QStringLiteral("readLegacyCredentials")));
        // Reached when invoke returns normally. Without it, a call that silently succeeded would
        // skip the catch block and the test would pass.
        FAIL() << "expected MissingPluginException";
    } catch (const MissingPluginException& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("readLegacyCredentials")));
        EXPECT_TRUE(error.message().contains(QStringLiteral("ivelta/credential_store")));
    }
}

TEST(MethodChannelRegistry, HandlerGetsMethodAndOwnCopyOfArguments)
{
    MethodChannelRegistry registry;
    QString seenMethod;
    registry.setHandler(
        QStringLiteral("ivelta/widget_snapshot"), [&](QString method, Json arguments) -> QCoro::Task<Json> {
            seenMethod = method;
            // The handler edits its own parameter. The echo then holds "changed by handler", while
            // the caller's object must still read "{}" after the call.
            arguments["json"] = "changed by handler";
            co_return Json { { "echo", arguments } };
        });
    Json arguments = { { "json", "{}" } };
    const Json result = await(
        registry.invoke(QStringLiteral("ivelta/widget_snapshot"), QStringLiteral("updateWidgetSnapshot"), arguments));
    EXPECT_EQ(seenMethod, QStringLiteral("updateWidgetSnapshot"));
    EXPECT_EQ(result, (Json { { "echo", { { "json", "changed by handler" } } } }));
    EXPECT_EQ(arguments, (Json { { "json", "{}" } }));
}

TEST(MethodChannelRegistry, HandlerErrorsReachTheCaller)
{
    MethodChannelRegistry registry;
    const QString channel = QStringLiteral("ivelta/widget_snapshot");
    registry.setHandler(channel, [channel](QString method, Json) -> QCoro::Task<Json> {
        if (method == QLatin1String("updateWidgetSnapshot")) {
            throw PlatformException(QStringLiteral("bad_args"), QStringLiteral("Missing widget snapshot"));
        }
        throw MethodChannelRegistry::notImplemented(channel, method);
        // Never reached, but co_return is what makes this lambda a coroutine. As a plain function
        // it would throw straight out of the call instead of through the task.
        co_return Json();
    });
    try {
        await(registry.invoke(channel, QStringLiteral("updateWidgetSnapshot")));
        FAIL() << "expected PlatformException";
    } catch (const PlatformException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("bad_args"));
        EXPECT_EQ(error.message(), QStringLiteral("Missing widget snapshot"));
    }
    // A registered channel with an unknown method ends in the same exception type as a channel
    // with no handler, so one catch covers both.
    EXPECT_THROW(await(registry.invoke(channel, QStringLiteral("somethingElse"))), MissingPluginException);
}

TEST(MethodChannelRegistry, ReplaceAndRemoveHandlers)
{
    MethodChannelRegistry registry;
    const QString channel = QStringLiteral("ivelta/login_input_source");
    registry.setHandler(channel, [](QString, Json) -> QCoro::Task<Json> { co_return 1; });
    registry.setHandler(channel, [](QString, Json) -> QCoro::Task<Json> { co_return 2; });
    // Getting 2 and not 1 shows that the second setHandler replaced the first handler instead of
    // being ignored or queued.
    EXPECT_EQ(await(registry.invoke(channel, QStringLiteral("activateEnglishKeyboard"))), Json(2));
    // An empty handler counts as removal: it must not stay in the table as a callable that invoke
    // would then try to run.
    registry.setHandler(channel, {});
    EXPECT_FALSE(registry.hasHandler(channel));
    EXPECT_THROW(await(registry.invoke(channel, QStringLiteral("activateEnglishKeyboard"))), MissingPluginException);
}

TEST(MethodChannelRegistry, WindowsHaveSeparateRegistries)
{
    MethodChannelRegistry mainWindow;
    MethodChannelRegistry studyWindow;
    const QString channel = QStringLiteral("ivelta/login_input_source");
    mainWindow.setHandler(channel, [](QString, Json) -> QCoro::Task<Json> { co_return true; });
    EXPECT_EQ(await(mainWindow.invoke(channel, QStringLiteral("activateEnglishKeyboard"))), Json(true));
    EXPECT_THROW(await(studyWindow.invoke(channel, QStringLiteral("activateEnglishKeyboard"))), MissingPluginException);
}

TEST(MethodChannelRegistry, HandlerThatRemovesItselfWhileRunningFinishes)
{
    auto registry = std::make_unique<MethodChannelRegistry>();
    const QString channel = QStringLiteral("ivelta/widget_snapshot");
    const QString suffix = QStringLiteral(" done");
    // Parameters are copied into the coroutine frame, but captures stay in the lambda object. The
    // registry must therefore keep that object alive until the call ends, even when the entry is
    // gone.
    registry->setHandler(channel, [&registry, channel, suffix](QString method, Json) -> QCoro::Task<Json> {
        registry->removeHandler(channel);
        QTimer timer;
        timer.setSingleShot(true);
        // The timer must be running before co_await, so that the handler really suspends and
        // resumes after its removal.
        timer.start(5);
        co_await timer;
        // The captured text must still be alive although the handler was removed.
        co_return toJson(method + suffix);
    });
    EXPECT_EQ(
        await(registry->invoke(channel, QStringLiteral("clearWidgetSnapshot"))), Json("clearWidgetSnapshot done"));
    EXPECT_FALSE(registry->hasHandler(channel));
}

} // namespace
} // namespace orvu
