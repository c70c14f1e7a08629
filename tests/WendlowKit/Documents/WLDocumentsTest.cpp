// Filing a document on a trip: the checks before sending, the multipart bytes on the wire, the
// address, and what each reply becomes.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "../API/RawCaptureServer.h"
#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/Documents/WLDocuments.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using test::FakeServer;
using test::Reply;

// Bearer token sent with every upload here; the last check in RepliesMapToOutcomes confirms it is
// never marked rejected, even after a 401 reply.
const std::string kToken = "doc-token-1";

/// Runs `f` and returns the WLError it throws; fails the test when it throws nothing else.
template <class F>
std::optional<WLError> wlErrorOf(F f) {
  // Only WLError is returned; another std::exception records a failure and gives nullopt, and a
  // throw of any other type escapes. Callers follow with ASSERT_TRUE, so a call that throws
  // nothing also fails there.
  try {
    f();
  } catch (const WLError& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected exception: " << e.what();
    return std::nullopt;
  }
  return std::nullopt;
}

// Extensions match case-insensitively ("Ticket.PDF", "a.JPEG"), and ".heif" shares the HEIC type.
// Only the final suffix of the whole name counts, so "archive.pdf.zip", "dir.pdf/scan" and a bare
// trailing dot are unsupported and typed as octet-stream.
TEST(WLDocuments, NamesTypesAndSiteRoot) {
  struct Row {
    const char* name;
    bool supported;
    const char* type;
  };
  const Row rows[] = {
      {"Ticket.PDF", true, "application/pdf"},
      {"a.pdf", true, "application/pdf"},
      {"a.png", true, "image/png"},
      {"a.jpg", true, "image/jpeg"},
      {"a.JPEG", true, "image/jpeg"},
      {"a.gif", true, "image/gif"},
      {"a.webp", true, "image/webp"},
      {"a.heic", true, "image/heic"},
      {"a.heif", true, "image/heic"},
      {"notes.txt", false, "application/octet-stream"},
      {"README", false, "application/octet-stream"},
      {"archive.pdf.zip", false, "application/octet-stream"},
      {"dir.pdf/scan", false, "application/octet-stream"},
      {"trailing.", false, "application/octet-stream"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(WLDocuments::isSupported(r.name), r.supported);
    EXPECT_EQ(WLDocuments::mimeType(r.name), r.type);
  }

  // ':' and '#' each become '_', while spaces, '-', '_', parentheses and accented letters are
  // kept.
  EXPECT_EQ(WLDocuments::sanitizedFileName("Trip: plan #2.pdf"), "Trip_ plan _2.pdf");
  EXPECT_EQ(WLDocuments::sanitizedFileName("Café (copy)_v-1.pdf"), "Café (copy)_v-1.pdf");
  // The quote, CR, LF, '/' and '\' each become one '_', so the five characters between "a" and "c"
  // turn into "_b____" around the 'b'.
  EXPECT_EQ(WLDocuments::sanitizedFileName("a\"b\r\n/\\c.pdf"), "a_b____c.pdf");
  EXPECT_EQ(WLDocuments::sanitizedFileName("東京.png"), "東京.png");
  // The explicit length 8 keeps the NUL in the string; the 0xFF byte and the NUL each become '_'.
  EXPECT_EQ(WLDocuments::sanitizedFileName(std::string("x\xff\x00y.pdf", 8)), "x__y.pdf");
  // The whole emoji becomes one '_', so replacement works per character, not per byte, while the
  // CJK name on the line before is kept as it is.
  EXPECT_EQ(WLDocuments::sanitizedFileName("😀.pdf"), "_.pdf");

  struct Base {
    const char* base;
    const char* root;
  };
  // siteRoot drops a trailing "/api/v1", "/api" or "/v1", and a trailing slash on the base is
  // ignored. The match is case-sensitive, so ".../api/V1" is returned unchanged.
  const Base bases[] = {
      {"https://h.example/wendlow/api/v1", "https://h.example/wendlow"},
      {"https://h.example/wendlow/api", "https://h.example/wendlow"},
      {"https://h.example/wendlow/api/V1", "https://h.example/wendlow/api/V1"},
      {"https://h.example/wendlow/v1", "https://h.example/wendlow"},
      {"https://h.example/wendlow/api/v1/", "https://h.example/wendlow"},
  };
  for (const Base& b : bases) {
    SCOPED_TRACE(b.base);
    // Trailing slashes are stripped before the comparison so the result does not depend on whether
    // text() ends in '/'.
    std::string root = WLDocuments::siteRoot(*Url::parse(b.base)).text();
    while (!root.empty() && root.back() == '/') root.pop_back();
    EXPECT_EQ(root, b.root);
  }
}

// The order is empty, then too large, then unsupported type. A zero-byte ".exe" reports empty, and
// an oversize ".txt" reports 413 before its type is checked. None of the rows reaches the server.
TEST(WLDocuments, ChecksRunInOrderBeforeAnythingIsSent) {
  FakeServer server;
  struct Row {
    std::size_t size;
    const char* name;
    long status;
    std::string_view message;
  };
  const Row rows[] = {
      {0, "virus.exe", 400, WLDocuments::emptyMessage},
      {0, "a.pdf", 400, WLDocuments::emptyMessage},
      {WLDocuments::maxBytes + 1, "big.txt", 413, WLDocuments::tooLargeMessage},
      {WLDocuments::maxBytes + 1, "big.pdf", 413, WLDocuments::tooLargeMessage},
      {3, "notes.txt", 415, WLDocuments::unsupportedMessage},
      {3, "noextension", 415, WLDocuments::unsupportedMessage},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // maxBytes + 1 is one byte over the limit; size 3 is inside it, so only the name decides those
    // rows.
    const std::string data(r.size, 'x');
    auto error =
        wlErrorOf([&] { WLDocuments::upload(data, r.name, "T1", kToken, server.apiBase(), std::nullopt, "other"); });
    ASSERT_TRUE(error);
    // Each refusal is a server-kind WLError carrying the status, and its description is the bare
    // message with nothing added.
    EXPECT_EQ(*error, WLError::server(std::string(r.message), r.status));
    EXPECT_EQ(error->errorDescription(), std::string(r.message));
  }
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST(WLDocuments, MultipartBytesOnTheWire) {
  test::RawCaptureServer server;
  const Url base = *Url::parse(server.origin() + "/wendlow/api/v1");
  // The explicit length 18 keeps the NUL; with CR LF and 0xFF it shows the file bytes go into the
  // body unchanged.
  const std::string pdf = std::string("%PDF-1.4\r\n\0binary\xff", 18);
  WLDocuments::upload(pdf, "Trip: plan #2.pdf", "T1", kToken, base, std::nullopt, "other");
  // An empty label is sent as empty; with std::nullopt the label part carries the original,
  // unsanitized file name instead (see expects).
  WLDocuments::upload("png", "b.PNG", "T1", kToken, base, std::string(), "boarding");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  std::set<std::string> boundaries;
  struct Expect {
    std::string kind, label, sanitized, type, data;
  };
  const Expect expects[] = {{"other", "Trip: plan #2.pdf", "Trip_ plan _2.pdf", "application/pdf", pdf},
                            {"boarding", "", "b.PNG", "image/png", "png"}};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const auto& r = requests[i];
    const Expect& e = expects[i];
    // The address is built from siteRoot rather than the API base: "/wendlow/api/v1" gives root
    // "/wendlow", so the upload goes to "/wendlow/api/trip/T1/documents".
    EXPECT_EQ(r.head.substr(0, r.head.find("\r\n")), "POST /wendlow/api/trip/T1/documents HTTP/1.1");
    EXPECT_EQ(r.header("Authorization"), "Bearer " + kToken);
    // No X-Reader-Day header is sent, unlike calls made through the request core.
    EXPECT_FALSE(r.header("X-Reader-Day"));
    std::smatch m;
    std::string type = r.header("Content-Type").value_or("");
    // The boundary is "WLBoundary-" followed by an upper-case version-4 UUID, with the fixed '4'
    // and the [89AB] variant digit.
    ASSERT_TRUE(std::regex_match(
        type, m,
        std::regex("multipart/form-data; boundary=(WLBoundary-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                   "[0-9A-F]{12})")))
        << type;
    const std::string b = m[1];
    boundaries.insert(b);
    // There are three parts in a fixed order: kind, label, then file. The file part carries the
    // sanitized name and the type from the original name ("b.PNG" gives image/png). The closing
    // boundary ends with "--\r\n".
    const std::string expected = "--" + b + "\r\n" + "Content-Disposition: form-data; name=\"kind\"\r\n\r\n" + e.kind +
                                 "\r\n--" + b + "\r\n" + "Content-Disposition: form-data; name=\"label\"\r\n\r\n" +
                                 e.label + "\r\n--" + b + "\r\n" +
                                 "Content-Disposition: form-data; name=\"file\"; filename=\"" + e.sanitized +
                                 "\"\r\nContent-Type: " + e.type + "\r\n\r\n" + e.data + "\r\n--" + b + "--\r\n";
    EXPECT_EQ(r.body, expected);
  }
  // Two distinct boundaries in the set show that each upload makes a new one.
  EXPECT_EQ(boundaries.size(), 2u) << "every upload makes a new boundary";
}

TEST(WLDocuments, FileOfExactlyTheLimitIsSentAndTripIdIsOneSegment) {
  FakeServer server;
  // The trip id is encoded as a single path segment: '/' becomes %2F and '?' becomes %3F, while
  // the dots stay, so "a/..?x" cannot climb or start a query.
  server.route("POST", "/wendlow/api/trip/a%2F..%3Fx/documents", Reply::json("{}"));
  // Exactly maxBytes is accepted, so the size check rejects only sizes strictly greater than the
  // limit.
  const std::string data(WLDocuments::maxBytes, 'p');
  WLDocuments::upload(data, "scan.pdf", "a/..?x", kToken, server.apiBase(), std::nullopt, "other");
  ASSERT_EQ(server.requestCount(), 1u);
  auto file = server.lastRequest().part("file");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->content.size(), WLDocuments::maxBytes);

  // An empty, "." or ".." trip id is refused with RequestRefused, not a WLError, and the request
  // count later stays at 1.
  for (const char* id : {"", ".", ".."}) {
    SCOPED_TRACE(id);
    EXPECT_THROW(WLDocuments::upload("x", "a.pdf", id, kToken, server.apiBase(), std::nullopt, "other"),
                 RequestRefused);
  }
  // A token containing CR LF is refused before any header is written.
  EXPECT_THROW(WLDocuments::upload("x", "a.pdf", "T1", "tok\r\nX-Evil: 1", server.apiBase(), std::nullopt, "other"),
               RequestRefused);
  // A token over plain http to a real host is refused; the fake server's own base is accepted in
  // the other calls.
  EXPECT_THROW(WLDocuments::upload("x", "a.pdf", "T1", kToken, *Url::parse("http://example.com/wendlow/api/v1"),
                                   std::nullopt, "other"),
               RequestRefused);
  EXPECT_EQ(server.requestCount(), 1u);
}

// Any 2xx, including an empty 201, is success, and so is 303 without being followed. 302 and 307
// fail with the status. The server's own text is used only in Reply::error replies; HTML, a
// non-string "error" or an object with an extra key fall back to "Upload failed.".
TEST(WLDocuments, RepliesMapToOutcomes) {
  FakeServer server;
  const std::string path = test::documentsPath("T1");
  struct Row {
    const char* name;
    Reply reply;
    std::optional<WLError> error;  // none: success
  };
  const Row rows[] = {
      {"200", Reply::json(R"({"ok":true})"), std::nullopt},
      {"201 without a body", Reply::text("", 201), std::nullopt},
      {"303 is not followed", Reply::redirect(server.origin() + "/elsewhere", 303), std::nullopt},
      {"401", Reply::error(401, "nope"), WLError::unauthorized()},
      {"302 is a failure", Reply::redirect(server.origin() + "/elsewhere", 302),
       WLError::server("Upload failed.", 302)},
      {"307 is a failure", Reply::redirect(server.origin() + "/elsewhere", 307),
       WLError::server("Upload failed.", 307)},
      {"403 with HTML is a server error", Reply::text("<html>forbidden</html>", 403),
       WLError::server("Upload failed.", 403)},
      {"403 with the server's text", Reply::error(403, "This trip is read-only."),
       WLError::server("This trip is read-only.", 403)},
      {"500 with an error text", Reply::error(500, "Storage is down."), WLError::server("Storage is down.", 500)},
      {"500 with HTML", Reply::text("<html><b>oops</b></html>", 500), WLError::server("Upload failed.", 500)},
      {"500 with a numeric error", Reply::json(R"({"error":42})", 500), WLError::server("Upload failed.", 500)},
      {"422 with a mixed object", Reply::json(R"({"error":"Bad","n":1})", 422), WLError::server("Upload failed.", 422)},
      {"413 from the server", Reply::error(413, "That file is larger than 10 MB."),
       WLError::server("That file is larger than 10 MB.", 413)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    server.clearRequests();
    server.route("POST", path, r.reply);
    auto error =
        wlErrorOf([&] { WLDocuments::upload("pdf", "a.pdf", "T1", kToken, server.apiBase(), std::nullopt, "other"); });
    EXPECT_EQ(error, r.error);
    // Each row sends exactly one request, so no redirect status is ever followed.
    ASSERT_EQ(server.requestCount(), 1u) << "sent once, and a redirect is not fetched";
    EXPECT_EQ(server.lastRequest().path, path);
  }
  // Even after the 401 row, upload does not report the token to WLAuthSignal.
  EXPECT_FALSE(WLAuthSignal::isRejected(kToken)) << "an upload never reports its token";
}

// The transport's own exception passes out as TransportError rather than being turned into a
// WLError.
TEST(WLDocuments, TransportFailuresPassThrough) {
  // Nothing listens on the discard port.
  EXPECT_THROW(WLDocuments::upload("pdf", "a.pdf", "T1", kToken, *Url::parse("http://127.0.0.1:9/wendlow/api/v1"),
                                   std::nullopt, "other"),
               TransportError);
}

}  // namespace
}  // namespace wendlow
