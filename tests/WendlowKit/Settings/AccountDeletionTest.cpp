// The typed word that confirms an account deletion, and the deletion's reply.
#include <gtest/gtest.h>

#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Settings/WLAccountDeletion.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

TEST(WLAccountDeletion, OnlyTheWordConfirms) {
  // Case and surrounding whitespace do not matter; what is left must be exactly the word.
  for (const char* yes : {"delete", "Delete", "DELETE", " delete\n", "\tDeLeTe "})
    EXPECT_TRUE(WLAccountDeletion::isConfirmed(yes)) << yes;
  // Anything longer, shorter, split or blank does not confirm.
  for (const char* no : {"deleted", "delete it", "de lete", "", "   ", "delete."})
    EXPECT_FALSE(WLAccountDeletion::isConfirmed(no)) << no;
}

TEST(WLAccountDeletion, ReplyWithoutOkTrueFails) {
  test::FakeServer server;
  WLClient client(server.apiBase(), "tok-del");
  // Both a false ok and a missing ok must raise this exact server error with status 500.
  const WLError notDeleted = WLError::server("Your data could not be deleted. Try again in a moment.", 500);
  for (const char* reply : {R"({"ok":false})", "{}"}) {
    server.route("DELETE", "/wendlow/api/v1/account", test::Reply::json(reply));
    try {
      client.deleteAccount();
      ADD_FAILURE() << reply;
    } catch (const WLError& e) {
      EXPECT_EQ(e, notDeleted) << reply;
    }
  }
  server.route("DELETE", "/wendlow/api/v1/account", test::Reply::json(R"({"ok":true})"));
  EXPECT_NO_THROW(client.deleteAccount());
  // The confirming word travels in the request body as JSON.
  EXPECT_EQ(server.lastRequest().body, R"({"confirm":"delete"})");
}

}  // namespace
}  // namespace wendlow
