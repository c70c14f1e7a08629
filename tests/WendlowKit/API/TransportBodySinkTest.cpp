// Bodies handed to a sink as they arrive (large downloads written straight to a file).

#include <gtest/gtest.h>

#include <string>

#include "WendlowKit/API/Transport.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using test::FakeServer;
using test::Reply;

TEST(TransportBodySink, TakesTheBodyOfASuccessOnly) {
  FakeServer server;
  // A 300 KiB body with one byte changed at 12345, so a dropped or reordered chunk shows as a
  // mismatch.
  std::string big(300 * 1024, 'z');
  big[12345] = 'a';
  server.route("GET", "/file", Reply::text(big, 200, "application/zip"));
  server.route("GET", "/moved", Reply::redirect("/file"));
  server.route("GET", "/missing", Reply::error(404, "no such file"));

  // sunk is what the sink must receive; bodyInAnswer says whether response.body keeps the bytes
  // instead.
  struct Case {
    const char* path;
    long status;
    std::string sunk;
    bool bodyInAnswer;
  } cases[] = {
      {"/file", 200, big, false},
      {"/moved", 200, big, false},  // the redirect's own body never reaches the sink
      {"/missing", 404, "", true},  // nor does an error's
  };
  for (const auto& c : cases) {
    std::string sunk;
    int pieces = 0;
    HttpRequest request;
    request.url = server.origin() + c.path;
    // Returning true lets the transfer go on; pieces counts the sink's calls.
    request.bodySink = [&](std::string_view chunk) {
      sunk.append(chunk);
      ++pieces;
      return true;
    };
    HttpResponse response = Transport::shared().perform(request);
    EXPECT_EQ(response.status, c.status) << c.path;
    // Compared with == so that a failure prints only the size, not both strings.
    EXPECT_TRUE(sunk == c.sunk) << c.path << ": " << sunk.size() << " bytes";
    // A success's body goes to the sink alone, leaving response.body empty; the 404's stays in the
    // response.
    EXPECT_EQ(response.body.empty(), !c.bodyInAnswer) << c.path;
    if (!c.sunk.empty()) {
      // More than one call shows the body was handed over as it arrived, not in one piece at the
      // end.
      EXPECT_GT(pieces, 1) << c.path;
    }
  }
}

TEST(TransportBodySink, TheCapAndTheSinkCanEndTheTransfer) {
  FakeServer server;
  server.route("GET", "/file", Reply::text(std::string(200 * 1024, 'z'), 200, "application/zip"));
  HttpRequest request;
  request.url = server.origin() + "/file";
  std::size_t sunk = 0;
  request.bodySink = [&sunk](std::string_view chunk) {
    sunk += chunk.size();
    return true;
  };
  // The cap is half the 200 KiB body, so the transfer must end with tooLarge.
  request.maxBodyBytes = 100 * 1024;
  try {
    Transport::shared().perform(request);
    ADD_FAILURE() << "a body over the cap was taken";
  } catch (const TransportError& e) {
    EXPECT_EQ(e.kind(), TransportError::Kind::tooLarge);
  }
  // Whatever reached the sink before the cap tripped stays within it.
  EXPECT_LE(sunk, 100u * 1024);

  request.maxBodyBytes = HttpRequest::defaultMaxBodyBytes;
  // A sink that returns false ends the transfer with a TransportError even under the default cap.
  request.bodySink = [](std::string_view) { return false; };  // a disk that is full
  EXPECT_THROW(Transport::shared().perform(request), TransportError);
}

}  // namespace
}  // namespace wendlow
