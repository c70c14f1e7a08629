// Trip documents: the record and its names, the list and download requests, and the disk cache.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Documents/WLDocumentCache.h"
#include "WendlowKit/Documents/WLDocuments.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

namespace fs = std::filesystem;
using test::FakeServer;
using test::Reply;

// Builds a document with only id, label and content type set, leaving every other optional field
// empty for the encode and file-name checks.
WLTripDocument doc(std::string id, std::optional<std::string> label, std::optional<std::string> type = std::nullopt) {
  WLTripDocument d;
  d.id = std::move(id);
  d.label = std::move(label);
  d.contentType = std::move(type);
  return d;
}

TEST(WLTripDocument, DecodesStrictlyAndEncodesOnlyPresentKeys) {
  auto docs = decodeJson<WLTripDocumentList>(
                  R"({"documents":[{"id":"d1","label":"Pass","size":12,"trip_uuid":"T","x":1},{"id":"d2"}]})")
                  .documents;
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0].size, 12);
  EXPECT_EQ(docs[0].tripUuid, "T");
  EXPECT_FALSE(docs[1].label);
  // Decoding ignores unknown keys such as x. A document without id, a size given as a string, or a
  // list without its documents key each throws DecodeError.
  EXPECT_THROW(decodeJson<WLTripDocumentList>(R"({"documents":[{"id":"d1"},{"label":"no id"}]})"), DecodeError);
  EXPECT_THROW(decodeJson<WLTripDocumentList>(R"({"documents":[{"id":"d1","size":"12"}]})"), DecodeError);
  EXPECT_THROW(decodeJson<WLTripDocumentList>(R"({})"), DecodeError);

  // Encoding writes only keys that hold a value, so a bare document is just its id.
  EXPECT_EQ(encodeJson(doc("d1", std::nullopt)), R"({"id":"d1"})");
  WLTripDocument full = doc("d", "L", "image/png");
  full.kind = "boarding";
  full.size = 3;
  full.tripUuid = "T";
  full.expiresOn = "2026-01-01";
  full.createdAt = "c";
  // Keys come out in a fixed order, with snake_case names for trip_uuid, content_type, expires_on
  // and created_at.
  EXPECT_EQ(encodeJson(full),
            R"({"id":"d","kind":"boarding","label":"L","size":3,"trip_uuid":"T","content_type":"image/png",)"
            R"("expires_on":"2026-01-01","created_at":"c"})");
}

TEST(WLDocumentCache, FileNames) {
  struct Row {
    std::optional<std::string> label;
    std::optional<std::string> type;
    std::string expected;
  };
  // The content type picks the extension. It replaces the label's own when that names the same
  // type (.PDF, .jpeg) and is appended otherwise. No type or an unknown one gives .pdf, and
  // image/heif gives .heic. A label that is blank, or only dots and spaces, becomes Document.
  // Slashes, colons, tabs and zero-width spaces become underscores, and the stem is cut at 80
  // characters.
  const Row rows[] = {
      {"Boarding pass.PDF", "application/pdf", "Boarding pass.pdf"},
      {"scan.jpeg", "image/jpeg", "scan.jpg"},
      {"scan", "image/jpg", "scan.jpg"},
      {"notes.final", "image/png", "notes.final.png"},
      {std::nullopt, std::nullopt, "Document.pdf"},
      {"   ", "image/gif", "Document.gif"},
      {"a/b:c", "image/png", "a_b_c.png"},
      {". . .", std::nullopt, "Document.pdf"},
      {"x", "image/heif", "x.heic"},
      {"x", "application/zip", "x.pdf"},
      {"tab\there\u200Bzw", std::nullopt, "tab_here_zw.pdf"},
      {std::string(100, 'a'), std::nullopt, std::string(80, 'a') + ".pdf"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.expected);
    EXPECT_EQ(WLDocumentCache::displayFileName(doc("d", r.label, r.type)), r.expected);
  }
  // 80 flags of eight bytes each would be 640 bytes: the name is cut on a character boundary so
  // that name, dot and extension stay within 240 bytes; a flag is never split.
  const std::string flag = "\U0001F1EB\U0001F1F7";
  std::string wide;
  for (int i = 0; i < 80; ++i) wide += flag;
  const std::string name = WLDocumentCache::displayFileName(doc("d", wide, "image/webp"));
  EXPECT_LE(name.size(), WLDocumentCache::maxFileNameBytes);
  EXPECT_TRUE(name.ends_with(".webp"));
  const std::string stem = name.substr(0, name.size() - 5);
  // 29 flags are 232 bytes, plus 5 for .webp makes 237; a 30th flag would make 245.
  EXPECT_EQ(stem.size(), 29 * flag.size());

  // Each slash and dot becomes an underscore, so x/../y keeps its length as x____y, and an empty
  // component becomes one underscore. Non-ASCII letters, digits, hyphens and underscores pass
  // through unchanged.
  EXPECT_EQ(WLDocumentCache::safeComponent("x/../y"), "x____y");
  EXPECT_EQ(WLDocumentCache::safeComponent(""), "_");
  EXPECT_EQ(WLDocumentCache::safeComponent(".."), "__");
  EXPECT_EQ(WLDocumentCache::safeComponent("Zürich-1_é"), "Zürich-1_é");
  // The account is trimmed and lowercased before it becomes a folder name. Even a one-letter
  // account gives a 16-character name.
  EXPECT_EQ(WLDocumentCache::accountFolder(" Traveler@Example.com\n"),
            WLDocumentCache::accountFolder("traveler@example.com"));
  EXPECT_EQ(WLDocumentCache::accountFolder("a").size(), 16u);
}

TEST(WLDocumentCache, TripWindow) {
  // Now is 12:00 UTC on 2026-03-10.
  const Instant now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 10} + std::chrono::hours(12);
  const TimeZone zone = TimeZone::utc();
  struct Row {
    const char* start;
    const char* end;
    bool expected;
  };
  // Prefetch covers a trip that starts within 14 days (03-24 yes, 03-25 no) and has not ended
  // before today (an end on 03-10 counts, 03-09 does not). With an unparseable end the start alone
  // decides: today yes, yesterday no. An unparseable start never prefetches.
  const Row rows[] = {
      {"2026-03-24", "2026-03-30", true}, {"2026-03-25", "2026-03-30", false}, {"2026-03-01", "2026-03-09", false},
      {"2026-02-10", "2026-03-10", true}, {"2026-03-10", "garbage", true},     {"2026-03-09", "garbage", false},
      {"garbage", "2026-03-30", false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(WLDocumentCache::shouldPrefetch(r.start, r.end, now, zone), r.expected) << r.start;
}

// Gives each test its own empty folder under the temp directory, named by process id and test
// name, and points the cache root inside it. TearDown restores the default root before deleting
// the folder.
class CacheOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("wl-doc-cache-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_);
    WLDocumentCache::setRootOverride(base_ / "TripDocuments");
  }
  void TearDown() override {
    WLDocumentCache::setRootOverride(std::nullopt);
    fs::remove_all(base_);
  }
  fs::path base_;
};

// Reads only the permission bits, using lstat so a link reports its own mode rather than its
// target's. The lstat result is not checked, so a missing path reads as mode 0.
mode_t modeOf(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST_F(CacheOnDisk, StoresPrivatelyAndPurgesEveryAccount) {
  const WLTripDocument pass = doc("d/1", "Pass.pdf");
  // The account is lowercased, the trip trip/.. becomes trip___ and the id d/1 becomes d_1, each
  // one folder level deep, with the label as the file name.
  const fs::path file = WLDocumentCache::store("PDF", pass, "A@x.com", "trip/..");
  EXPECT_EQ(file,
            *WLDocumentCache::root() / WLDocumentCache::accountFolder("a@x.com") / "trip___" / "d_1" / "Pass.pdf");
  EXPECT_EQ(modeOf(file), 0600u);
  // Every folder from the file's own up to and including TripDocuments must be 0700; the walk
  // stops at the fixture's folder.
  for (fs::path p = file.parent_path(); p != base_; p = p.parent_path()) EXPECT_EQ(modeOf(p), 0700u) << p;
  // Spaces around the account do not change the path found.
  EXPECT_EQ(WLDocumentCache::cachedFile(pass, " a@x.com ", "trip/.."), file);
  // A changed label is a different file name.
  EXPECT_FALSE(WLDocumentCache::cachedFile(doc("d/1", "Renamed.pdf"), "a@x.com", "trip/.."));

  // The saved list comes back in order, with the missing label still missing.
  WLDocumentCache::saveList({pass, doc("d2", std::nullopt)}, "a@x.com", "trip/..");
  auto list = WLDocumentCache::loadList("a@x.com", "trip/..");
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<WLTripDocument>{pass, doc("d2", std::nullopt)}));
  WLDocumentCache::store("other", pass, "b@x.com", "T");

  // Purge removes the whole root, so the second account's file goes too.
  WLDocumentCache::purge();
  EXPECT_FALSE(fs::exists(base_ / "TripDocuments"));
  EXPECT_FALSE(WLDocumentCache::loadList("a@x.com", "trip/.."));
  EXPECT_FALSE(WLDocumentCache::cachedFile(pass, "a@x.com", "trip/.."));
  EXPECT_FALSE(WLDocumentCache::cachedFile(pass, "b@x.com", "T"));
}

TEST_F(CacheOnDisk, BrokenListsAndLinksAreNotRead) {
  const fs::path trip = *WLDocumentCache::tripFolder("a", "T");
  fs::create_directories(trip);
  // An empty file, truncated JSON, an entry without id, and a single object instead of an array
  // are each rejected, so the saved list must be a bare JSON array of complete entries.
  for (const char* broken : {"", "{", R"([{"id":"ok"},{"label":"no id"}])", R"({"id":"x"})"}) {
    std::ofstream(trip / "documents.json") << broken;
    EXPECT_FALSE(WLDocumentCache::loadList("a", "T")) << broken;
  }
  // A list that is a link to a file elsewhere is not followed.
  std::ofstream(base_ / "elsewhere.json") << R"([{"id":"planted"}])";
  fs::remove(trip / "documents.json");
  fs::create_symlink(base_ / "elsewhere.json", trip / "documents.json");
  EXPECT_FALSE(WLDocumentCache::loadList("a", "T"));

  // A trip folder that is a link is refused for writing and reading.
  const fs::path outside = base_ / "outside";
  fs::create_directories(outside);
  // tripFolder yields the path before the folder exists, so the link can sit where the trip folder
  // would be.
  const fs::path linked = *WLDocumentCache::tripFolder("a", "L");
  fs::create_symlink(outside, linked);
  // store throws rather than write through the link, while saveList returns without writing
  // anything, leaving outside empty.
  EXPECT_THROW(WLDocumentCache::store("x", doc("d", "a.pdf"), "a", "L"), fs::filesystem_error);
  WLDocumentCache::saveList({doc("d", std::nullopt)}, "a", "L");
  EXPECT_TRUE(fs::is_empty(outside));
  // Purge removes the link, not what it points to.
  std::ofstream(outside / "keep") << "k";
  WLDocumentCache::purge();
  EXPECT_TRUE(fs::exists(outside / "keep"));
}

TEST_F(CacheOnDisk, LateRemovalOfAPurgedCacheSparesTheNextSignIn) {
  const WLTripDocument pass = doc("d1", "Pass.pdf");
  WLDocumentCache::store("old", pass, "old@x.com", "T");
  // Left aside by an earlier run that quit before removing it; a look-alike name is not ours.
  fs::create_directories(base_ / ".TripDocuments.removed-0123456789abcdef" / "A");
  fs::create_directories(base_ / "TripDocuments.removed-keep");

  // setAside moves the root to a sibling inside base_, so the root and its files vanish at once
  // and the real removal can come later.
  const auto aside = WLDocumentCache::setAside();
  ASSERT_TRUE(aside);
  EXPECT_EQ(aside->parent_path(), base_);
  EXPECT_FALSE(fs::exists(base_ / "TripDocuments"));
  EXPECT_FALSE(WLDocumentCache::cachedFile(pass, "old@x.com", "T"));

  // The next sign-in caches before the removal of the old cache has run.
  const fs::path fresh = WLDocumentCache::store("new", pass, "new@x.com", "T");
  WLDocumentCache::removeSetAside();
  EXPECT_EQ(WLDocumentCache::cachedFile(pass, "new@x.com", "T"), fresh);
  EXPECT_FALSE(fs::exists(*aside));
  EXPECT_FALSE(fs::exists(base_ / ".TripDocuments.removed-0123456789abcdef"));
  EXPECT_TRUE(fs::exists(base_ / "TripDocuments.removed-keep"));

  // Nothing to set aside when there is no cache; a second removal has nothing left to do.
  WLDocumentCache::purge();
  // With no root, setAside returns nothing and removeSetAside does not bring the root back.
  EXPECT_FALSE(WLDocumentCache::setAside());
  WLDocumentCache::removeSetAside();
  EXPECT_FALSE(fs::exists(base_ / "TripDocuments"));
}

TEST_F(CacheOnDisk, NoPrivateFolderMeansNoCaching) {
  std::ofstream(base_ / "file") << "x";
  // A regular file stands where a folder is needed, so no private root can be made: root() is
  // empty, store throws and loadList returns nothing.
  WLDocumentCache::setRootOverride(base_ / "file" / "TripDocuments");
  EXPECT_FALSE(WLDocumentCache::root());
  EXPECT_THROW(WLDocumentCache::store("x", doc("d", "a.pdf"), "a", "T"), fs::filesystem_error);
  EXPECT_FALSE(WLDocumentCache::loadList("a", "T"));
}

// Runs f and returns the WLError it throws, or nothing when f returns normally; any other
// exception passes through to the test.
template <class F>
std::optional<WLError> wlErrorOf(F f) {
  try {
    f();
  } catch (const WLError& e) {
    return e;
  }
  return std::nullopt;
}

TEST(WLDocumentsRequests, ListAndDownloadWithRedirects) {
  FakeServer server;
  FakeServer other;
  const std::string token = "doc-list-token";
  // The trip id T/1 is percent-encoded into a single path segment.
  server.route("GET", "/wendlow/api/trip/T%2F1/documents",
               Reply::json(R"({"documents":[{"id":"d2","label":"B"},{"id":"d1"}]})"));
  auto docs = WLDocuments::list("T/1", token, server.apiBase());
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0].id, "d2");
  EXPECT_EQ(server.lastRequest().header("authorization"), "Bearer " + token);
  // The list request sends the bearer token but no x-reader-day header.
  EXPECT_FALSE(server.lastRequest().hasHeader("x-reader-day"));

  // Same-origin redirect keeps the token; a redirect to another origin drops it.
  server.route("GET", "/wendlow/api/documents/d1", Reply::redirect(server.origin() + "/files/d1"));
  server.route("GET", "/files/d1", Reply::text("%PDF-bytes", 200, "application/pdf"));
  EXPECT_EQ(WLDocuments::download("d1", token, server.apiBase()), "%PDF-bytes");
  // The last request the server saw is the same-origin hop, and it still carried the token.
  EXPECT_EQ(server.lastRequest().header("authorization"), "Bearer " + token);
  server.route("GET", "/wendlow/api/documents/d2", Reply::redirect(other.origin() + "/blob/d2"));
  other.route("GET", "/blob/d2", Reply::text("blob", 200, "image/png"));
  EXPECT_EQ(WLDocuments::download("d2", token, server.apiBase()), "blob");
  EXPECT_FALSE(other.lastRequest().hasHeader("authorization"));

  // Five redirects are followed, a sixth is refused.
  for (int i = 0; i < 6; ++i)
    server.route("GET", "/hop/" + std::to_string(i),
                 Reply::redirect(server.origin() + "/hop/" + std::to_string(i + 1)));
  server.route("GET", "/hop/6", Reply::text("end", 200, "text/plain"));
  // Five redirects: documents/five to hop/2, then hop/2 through hop/5 each to the next, before
  // hop/6 answers. The six route starts at hop/1, one hop more, and must fail with
  // tooManyRedirects; any other exception escapes and fails the test.
  server.route("GET", "/wendlow/api/documents/five", Reply::redirect(server.origin() + "/hop/2"));
  EXPECT_EQ(WLDocuments::download("five", token, server.apiBase()), "end");
  server.route("GET", "/wendlow/api/documents/six", Reply::redirect(server.origin() + "/hop/1"));
  try {
    WLDocuments::download("six", token, server.apiBase());
    ADD_FAILURE() << "six redirects were followed";
  } catch (const TransportError& e) {
    EXPECT_EQ(e.kind(), TransportError::Kind::tooManyRedirects);
  }
}

TEST(WLDocumentsRequests, StatusesMapToErrors) {
  FakeServer server;
  struct Row {
    const char* name;
    Reply reply;
    std::string token;
    WLError error;
    bool recorded;
  };
  // A plain-text 404, and a JSON body with keys beyond error, both get the generic "Request failed
  // (N)." message. A lone error message is passed on, as with 403, and 401 becomes unauthorized.
  // Each row uses its own token so one row's record cannot satisfy another's check.
  const Row rows[] = {
      {"404 without JSON", Reply::text("nope", 404), "t-404", WLError::server("Request failed (404).", 404), false},
      {"403 is a server error", Reply::error(403, "Not yours."), "t-403", WLError::server("Not yours.", 403), false},
      {"500 mixed object", Reply::json(R"({"error":"x","n":1})", 500), "t-500",
       WLError::server("Request failed (500).", 500), false},
      {"401 records the token", Reply::error(401, "expired"), "t-401-docs", WLError::unauthorized(), true},
      {"401 with no token", Reply::error(401, "expired"), "", WLError::unauthorized(), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    server.route("GET", "/wendlow/api/documents/d", r.reply);
    EXPECT_EQ(wlErrorOf([&] { WLDocuments::download("d", r.token, server.apiBase()); }), r.error);
    // A rejected token is recorded only for a 401 with a non-empty token, and the empty-token row
    // is not looked up.
    if (!r.token.empty()) {
      EXPECT_EQ(WLAuthSignal::isRejected(r.token), r.recorded);
    }
  }
  // An id of .. is refused with RequestRefused, as is a base URL using plain http to example.com.
  EXPECT_THROW(WLDocuments::download("..", "t", server.apiBase()), RequestRefused);
  EXPECT_THROW(WLDocuments::list("T", "t", *Url::parse("http://example.com/wendlow/api/v1")), RequestRefused);
}

}  // namespace
}  // namespace wendlow
