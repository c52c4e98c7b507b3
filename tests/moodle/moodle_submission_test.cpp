/*
 * Drives assignment submission through the real client against a fake Moodle site and checks both
 * what is sent and which error comes back. Online text takes a single web-service call, while
 * files take a sequence: get a draft item id, upload each usable file into it, then save the
 * submission with that id. A failure at any step must end the sequence before the save call. The
 * fixture provides the site, a token and the client; tests that make several submissions clear the
 * site's log so that earlier requests do not count.
 */
#include "moodle/moodle_test_support.h"

#include <QTemporaryDir>

namespace orvu::test {
namespace {

using MoodleSubmissionTest = MoodleSiteTest;

// Surrounding whitespace is trimmed, but the text inside, with its plus and equals signs, must
// arrive unchanged after form encoding.
TEST_F(MoodleSubmissionTest, OnlineTextIsTrimmedAndSentAsEditorFields)
{
    await(client->submitAssignmentOnlineText(31, QStringLiteral("  我的答案 a+b=c \n"), token));
    ASSERT_EQ(site.calls().size(), 1);
    const FakeWsCall call = site.calls().front();
    EXPECT_EQ(call.function, QStringLiteral("mod_assign_save_submission"));
    // The first three fields are the token, the answer format and the function name, so mid(3)
    // leaves the arguments of this function.
    EXPECT_EQ(call.fields.mid(3),
        (QList<std::pair<QString, QString>> { { "assignmentid", "31" },
            { "plugindata[onlinetext_editor][text]", "我的答案 a+b=c" },
            { "plugindata[onlinetext_editor][format]", "1" }, { "plugindata[onlinetext_editor][itemid]", "0" } }));

    // Without this the request of the first submission would make the emptiness check below fail.
    site.clearLog();
    const auto blank = moodleErrorOf(client->submitAssignmentOnlineText(31, QStringLiteral(" \n\t "), token));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->message(), QStringLiteral("提交内容不能为空。"));
    EXPECT_FALSE(blank->retryable());
    // Blank text is refused locally: nothing reaches the server.
    EXPECT_TRUE(site.server().requests().isEmpty());
}

TEST_F(MoodleSubmissionTest, FilesGoThroughTheDraftAreaInOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    {
        // The inner scope closes the file, which flushes its content to disk before the client
        // reads the path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 on disk");
    }
    // Three kinds of payload: a path together with bytes, where the file on disk is sent; a blank
    // path with empty bytes, which is skipped; and bytes alone.
    const QList<UploadFilePayload> files {
        UploadFilePayload { QStringLiteral("实验报告.pdf"), path, QByteArray("ignored: the path wins") },
        UploadFilePayload { QStringLiteral("空的.txt"), QStringLiteral("  "), QByteArray() },
        UploadFilePayload { QStringLiteral("数据 \"v2\".csv"), std::nullopt, QByteArray("a,b\r\n1,2\r\n") },
    };
    await(client->submitAssignmentFiles(31, files, token));

    // The draft id is requested once, not per file. Uploads use another endpoint and so do not
    // show up among the called functions.
    EXPECT_EQ(
        site.calledFunctions(), (QStringList { "core_files_get_unused_draft_itemid", "mod_assign_save_submission" }));
    ASSERT_EQ(site.uploads().size(), 2);
    // The id is chosen by the site, so the test reads it from the first upload and requires the
    // same one in the other upload and in the save call.
    const qint64 itemId = site.uploads()[0].itemId;
    EXPECT_GT(itemId, 0);
    for (const FakeUpload& upload : site.uploads()) {
        EXPECT_EQ(upload.token, token);
        EXPECT_EQ(upload.itemId, itemId);
        EXPECT_EQ(upload.filePath, QStringLiteral("/"));
        ASSERT_EQ(upload.parts.size(), 2);
        EXPECT_EQ(upload.parts[0].name, QByteArray("license"));
        EXPECT_EQ(upload.parts[0].body, QByteArray("unknown"));
        // Each file travels in its own request, so the part name stays "file_1" and does not count
        // up.
        EXPECT_EQ(upload.parts[1].name, QByteArray("file_1"));
    }
    EXPECT_EQ(site.uploads()[0].parts[1].fileName, QStringLiteral("实验报告.pdf").toUtf8());
    EXPECT_EQ(site.uploads()[0].parts[1].body, QByteArray("%PDF-1.4 on disk"));
    // A quote in the name cannot end the header early.
    EXPECT_EQ(site.uploads()[1].parts[1].fileName, QStringLiteral("数据 %22v2%22.csv").toUtf8());
    // Line breaks inside the content must survive, although CRLF also delimits the multipart body.
    EXPECT_EQ(site.uploads()[1].parts[1].body, QByteArray("a,b\r\n1,2\r\n"));

    const FakeWsCall save = site.calls().back();
    // The save call carries no file data; the draft item id is its link to the uploads.
    EXPECT_EQ(save.fields.mid(3),
        (QList<std::pair<QString, QString>> {
            { "assignmentid", "31" }, { "plugindata[files_filemanager]", QString::number(itemId) } }));
    // The uploads happened before the save call, one after another.
    const auto& log = site.server().requests();
    // The raw request log covers both endpoints, which makes the order between web-service calls
    // and uploads visible.
    QStringList order;
    for (const FakeRequest& request : log) {
        order.append(request.path);
    }
    EXPECT_EQ(order,
        (QStringList { "/webservice/rest/server.php", "/webservice/upload.php", "/webservice/upload.php",
            "/webservice/rest/server.php" }));
}

TEST_F(MoodleSubmissionTest, RefusalsAndUploadFailures)
{
    // Neither entry has content: one has a blank path and empty bytes, the other has neither path
    // nor bytes. The list is refused before a draft area is requested.
    const QList<UploadFilePayload> nothing { UploadFilePayload {
                                                 QStringLiteral("a"), QStringLiteral(" "), QByteArray() },
        UploadFilePayload { QStringLiteral("b"), std::nullopt, std::nullopt } };
    const auto empty = moodleErrorOf(client->submitAssignmentFiles(31, nothing, token));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->message(), QStringLiteral("请至少选择一个有效文件再提交。"));
    EXPECT_TRUE(site.server().requests().isEmpty());

    const QList<UploadFilePayload> one { UploadFilePayload { QStringLiteral("a.txt"), std::nullopt, QByteArray("x") } };
    // An item id of 0 is not a usable draft area, so the client has to stop before uploading. The
    // queued answer serves this one call; the cases below get a working id again.
    site.enqueueAnswer(QStringLiteral("core_files_get_unused_draft_itemid"),
        FakeResponse::json(Json { { "component", "user" }, { "itemid", 0 } }));
    const auto noDraft = moodleErrorOf(client->submitAssignmentFiles(31, one, token));
    ASSERT_TRUE(noDraft);
    EXPECT_EQ(noDraft->message(), QStringLiteral("未能创建文件草稿空间，请稍后重试。"));
    EXPECT_TRUE(site.uploads().isEmpty());

    // An upload answer is judged in steps. A body without a real exception text, such as an empty
    // array or a blank "exception", is a format error; a real exception passes on its message, or
    // a general one if it has none; a failing HTTP status is reported by its number.
    const struct {
        FakeResponse response;
        QString message;
    } uploadCases[] = {
        { FakeResponse::json(Json::array()), QStringLiteral("文件上传返回格式异常。") },
        { FakeResponse::json(Json { { "status", "ok" } }), QStringLiteral("文件上传返回格式异常。") },
        { FakeResponse::json(Json { { "exception", " " } }), QStringLiteral("文件上传返回格式异常。") },
        { FakeResponse::json(
              Json { { "exception", "moodle_exception" }, { "errorcode", "maxbytes" }, { "message", "文件过大" } }),
            QStringLiteral("文件过大") },
        { FakeResponse::json(Json { { "exception", "moodle_exception" } }), QStringLiteral("接口调用失败。") },
        { FakeResponse::withStatus(500, "oops"), QStringLiteral("文件上传失败（HTTP 500）。") },
        { FakeResponse::withStatus(413), QStringLiteral("文件上传失败（HTTP 413）。") },
        { FakeResponse::malformedJson(), QStringLiteral("服务端返回了不可解析的 JSON。") },
    };
    for (const auto& c : uploadCases) {
        site.clearLog();
        // The response is copied into the handler, so the stored handler does not depend on the
        // loop variable.
        site.setUploadHandler([response = c.response](const FakeUpload&) { return response; });
        const auto error = moodleErrorOf(client->submitAssignmentFiles(31, one, token));
        ASSERT_TRUE(error) << c.message.toStdString();
        EXPECT_EQ(error->message(), c.message);
        // None of these failures is marked retryable, not even HTTP 500.
        EXPECT_FALSE(error->retryable()) << c.message.toStdString();
        EXPECT_EQ(site.calls(QStringLiteral("mod_assign_save_submission")).size(), 0) << "nothing is saved";
    }

    // The first failed upload ends the submission.
    site.clearLog();
    // Only the first upload fails. A client that carried on would get an answer for the second one
    // and raise the count to 2.
    int uploads = 0;
    site.setUploadHandler([&uploads](const FakeUpload&) {
        return ++uploads == 1 ? FakeResponse::withStatus(503) : FakeResponse::json(Json::array({ Json::object() }));
    });
    const QList<UploadFilePayload> two { one.front(),
        UploadFilePayload { QStringLiteral("b.txt"), std::nullopt, QByteArray("y") } };
    EXPECT_TRUE(moodleErrorOf(client->submitAssignmentFiles(31, two, token)));
    EXPECT_EQ(uploads, 1);

    // An unreadable path.
    site.setUploadHandler({});
    // The message names the file by its display name and leaves out the directory.
    const QList<UploadFilePayload> missing { UploadFilePayload {
        QStringLiteral("丢失.pdf"), QStringLiteral("/nonexistent/丢失.pdf"), std::nullopt } };
    const auto unreadable = moodleErrorOf(client->submitAssignmentFiles(31, missing, token));
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->message(), QStringLiteral("文件 丢失.pdf 无法读取。"));
}

// A broken connection is not a Moodle error, so it must arrive as a TransportError and not be
// wrapped in a MoodleApiException. That is why the test catches by hand and does not use
// moodleErrorOf.
TEST_F(MoodleSubmissionTest, UploadTransportErrorsArePassedOnAsTheyAre)
{
    site.setUploadHandler([](const FakeUpload&) { return FakeResponse::failure(FakeFault::closeWithoutResponse); });
    const QList<UploadFilePayload> one { UploadFilePayload { QStringLiteral("a.txt"), std::nullopt, QByteArray("x") } };
    bool transport = false;
    try {
        await(client->submitAssignmentFiles(31, one, token));
    } catch (const TransportError& error) {
        transport = true;
        // Error texts may end up in logs or on screen, so the token must not appear in them.
        EXPECT_FALSE(error.message().contains(token));
    } catch (const std::exception& error) {
        // Another exception type fails the test here with its own text.
        ADD_FAILURE() << error.what();
    }
    EXPECT_TRUE(transport);
}

} // namespace
} // namespace orvu::test
