#include "network/http_client.h"

#include <gmock/gmock.h>

#include <future>
#include <regex>

#include "base/log/tqlog.h"
#include "base/platform/thread.h"
#include "base/platform/thread_for_test.h"
#include "base/process/at_exit.h"
#include "lab/lab.h"
#include "lab/temp_folder.h"
#include "network/http_request_win.h"
#include "network/http_response.h"
#include "tests/support/log_lines.h"

namespace KRBASE::network {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::Pair;

constexpr int kPoolThreads = 12;

// The arguments of one callback.
struct Got {
  std::shared_ptr<HttpResponseUser> response;
  int32_t error = 1;
  bool on_library_thread = false;
};

class HttpClientTest : public testing::Test {
 protected:
  HttpClientTest() { client->Start(); }
  ~HttpClientTest() override {
    lab.gates().Open("gate");
    client->Stop();
    EXPECT_EQ(zo_base::LiveLibraryThreads(), 0);
  }

  std::shared_ptr<HttpRequestUser> Request(const std::string& path) {
    auto request = std::make_shared<HttpRequestUser>();
    request->method = kHttpMethodGet;
    request->url = lab.Url("it", path);
    return request;
  }
  // The future is broken if the request is dropped.
  std::future<Got> Send(const std::shared_ptr<HttpRequestUser>& request) {
    auto promise = std::make_shared<std::promise<Got>>();
    request->callback = [promise](HttpClient*, const auto& response, int32_t error) {
      promise->set_value({response, error, zo_base::IsLibraryThread()});
    };
    client->Send(request);
    return promise->get_future();
  }
  std::future<Got> Send(const std::string& path) { return Send(Request(path)); }

  HttpClient* const client = HttpClient::Instance();
  const lab::Behaviour whole =
      lab::Answer(std::string("a\0b", 3)).Field("X-Name", "n m").Field("X-Time", "1:2");
  const lab::Behaviour held = lab::Answer("late").HeldAt("gate");
  lab::Lab lab{
      {lab::HttpServer("it").On("/", whole).On("/none", lab::Answer(204)).On("/held", held)}};
};

TEST_F(HttpClientTest, CallbackGetsTheAnswerOnAWorker) {
  client->Start();
  client->Send(nullptr);
  EXPECT_EQ(zo_base::LiveLibraryThreads(), kPoolThreads + 1);
  const auto request = Request("/");
  const Got got = Send(request).get();
  EXPECT_EQ(got.error, 0);
  EXPECT_TRUE(got.on_library_thread);
  EXPECT_EQ(got.response->request, request.get());
  EXPECT_TRUE(got.response->success);
  EXPECT_EQ(got.response->body, "a");  // ends at the zero byte
  // X-Time is missing, since its value holds a colon.
  EXPECT_THAT(got.response->headers,
              ElementsAre(Pair("X-Name", " n m"), Pair("Content-Length", " 3"),
                          Pair("Connection", " keep-alive")));
  EXPECT_FALSE(Send("/none").get().response->success);
}

// The line has the first URL and the steps of the last hop. It has no user information, no query
// and no fragment.
TEST_F(HttpClientTest, EachFailedTransferLeavesItsLineBeforeItsAnswer) {
  const auto manager = zo_base::IAtExitManager<zo_base::SturdyObject>::Get();
  const ::lab::TempFolder folder;
  auto* const logger = zo_base::TQLogImpl<zo_base::SturdyObject>::Instance();
  logger->SetLogFile(folder.File("sturdy_comp.log"), 0, 0);
  logger->SetLevel(zo_base::LV_APP);
  const ::lab::Lab servers(
      {::lab::HttpServer("refuses").At("::1").Listens(::lab::Listening::kRefuse),
       ::lab::HttpsServer("cuts").On("/", ::lab::Answer("abc").Truncated(1)),
       ::lab::HttpServer("moves").On("/", ::lab::Redirect("${url:cuts}/?secret"))});
  const std::string refuses = servers.HostPort("refuses");
  const std::string cuts = "localhost:" + std::to_string(servers.Port("cuts"));
  const std::pair<std::string, std::string> kLines[] = {
      {"http://us:secret@" + refuses + "/a b?k=secret#secret",
       "http://" + refuses +
           "/a%20b failed: refused after N ms (name -, connect -, tls -, head -)"},
      {"https://" + cuts + "?secret",
       "https://" + cuts +
           "/ failed: cut_short after N ms (name N ms, connect N ms, tls N ms, head N ms)"},
      {servers.Url("moves", "/"),
       servers.Url("moves", "/") +
           " failed: cut_short after N ms (name -, connect N ms, tls N ms, head N ms)"},
      {"ftp://us:secret@a.example/b\n?secret",
       "ftp://a.example/b%0A failed: bad_url after N ms (name -, connect -, tls -, head -)"}};
  const LogLines log(folder.path());
  for (const auto& [url, line] : kLines) {
    const auto request = Request("/");
    request->url = url;
    Send(request).get();
    ASSERT_FALSE(log.Texts().empty()) << url;
    EXPECT_EQ(std::regex_replace(log.Texts().back(), std::regex("[0-9]+ ms"), "N ms"),
              "[transfer] " + line);
  }
  Send("/none").get();
  EXPECT_THAT(log.Texts(), testing::SizeIs(std::size(kLines)));
}

TEST_F(HttpClientTest, StopWaitsForTransfersAndDropsWaitingRequests) {
  std::vector<std::future<Got>> under_way(kPoolThreads);
  std::generate(under_way.begin(), under_way.end(), [this] { return Send("/held"); });
  ASSERT_TRUE(lab.gates().WaitForHeld("gate", kPoolThreads, 10s));
  std::future<void> stopped = std::async(std::launch::async, [this] { client->Stop(); });
  // A request before the stop waits for a worker; the first one after it is dropped at once.
  while (Send("/").wait_for(0ms) != std::future_status::ready) {
  }
  lab.gates().Open("gate");
  stopped.get();
  EXPECT_EQ(zo_base::LiveLibraryThreads(), 0);
  for (std::future<Got>& one : under_way) {
    EXPECT_EQ(one.get().response->body, "late");
  }
  EXPECT_TRUE(lab.journal().WaitForOpen("it", 0, 10s));
}

TEST_F(HttpClientTest, ServesOnAfterFaultsOfSystemAndCallbacks) {
  zo_base::FailThreadStartForTest(1);
  const Got got = Send("/").get();  // without a dispatcher
  EXPECT_EQ(got.response->status, 0);
  EXPECT_FALSE(got.on_library_thread);
  for (int i = 0; i < 2 * kPoolThreads; ++i) {
    auto request = Request("/");
    request->callback = [](HttpClient*, const auto&, int32_t) { throw std::bad_function_call(); };
    client->Send(request);
  }
  client->Send(Request("/"));                     // without a callback
  client->Send(std::make_shared<HttpRequest>());  // of the plain class, without a URL
  EXPECT_EQ(Send("/").get().response->status, 200);
}

TEST_F(HttpClientTest, StartsSendsAndStopsFromManyThreads) {
  std::atomic<bool> is_over{false};
  std::vector<std::future<void>> senders;  // joined at its end
  for (int i = 0; i < 4; ++i) {
    senders.push_back(std::async(std::launch::async, [&] {
      for (; !is_over; std::this_thread::yield()) {
        client->Send(Request("/none"));
      }
    }));
  }
  for (int round = 0; round < 20; ++round) {
    client->Start();
    if (round % 2 == 0) {
      Send("/").wait();
    }
    client->Stop();
  }
  is_over = true;
}

}  // namespace
}  // namespace KRBASE::network
