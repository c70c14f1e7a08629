#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "../Platform/ScratchFolders.h"
#include "WendlowKit/Clock/IsoDate.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Feedback/CoredumpReports.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "support/FakeServer.h"
#include "support/Fixtures.h"

namespace wendlow {
namespace {

namespace json = boost::json;
using test::Reply;

// A journal export of crash records, beside this test rather than among the service's captured replies.
std::string coredumpList() {
  std::ifstream in(std::string(WENDLOW_SOURCE_DIR) + "/tests/WendlowKit/Feedback/data/coredumpctl-list.json",
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr const char* kExe = "/opt/Wendlow/bin/wendlow";
constexpr uid_t kUid = 1000;

Instant at(std::int64_t micros) { return Instant(std::chrono::microseconds(micros)); }

TEST(CoredumpReportsTest, OnlyThisProgramsAndThisPersonsRecordsOldestFirst) {
  auto records = CoredumpPayloadSource::parse(coredumpList(), kExe, kUid);
  ASSERT_TRUE(records);
  std::vector<std::int64_t> pids;
  for (const auto& r : *records) pids.push_back(r.pid);
  EXPECT_EQ(pids, (std::vector<std::int64_t>{3990, 4021, 4100}))
      << "another program, another user, a missing or unreadable time and a non-object are skipped";
  EXPECT_EQ((*records)[1].signal, 11);
  EXPECT_EQ((*records)[1].corefile, "present");
  EXPECT_EQ((*records)[1].size, 1843200);

  struct Broken {
    const char* text;
    bool list;
  } broken[] = {{"", false},  {"No coredumps found.", false}, {R"({"time":1})", false}, {"[1,", false},
                {"[]", true}, {"[null, 7, []]", true}};
  for (const auto& b : broken) {
    auto parsed = CoredumpPayloadSource::parse(b.text, kExe, kUid);
    EXPECT_EQ(parsed.has_value(), b.list) << b.text;
    if (parsed) {
      EXPECT_TRUE(parsed->empty()) << b.text;
    }
  }
  EXPECT_TRUE(CoredumpPayloadSource::parse(coredumpList(), "", kUid)->empty())
      << "an unknown executable matches nothing";
}

// A record becomes a payload whose digest counts one crash with its signal and pid; the rest of the
// record is only in "raw".
TEST(CoredumpReportsTest, ARecordIsACrashDiagnosticForTheDigest) {
  CoredumpRecord r{1772704800000000, 4021, 11, kExe, "present", 1843200};
  json::object digest = MetricDigest::build(CoredumpPayloadSource::payload(r), "diagnostic", "wendlow-mac", "v1",
                                            *IsoDate::parse("2026-03-06T10:00:00Z"));
  const auto& summary = digest.at("summary").as_object();
  EXPECT_EQ(json::serialize(summary.at("counts")), R"({"crashDiagnostics":1})");
  EXPECT_EQ(json::serialize(summary.at("items")), R"([{"family":"crashDiagnostics","signal":11,"pid":4021}])");
  EXPECT_EQ(summary.at("from").as_string(), "2026-03-05T10:00:00Z");
  EXPECT_EQ(summary.at("to").as_string(), "2026-03-05T10:00:00Z");
  ASSERT_TRUE(digest.contains("raw"));
  EXPECT_EQ(digest.at("raw").at("crashDiagnostics").at(0).at("coredump").at("exe").as_string(), kExe);
}

// Launch after launch against a stand-in journal export: the first launch only counts what was there,
// a later one sends the crashes since and moves the mark, and the same crash is never sent twice.
TEST(CoredumpReportsTest, NewCrashesAreSentOnceOlderOnesOnlyCounted) {
  testing::ScratchFolders home;
  const auto journalFile = home.root() / "journal.json";
  auto writeJournal = [&](const std::string& text) { std::ofstream(journalFile) << text; };
  auto readJournal = [&]() -> std::optional<std::string> {
    std::ifstream in(journalFile);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  test::FakeServer server;
  server.route("POST", "/wendlow/api/v1/diag", Reply::json(R"({"code":"D-1"})"));
  DefaultsStore defaults(std::nullopt);
  std::vector<std::string> lines;
  std::mutex mutex;
  auto launch = [&](Instant now) {
    CoredumpPayloadSource source(kExe, kUid, defaults, now, readJournal);
    MetricReporter reporter(
        server.apiBase(), "v1",
        [&](const std::string& line) {
          std::lock_guard lock(mutex);
          lines.push_back(line);
        },
        [](std::function<void()> job) { job(); });
    reporter.start(source);
  };

  // The first launch comes after the first three crashes of the list: counted, not sent.
  std::string list = coredumpList();
  json::array before = parseJson(list).as_array();
  before.pop_back();  // the crash at …900 comes later
  writeJournal(json::serialize(before));
  launch(at(1772704850000000));
  EXPECT_EQ(lines, (std::vector<std::string>{"metrickit: 2 past diagnostic payload(s) on launch"}));
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_EQ(defaults.integer(CoredumpPayloadSource::markKey), 1772704850000000);

  // The next launch finds the crash at …900 (it came after the mark): one post.
  lines.clear();
  writeJournal(list);
  launch(at(1772705000000000));
  EXPECT_EQ(lines, (std::vector<std::string>{"metrickit: diagnostic payload sent (200, code D-1)",
                                             "metrickit: 2 past diagnostic payload(s) on launch"}));
  ASSERT_EQ(server.requestCount(), 1u);
  auto sent = parseJson(server.lastRequest().body).as_object();
  EXPECT_EQ(sent.at("summary").at("items").at(0).at("pid").as_int64(), 4100);
  EXPECT_EQ(defaults.integer(CoredumpPayloadSource::markKey), 1772704900000000);

  // Nothing new, a journal that cannot be read, and a broken one: nothing is sent, the mark stays.
  for (std::optional<std::string> journal :
       {std::optional<std::string>(list), std::optional<std::string>(), std::optional<std::string>("[{\"time\":")}) {
    if (journal)
      writeJournal(*journal);
    else
      std::filesystem::remove(journalFile);
    launch(at(1772706000000000));
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(defaults.integer(CoredumpPayloadSource::markKey), 1772704900000000);
  }
}

// The tool runs with a fixed argument vector: the executable's path is one argument, whatever it holds.
TEST(CoredumpReportsTest, RunsTheToolWithoutAShell) {
  testing::ScratchFolders home;
  const auto tool = home.root() / "coredumpctl";
  const auto argsFile = home.root() / "args";
  auto writeTool = [&](int status) {
    std::ofstream(tool) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << argsFile.string()
                        << "'\necho '[{\"time\":1}]'\nexit " << status << "\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  };
  writeTool(0);
  const std::string exe = "/opt/We ndlow/$(touch x);/bin/wendlow";
  EXPECT_EQ(CoredumpPayloadSource::runCoredumpctl(exe, tool.string()), "[{\"time\":1}]\n");
  std::ifstream in(argsFile);
  std::string args(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(args, "--json=short\n--no-pager\nlist\nCOREDUMP_EXE=" + exe + "\n");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "x"));

  writeTool(1);  // what it does when it found no records
  EXPECT_EQ(CoredumpPayloadSource::runCoredumpctl(exe, tool.string()), std::nullopt);
  EXPECT_EQ(CoredumpPayloadSource::runCoredumpctl(exe, (home.root() / "missing").string()), std::nullopt);
}

// A coredumpctl on PATH that hangs (with its output open or closed), or that writes without end,
// holds the reader only until the deadline or the output cap: it is ended with what it started, and
// the read gives nothing. What a tool that exited in time left running is ended too.
TEST(CoredumpReportsTest, AToolThatHangsOrWritesForeverIsEnded) {
  testing::ScratchFolders home;
  const auto bin = home.root() / "bin";
  std::filesystem::create_directories(bin);
  const auto tool = bin / "coredumpctl";
  const auto pids = home.root() / "pids";
  const char* path = std::getenv("PATH");
  home.set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  struct Case {
    const char* what;
    std::string body;
    std::optional<std::string> read;
    bool movesGroup = false;  // leaves "<pids>.moved" once it is in the reader's process group
  } cases[] = {
      {"hangs, with a child of its own", "sleep 600 &\necho $! >> '@'\nwait\n", std::nullopt},
      {"writes forever", "exec yes '[{\"time\":1}]'\n", std::nullopt},
      {"writes a list, then hangs", "echo '[]'\nexec sleep 600\n", std::nullopt},
      {"writes a list, closes its output, then hangs", "echo '[]'\nexec >&-\nexec sleep 30\n", std::nullopt},
      // Its own process group is then empty: only the tool itself can be ended.
      {"closes its output and moves into its parent's process group",
       "exec >&-\nexec perl -e 'setpgrp(0, getpgrp(getppid())) or exit 9; open(F, \">@.moved\"); close(F); exec "
       "\"sleep\", \"30\"'\n",
       std::nullopt, true},
      {"exits, leaving a child with its output closed", "(exec >&-; exec sleep 600) &\necho $! >> '@'\necho '[]'\n",
       "[]\n"},
  };
  auto ended = [](pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    return text.empty() || (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z');
  };
  for (const Case& c : cases) {
    std::string body = c.body;
    for (auto at = body.find('@'); at != std::string::npos; at = body.find('@', at + pids.string().size()))
      body.replace(at, 1, pids.string());
    std::filesystem::remove(pids);
    std::filesystem::remove(pids.string() + ".moved");
    std::ofstream(tool) << "#!/bin/sh\necho $$ >> '" << pids.string() << "'\n" << body;
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(CoredumpPayloadSource::runCoredumpctl("/opt/Wendlow/bin/wendlow", "coredumpctl", std::chrono::seconds(2)),
              c.read)
        << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(15)) << c.what;
    if (c.movesGroup) {
      EXPECT_TRUE(std::filesystem::exists(pids.string() + ".moved")) << c.what << ": it never moved";
    }
    std::ifstream list(pids);
    std::vector<pid_t> started;
    for (pid_t pid; list >> pid;) started.push_back(pid);
    EXPECT_FALSE(started.empty()) << c.what;
    for (pid_t pid : started) {
      for (int i = 0; i < 100 && !ended(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_TRUE(ended(pid)) << c.what << ": process " << pid << " still runs";
      if (!ended(pid)) ::kill(pid, SIGKILL);
    }
  }
}

}  // namespace
}  // namespace wendlow
