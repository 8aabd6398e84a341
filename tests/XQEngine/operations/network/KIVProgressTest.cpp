// Progress answers of the network methods against the loopback server: an ajax upload reports
// while the server holds its answer back, and downloads of an answer without a length report
// no percent until they end.

#include "tests/XQEngine/operations/network/KIVNetworkTestSupport.h"

#include "platform/base/FileUtils.h"

#include <libsoup/soup.h>

namespace kivnetwork {
namespace {

    using KIVProgressTest = KIVNetworkTest;

    std::vector<KIVTestPage::Answer> streamedAnswers(const KIVTestPage& page)
    {
        std::vector<KIVTestPage::Answer> list;
        for (const auto& answer : page.answers()) {
            if (!answer.final)
                list.push_back(answer);
        }
        return list;
    }

    // A server whose one answer is the body in chunks, without a length.
    class ChunkedServer {
    public:
        explicit ChunkedServer(std::string text)
            : m_body(std::move(text))
            , m_server(soup_server_new(nullptr, nullptr))
        {
            soup_server_add_handler(
                m_server, nullptr,
                [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
                    auto* self = static_cast<ChunkedServer*>(data);
                    soup_server_message_set_status(message, 200, nullptr);
                    soup_message_headers_set_encoding(
                        soup_server_message_get_response_headers(message), SOUP_ENCODING_CHUNKED);
                    SoupMessageBody* body = soup_server_message_get_response_body(message);
                    soup_message_body_append(
                        body, SOUP_MEMORY_COPY, self->m_body.data(), self->m_body.size());
                    soup_message_body_complete(body);
                },
                this, nullptr);
            if (soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr)) {
                GSList* uris = soup_server_get_uris(m_server);
                if (uris)
                    m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
                g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
            }
        }
        ~ChunkedServer()
        {
            soup_server_disconnect(m_server);
            g_object_unref(m_server);
        }
        std::string url(const std::string& path) const
        {
            return "http://127.0.0.1:" + std::to_string(m_port) + path;
        }

    private:
        std::string m_body;
        SoupServer* m_server;
        unsigned m_port = 0;
    };

    // The body is sent while the answer is held: every progress answer comes before the final
    // one, the last at 100 percent.
    TEST_F(KIVProgressTest, AjaxUploadProgressBeforeAHeldAnswer)
    {
        server.holdAnswers("/echo");
        std::string body(512 * 1024, 'u');
        call("ajax",
            { { "url", server.url("/echo") }, { "method", "POST" }, { "report", true },
                { "data", { { "body", body } } } });
        ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
        ASSERT_TRUE(xqtest::waitFor([&] {
            auto list = streamedAnswers(*page);
            return !list.empty() && (*list.back().ret)["progress"] == 100.0;
        }));
        EXPECT_EQ(finalCount(), 0u);
        for (const auto& answer : streamedAnswers(*page)) {
            EXPECT_EQ((*answer.ret)["status"], 0);
            EXPECT_EQ((*answer.ret)["totalSize"], static_cast<int64_t>(body.size()));
            EXPECT_LE((*answer.ret)["progress"].get<double>(), 100.0);
        }
        server.releaseAnswers("/echo");
        ASSERT_TRUE(xqtest::waitFor([&] { return finalCount() == 1; }));
        auto final = lastFinal();
        ASSERT_TRUE(final.ret);
        EXPECT_EQ((*final.ret)["status"], 1);
        EXPECT_EQ((*final.ret)["body"]["body"].get<std::string>().size(), body.size());
    }

    // A chunked answer announces no length: the download's percent reads 100 of what has come
    // and the task's expected total stays 0 while bytes arrive, and the end tells the size.
    TEST_F(KIVProgressTest, DownloadsWithoutALength)
    {
        std::string body(400 * 1024, 'c');
        ChunkedServer chunked(body);
        auto answer = finalAnswer("download", { { "url", chunked.url("/chunked") }, { "report", true } });
        ASSERT_TRUE(answer.ret) << (answer.err ? answer.err->dump() : "");
        EXPECT_EQ((*answer.ret)["state"], 1);
        EXPECT_EQ((*answer.ret)["percent"], 100);
        EXPECT_EQ(base::FileUtils::readText((*answer.ret)["savePath"].get<std::string>()).value_or(""), body);
        auto progress = streamedAnswers(*page);
        ASSERT_FALSE(progress.empty());
        for (const auto& step : progress) {
            EXPECT_EQ((*step.ret)["state"], 0);
            EXPECT_EQ((*step.ret)["percent"], 100) << step.ret->dump();
        }

        size_t before = page->answers().size();
        auto op = operation();
        ASSERT_TRUE(op);
        op->downloadFile(
            page->context(kiv, "downloadFile:", { { "url", chunked.url("/chunked?file") }, { "tag", "c" } }));
        // Registered before the main loop runs again: before any byte is reported.
        op->onProgressUpdate(page->context(kiv, "onProgressUpdate:", { { "extra", { { "tag", "c" } } } }));
        ASSERT_TRUE(xqtest::waitFor([&] { return finalCount() == 2; }));
        auto answers = page->answers();
        ASSERT_GT(answers.size(), before + 1);
        for (size_t i = before; i + 1 < answers.size(); ++i) {
            EXPECT_EQ((*answers[i].ret)["progress"], 0) << answers[i].ret->dump();
            EXPECT_EQ((*answers[i].ret)["totalBytesExpectedToWrite"], 0);
        }
        EXPECT_EQ((*answers[answers.size() - 2].ret)["totalBytesWritten"], static_cast<int64_t>(body.size()));
        EXPECT_EQ((*answers.back().ret)["statusCode"], 200);
    }

} // namespace
} // namespace kivnetwork
