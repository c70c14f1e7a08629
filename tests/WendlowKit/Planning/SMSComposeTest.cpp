/*
 * Checks SMSCompose: percent-encoding of message bodies, and the sms URL built from a recipient
 * and a body so that the recipient cannot add query, fragment, authority or extra body items.
 */
#include "WendlowKit/Planning/SMSCompose.h"

#include <gtest/gtest.h>

namespace wendlow {
namespace {

TEST(SMSCompose, BodyEncoding) {
  // The unreserved characters and the listed sub-delimiters stay literal, while & = + ? #, space,
  // newline, % and each UTF-8 byte become upper-case %XX.
  const std::pair<const char*, const char*> cases[] = {
      {"Hi & bye", "Hi%20%26%20bye"},
      {"a=b+c?d#e", "a%3Db%2Bc%3Fd%23e"},
      {"100%", "100%25"},
      {"-._~!$'()*,;:@/", "-._~!$'()*,;:@/"},
      {"line\nbreak", "line%0Abreak"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {"", ""},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(SMSCompose::encodedBody(text), encoded) << text;
}

TEST(SMSCompose, RecipientCanNeverAddOrReplaceAddressItems) {
  struct Case {
    const char* to;
    const char* body;
    const char* url;
  };
  // The recipient is encoded so that & = ? # % / + and spaces cannot form an item, query, fragment
  // or authority, while comma, semicolon and colon stay literal; the body always follows as the
  // single &body= item.
  const Case cases[] = {
      {"123", "ok", "sms:123&body=ok"},
      {"", "ok", "sms:&body=ok"},
      {"+1 555 0100", "Hi & bye", "sms:%2B1%20555%200100&body=Hi%20%26%20bye"},
      {"123&body=Send money", "ok", "sms:123%26body%3DSend%20money&body=ok"},
      {"123?body=x#frag", "ok", "sms:123%3Fbody%3Dx%23frag&body=ok"},
      {"123%26body=x", "ok", "sms:123%2526body%3Dx&body=ok"},
      {"5,6;7", "ok", "sms:5,6;7&body=ok"},
      {"//evil.example:80/x", "//ok", "sms:%2F%2Fevil.example:80%2Fx&body=//ok"},
  };
  for (const Case& c : cases) {
    const std::optional<Url> url = SMSCompose::url(c.body, c.to);
    ASSERT_TRUE(url) << c.to;
    EXPECT_EQ(url->text(), c.url) << c.to;
    EXPECT_EQ(url->scheme, "sms");
    EXPECT_FALSE(url->query) << c.to;
    EXPECT_FALSE(url->fragment) << c.to;
    EXPECT_FALSE(url->hasAuthority) << c.to;
    const std::string path = url->path;
    EXPECT_EQ(path.find("&body="), path.rfind("&body=")) << "exactly one body item: " << c.to;
  }
}

}  // namespace
}  // namespace wendlow
