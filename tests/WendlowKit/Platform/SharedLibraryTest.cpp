/*
 * Checks SharedLibrary and the LibraryTable made by WL_SHARED_LIBRARY_TABLE against zlib. A
 * library is loaded by a plain soname with every listed function resolved, or it is refused with a
 * readable reason. load() returns the resolved pointers, empty on failure, and error() gives the
 * reason. Both answers are kept after the first call, so later calls and threads arriving together
 * see the same result. LibraryTable::get() gives a typed table of function pointers, or nullptr
 * with the reason in error().
 */
#include "WendlowKit/Platform/SharedLibrary.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <latch>
#include <thread>

namespace wendlow {
namespace {

// clang-format off
#define WL_Z_FUNCTIONS(X) \
  X(zlibVersion) \
  X(crc32)
// clang-format on

WL_SHARED_LIBRARY_TABLE(ZFunctions, WL_Z_FUNCTIONS)

TEST(SharedLibrary, RefusesWhatItCannotLoadWholeWithAPlainReason) {
  // One refusal: the soname and function list given to SharedLibrary, and the text error() must
  // begin with; only that prefix is compared, so any detail after it is not checked.
  struct Case {
    const char* soname;
    std::vector<std::string> functions;
    std::string error;
  };
  const Case cases[] = {
      {"libwendlow-absent.so.7", {"crc32"}, "could not load libwendlow-absent.so.7: "},
      // A path is not a library name, even one that names the right library.
      {"/lib/x86_64-linux-gnu/libz.so.1",
       {"crc32"},
       "could not load \"/lib/x86_64-linux-gnu/libz.so.1\": not a library name"},
      {"./libz.so.1", {"crc32"}, "could not load \"./libz.so.1\": not a library name"},
      {"", {"crc32"}, "could not load \"\": not a library name"},
      // One missing function leaves the whole table out, wherever it stands in the list.
      {"libz.so.1",
       {"crc32", "wendlow_absent_function", "zlibVersion"},
       "libz.so.1 has no function wendlow_absent_function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soname);
    SharedLibrary library(c.soname, c.functions);
    // An empty result is how failure shows; the reason comes only from error().
    EXPECT_TRUE(library.load().empty());
    EXPECT_EQ(library.error().substr(0, c.error.size()), c.error);
    // The answer is kept: a second load tries nothing again and says the same.
    EXPECT_TRUE(library.load().empty());
    EXPECT_EQ(library.error().substr(0, c.error.size()), c.error);
  }
}

TEST(SharedLibrary, TableCallsTheLibrarysFunctions) {
  LibraryTable<ZFunctions> z("libz.so.1");
  const ZFunctions* f = z.get();
  ASSERT_NE(f, nullptr) << z.error();
  EXPECT_TRUE(z.error().empty());
  EXPECT_STREQ(f->zlibVersion(), ZLIB_VERSION);
  // 0x352441C2 is the CRC-32 of the three bytes "abc" with a starting value of 0, so a match shows
  // the pointer reaches zlib's crc32.
  EXPECT_EQ(f->crc32(0, reinterpret_cast<const Bytef*>("abc"), 3), 0x352441C2u);
  // get() hands back the same table pointer on a second call instead of building another.
  EXPECT_EQ(z.get(), f);

  LibraryTable<ZFunctions> absent("libwendlow-absent.so.7");
  EXPECT_EQ(absent.get(), nullptr);
  EXPECT_NE(absent.error().find("libwendlow-absent.so.7"), std::string::npos);
}

TEST(SharedLibrary, ThreadsArrivingTogetherShareOneLoad) {
  constexpr int threads = 16;
  LibraryTable<ZFunctions> z("libz.so.1");
  SharedLibrary absent("libwendlow-absent.so.7", {"crc32"});
  std::vector<const ZFunctions*> tables(threads);
  std::vector<const void*> resolved(threads);
  std::vector<std::string> errors(threads);
  // The latch holds all 16 threads until the last one arrives, so their first get(), load() and
  // error() calls overlap instead of running one after another.
  std::latch start(threads);
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) {
    pool.emplace_back([&, i] {
      start.arrive_and_wait();
      tables[i] = z.get();
      resolved[i] = absent.load().data();
      errors[i] = absent.error();
    });
  }
  for (std::thread& t : pool) t.join();
  ASSERT_NE(tables[0], nullptr);
  for (int i = 0; i < threads; ++i) {
    // Every thread got the same table pointer, the same crc32 pointer and the same failure text,
    // so each of them saw the one kept answer.
    EXPECT_EQ(tables[i], tables[0]);
    EXPECT_EQ(tables[i]->crc32, tables[0]->crc32);
    EXPECT_EQ(resolved[i], nullptr);
    EXPECT_EQ(errors[i], errors[0]);
  }
  EXPECT_FALSE(errors[0].empty());
}

}  // namespace
}  // namespace wendlow
