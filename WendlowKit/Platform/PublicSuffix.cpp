#include "WendlowKit/Platform/PublicSuffix.h"

#include <libpsl.h>

#include "WendlowKit/Platform/SharedLibrary.h"

namespace wendlow::PublicSuffix {

namespace {

// clang-format off
#define WL_PSL_FUNCTIONS(X) \
  X(psl_latest) \
  X(psl_is_public_suffix2)
// clang-format on

WL_SHARED_LIBRARY_TABLE(PslFunctions, WL_PSL_FUNCTIONS)

struct List {
  const PslFunctions* functions = nullptr;
  const psl_ctx_t* context = nullptr;  // kept for the rest of the process
  std::string error;
};

const List& list() {
  static const List loaded = [] {
    static LibraryTable<PslFunctions> library("libpsl.so.5");
    List l;
    l.functions = library.get();
    if (!l.functions) {
      l.error = library.error();
      return l;
    }
    // The newer of the distribution's list and the one built into the library.
    l.context = l.functions->psl_latest(nullptr);
    if (!l.context) l.error = "libpsl found no public suffix list";
    return l;
  }();
  return loaded;
}

}  // namespace

std::optional<bool> isPublicSuffix(std::string_view domain) {
  const List& l = list();
  if (!l.context) return std::nullopt;
  if (domain.find('\0') != std::string_view::npos) return true;  // not a name: never one to claim
  const std::string text(domain);
  return l.functions->psl_is_public_suffix2(l.context, text.c_str(), PSL_TYPE_ANY) != 0;
}

std::string error() { return list().error; }

}  // namespace wendlow::PublicSuffix
