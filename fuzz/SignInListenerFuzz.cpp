// Feeds bytes to what Google's sign-in reads from outside: a request head on the loopback listener
// (with and without the waiting attempt's state in it) and a token endpoint's reply. Each must answer,
// refuse or end the attempt without crashing or tripping a sanitizer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "WendlowKit/SignIn/GoogleOAuth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace wendlow;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  GoogleOAuth::LoopbackCallback callback("S-1", 5000);
  (void)GoogleOAuth::responseText(callback.handle(text));
  (void)callback.handle("GET /oauth2redirect?state=S-1&" + std::string(text) +
                        " HTTP/1.1\r\nHost: 127.0.0.1:5000\r\n\r\n");
  try {
    (void)GoogleOAuth::idTokenOf(200, text);
  } catch (const GoogleOAuthError&) {
  }
  return 0;
}
