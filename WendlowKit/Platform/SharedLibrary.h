#pragma once
// C libraries opened on first use instead of at exec, so that a library nothing before the first
// frame needs costs the launch nothing. A library is named by its exact soname ("libcurl.so.4"),
// never by a path: the dynamic linker finds it the way it finds a NEEDED entry. It is opened with
// RTLD_NOW | RTLD_LOCAL, a fixed list of its functions is resolved once, and it stays loaded for the
// rest of the process. A missing library or function is an error with a plain text; nothing is
// resolved by halves, so a table is either whole or absent.
//
// A library's table is generated from one X-macro list of the functions its callers use, so that
// every pointer has the type of the header's own declaration:
//
//   #define WL_Z_FUNCTIONS(X) X(zlibVersion) X(crc32)
//   WL_SHARED_LIBRARY_TABLE(ZFunctions, WL_Z_FUNCTIONS)
//   static LibraryTable<ZFunctions> z("libz.so.1");
//   if (const ZFunctions* f = z.get()) f->crc32(0, data, size); else report(z.error());

#include <cstddef>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace wendlow {

class SharedLibrary {
 public:
  /// `soname` as the library's package installs it; `functions` the names to resolve, in order (at
  /// least one).
  SharedLibrary(std::string soname, std::vector<std::string> functions);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  /// Opens the library and resolves every function, on the first call only; every later call, from
  /// any thread, returns that call's outcome. The addresses are in the order of `functions`; empty
  /// when the library or one of its functions is missing.
  std::span<void* const> load();
  /// Why load() failed ("could not load libz.so.1: …", "libz.so.1 has no function crc32"); empty
  /// before the first load() and after one that succeeded.
  const std::string& error();
  const std::string& soname() const { return soname_; }

 private:
  void open();

  const std::string soname_;
  const std::vector<std::string> functions_;
  std::once_flag once_;
  std::vector<void*> addresses_;  // written once, under once_
  std::string error_;             // likewise
};

/// One pointer per function of an X-macro list, typed from the header that declares it.
#define WL_SHARED_LIBRARY_FIELD(function) decltype(&::function) function = nullptr;
#define WL_SHARED_LIBRARY_NAME(function) #function,
#define WL_SHARED_LIBRARY_BIND(function) function = reinterpret_cast<decltype(&::function)>(addresses[index++]);

/// Declares `struct Name` holding a typed pointer to every function of `LIST`, the list of their
/// names, and the step that fills the pointers from the addresses SharedLibrary resolved.
#define WL_SHARED_LIBRARY_TABLE(Name, LIST)                                                    \
  struct Name {                                                                                \
    LIST(WL_SHARED_LIBRARY_FIELD)                                                              \
    static std::vector<std::string> functionNames() { return {LIST(WL_SHARED_LIBRARY_NAME)}; } \
    void bind(std::span<void* const> addresses) {                                              \
      std::size_t index = 0;                                                                   \
      LIST(WL_SHARED_LIBRARY_BIND)                                                             \
    }                                                                                          \
  };

/// A library and its typed table, loaded on the first get().
template <class Table>
class LibraryTable {
 public:
  explicit LibraryTable(std::string soname) : library_(std::move(soname), Table::functionNames()) {}

  /// The table, or null when the library or one of its functions is missing (error() says which).
  /// Thread-safe; only the first call opens the library.
  const Table* get() {
    std::call_once(bound_, [this] {
      std::span<void* const> addresses = library_.load();
      if (addresses.empty()) return;
      table_.bind(addresses);
      loaded_ = true;
    });
    return loaded_ ? &table_ : nullptr;
  }
  const std::string& error() { return library_.error(); }
  const std::string& soname() const { return library_.soname(); }

 private:
  SharedLibrary library_;
  std::once_flag bound_;
  Table table_;
  bool loaded_ = false;  // written once, under bound_
};

}  // namespace wendlow
