#pragma once
// libcurl, opened on the first request rather than at launch. Callers keep curl's header for its
// types and constants and call its functions through the table.

#include <curl/curl.h>

#include <string>

#include "WendlowKit/Platform/SharedLibrary.h"

namespace wendlow {

// Every libcurl function the kit calls.
// clang-format off
#define WL_CURL_FUNCTIONS(X) \
  X(curl_global_init) \
  X(curl_easy_init) \
  X(curl_easy_cleanup) \
  X(curl_easy_setopt) \
  X(curl_easy_getinfo) \
  X(curl_multi_init) \
  X(curl_multi_cleanup) \
  X(curl_multi_setopt) \
  X(curl_multi_add_handle) \
  X(curl_multi_remove_handle) \
  X(curl_multi_perform) \
  X(curl_multi_poll) \
  X(curl_multi_wakeup) \
  X(curl_multi_info_read) \
  X(curl_share_init) \
  X(curl_share_cleanup) \
  X(curl_share_setopt) \
  X(curl_slist_append) \
  X(curl_slist_free_all) \
  X(curl_strequal) \
  X(curl_url) \
  X(curl_url_cleanup) \
  X(curl_url_set)
// clang-format on

WL_SHARED_LIBRARY_TABLE(CurlFunctions, WL_CURL_FUNCTIONS)

namespace CurlLibrary {
inline constexpr const char* soname = "libcurl.so.4";
/// The library, loaded and globally initialised once (before any thread can use it); null when it
/// cannot be loaded or initialised, in which case loadError() says why.
const CurlFunctions* functions();
std::string loadError();
}  // namespace CurlLibrary

}  // namespace wendlow
