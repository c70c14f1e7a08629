#include "WendlowKit/Platform/CurlLibrary.h"

namespace wendlow::CurlLibrary {
namespace {

LibraryTable<CurlFunctions>& table() {
  static LibraryTable<CurlFunctions> library(soname);
  return library;
}

struct Loaded {
  const CurlFunctions* functions = nullptr;
  std::string error;
};

// curl's global set-up is not thread-safe: it runs here, inside the one initialisation of a static,
// before the table is handed to anyone.
const Loaded& loaded() {
  static const Loaded once = [] {
    Loaded result;
    const CurlFunctions* f = table().get();
    if (!f) {
      result.error = table().error();
    } else if (CURLcode code = f->curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
      result.error = std::string(soname) + " could not be initialised (code " + std::to_string(code) + ")";
    } else {
      result.functions = f;
    }
    return result;
  }();
  return once;
}

}  // namespace

const CurlFunctions* functions() { return loaded().functions; }

std::string loadError() { return loaded().error; }

}  // namespace wendlow::CurlLibrary
