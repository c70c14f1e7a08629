/*
 * Checks JSON coding of MediaImage and LogoResult, and how cabinQuery pulls airline, airline name,
 * aircraft and cabin out of a flight trip item.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "WendlowKit/Enrichment/MediaImage.h"

namespace wendlow {
namespace {

TEST(MediaImage, Coding) {
  // width and height are optional and absent here, so encoding gives back the exact input.
  auto image = decodeJson<MediaImage>(R"({"id":7,"url":"u","thumb":"t","sourcePage":"p","sourceName":"n"})");
  EXPECT_FALSE(image.width);
  EXPECT_FALSE(image.height);
  EXPECT_EQ(encodeJson(image), R"({"id":7,"url":"u","thumb":"t","sourcePage":"p","sourceName":"n"})");
  // Setting only width makes the images unequal, and the set keeps one element per distinct value.
  MediaImage sized = image;
  sized.width = 640;
  EXPECT_NE(sized, image);
  EXPECT_EQ(decodeJson<MediaImage>(encodeJson(sized)), sized);
  std::unordered_set<MediaImage> set{image, sized, image};
  EXPECT_EQ(set.size(), 2u);

  // thumb is required and id must be a number. A LogoResult with only status and url is rejected.
  EXPECT_THROW(decodeJson<MediaImage>(R"({"id":7,"url":"u","sourcePage":"p","sourceName":"n"})"), DecodeError);
  EXPECT_THROW(decodeJson<MediaImage>(R"({"id":"7","url":"u","thumb":"t","sourcePage":"p","sourceName":"n"})"),
               DecodeError);
  EXPECT_THROW(decodeJson<LogoResult>(R"({"status":"ready","url":"u"})"), DecodeError);
}

TEST(MediaImage, CabinQuestionOfAFlight) {
  struct Case {
    std::string kind, title;
    std::vector<std::vector<std::string>> details;
    std::string sub;
    std::optional<std::vector<std::string>> query;  // airline, airlineName, aircraft, cabin
  };
  // The carrier code comes from the title, and detail labels match whatever their case. Without a
  // class detail the cabin is empty, and airlineName is taken from sub before the separator. An
  // empty aircraft, a title without the separator, or a kind other than flight give no query.
  const Case cases[] = {
      {"flight",
       "DL 1 \xC2\xB7 JFK \xE2\x86\x92 LAX",
       {{"aircraft", "A321"}, {"CLASS", "First"}},
       "",
       {{"DL", "Delta", "A321", "First"}}},
      {"flight",
       "XY 1 \xC2\xB7 JFK \xE2\x86\x92 LAX",
       {{"Aircraft", "E175"}},
       "Fly XY \xC2\xB7 Main",
       {{"XY", "Fly XY", "E175", ""}}},
      {"flight", "DL 1 \xC2\xB7 JFK \xE2\x86\x92 LAX", {{"Aircraft", ""}, {"Class", "First"}}, "", std::nullopt},
      {"flight", "DL 1 JFK \xE2\x86\x92 LAX", {{"Aircraft", "A321"}}, "", std::nullopt},
      {"rail", "DL 1 \xC2\xB7 JFK \xE2\x86\x92 LAX", {{"Aircraft", "A321"}}, "", std::nullopt},
  };
  for (const auto& c : cases) {
    TripItem item;
    item.kind = c.kind;
    item.title = c.title;
    item.details = c.details;
    item.sub = c.sub;
    auto q = cabinQuery(item);
    ASSERT_EQ(q.has_value(), c.query.has_value()) << c.title;
    if (q) {
      EXPECT_EQ((std::vector<std::string>{q->airline, q->airlineName, q->aircraft, q->cabin}), *c.query);
    }
  }
}

}  // namespace
}  // namespace wendlow
