#include <gtest/gtest.h>

#include <QStringList>

#include <string>

#include "Wendlow/Core/HandOffNotice.h"
#include "WendlowKit/API/ServiceOrigins.h"

namespace wendlow {
namespace {

// The notice names the kind of link the running app did not take, and nothing of its text: a magic link carries a
// one-time token, a sign-in answer its code, any link the person's address or a trip's id.
TEST(HandOffNotice, NamesTheKindOfLinkAndNothingOfItsText) {
  QString site = QString::fromStdString(ServiceOrigins::api().text());
  if (site.endsWith('/')) site.chop(1);
  struct Case {
    const char* name;
    QStringList links;
    QString opening;  // of the body
  };
  const Case cases[] = {
      {"a magic link", {"wendlow://auth/magic?email=traveler%40example.com&t=S3cretTok"}, "The sign-in link"},
      {"a magic link on the web site",
       {site + "/auth/magic?email=traveler%40example.com&t=S3cretTok"},
       "The sign-in link"},
      {"the browser sign-in's answer", {"WENDLOW://Auth?code=S3cretTok&state=st8"}, "The sign-in link"},
      {"a trip link", {"wendlow://trip/S3cretTok?day=2026-03-05"}, "The trip link"},
      {"a lane link", {"wendlow://today"}, "The link"},
      {"an unknown link", {"wendlow://S3cretTok"}, "The link"},
      {"a magic link on another site", {"https://example.com/auth/magic?t=S3cretTok"}, "The link"},
      {"a link too long to read", {"wendlow://trip/" + QString(9000, 'S') + "S3cretTok"}, "The link"},
      {"two links", {"wendlow://today", "wendlow://auth/magic?t=S3cretTok"}, "The links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HandOffNotice notice = HandOffNotice::forLinks(c.links);
    EXPECT_EQ(notice.summary, "Wendlow is not responding");
    EXPECT_EQ(notice.body,
              c.opening + " could not be opened because Wendlow is not responding. Try again in a moment.");
    for (const char* secret : {"S3cretTok", "traveler", "example.com", "st8", "wendlow:", "2026"}) {
      EXPECT_FALSE(notice.summary.contains(secret, Qt::CaseInsensitive)) << secret;
      EXPECT_FALSE(notice.body.contains(secret, Qt::CaseInsensitive)) << secret;
    }
  }
}

}  // namespace
}  // namespace wendlow
