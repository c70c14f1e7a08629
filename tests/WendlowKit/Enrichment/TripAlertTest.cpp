#include <gtest/gtest.h>

#include "WendlowKit/Enrichment/PerkItem.h"
#include "WendlowKit/Enrichment/TripAlert.h"

namespace wendlow {
namespace {

TripAlert alert(std::string kind, std::string severity = "") {
  TripAlert a;
  a.kind = std::move(kind);
  a.severity = std::move(severity);
  a.title = "UA 123";
  a.detectedAt = "x";
  return a;
}

TEST(TripAlert, Normalize) {
  const std::pair<const char*, const char*> cases[] = {
      {"Gate Change", "gatechange"},
      {"on-time", "ontime"},
      {"Delay (2h)", "delayh"},
      {"", ""},
      {"DELAYED!", "delayed"},
      {"Versp\xC3\xA4tet", "versp\xC3\xA4tet"},
      {"\xFF"
       "gate",
       "gate"},
      {"GATE_CHANGE\n", "gatechange"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TripAlert::normalize(in), out) << in;
}

TEST(TripAlert, ToneAndBadge) {
  using T = TripAlert::Tone;
  struct Case {
    const char* kind;
    const char* severity;
    T tone;
    const char* badge;
  };
  const Case cases[] = {
      {"Gate Change", "", T::update, "Gate"},         {"DELAYED!", "", T::urgent, "Delayed"},
      {"on_time", "", T::resolved, "On time"},        {"early", "", T::resolved, "On time"},
      {"equipment", "critical", T::update, "Update"}, {"boarding", "", T::update, "Boarding"},
      {"weather", "High", T::urgent, "Alert"},        {"weather", "low", T::update, "Update"},
      {"weather", "", T::update, "Update"},           {"Cancelled", "", T::urgent, "Canceled"},
      {"canceled", "", T::urgent, "Canceled"},        {"diversion", "", T::urgent, "Diverted"},
      {"terminal_change", "", T::update, "Terminal"}, {"Baggage Claim", "", T::update, "Baggage"},
      {"schedule", "", T::update, "New time"},        {"arrived", "", T::resolved, "Landed"},
      {"departed", "", T::resolved, "Departed"},      {"", "SEVERE!", T::urgent, "Alert"},
  };
  for (const auto& c : cases) {
    auto a = alert(c.kind, c.severity);
    EXPECT_EQ(a.tone(), c.tone) << c.kind << "/" << c.severity;
    EXPECT_EQ(a.badge(), c.badge) << c.kind << "/" << c.severity;
  }
  EXPECT_EQ(enumFromRaw<TripAlert::Tone>("urgent"), T::urgent);
  EXPECT_FALSE(enumFromRaw<TripAlert::Tone>("Urgent"));
}

TEST(TripAlert, IdLineAndRelevance) {
  auto a = alert("gate");
  a.objUuid = "A1";
  a.seq = 3;
  a.detectedAt = "2025-03-14T10:00:00Z";
  EXPECT_EQ(a.id(), "A1-3-2025-03-14T10:00:00Z");
  a.objUuid.reset();
  a.seq = 0;
  a.detectedAt = "x";
  EXPECT_EQ(a.id(), "?-0-x");

  EXPECT_EQ(a.line(), "UA 123");
  a.subtitle = "";
  EXPECT_EQ(a.line(), "UA 123: ");
  a.subtitle = "Gate B7";
  EXPECT_EQ(a.line(), "UA 123: Gate B7");

  using namespace std::chrono;
  const std::int64_t end = 1'700'000'000'000;
  const system_clock::time_point endPoint{milliseconds(end)};
  EXPECT_TRUE(TripAlert::isRelevant(std::nullopt, endPoint + hours(1000)));
  EXPECT_TRUE(TripAlert::isRelevant(end, endPoint + hours(1)));
  EXPECT_FALSE(TripAlert::isRelevant(end, endPoint + hours(1) + seconds(1)));
  EXPECT_TRUE(TripAlert::isRelevant(end, endPoint - hours(5)));
}

TEST(TripAlert, DecodingIsStrictAndEncodingLeavesOutAbsentOptionals) {
  constexpr const char* json =
      R"({"seq":2,"kind":"gate","title":"t","subtitle":null,"severity":"low","detectedAt":"d"})";
  auto a = decodeJson<TripAlert>(json);
  EXPECT_FALSE(a.objUuid);
  EXPECT_FALSE(a.subtitle);
  EXPECT_EQ(encodeJson(a), R"({"seq":2,"kind":"gate","title":"t","severity":"low","detectedAt":"d"})");
  a.objUuid = "o";
  EXPECT_EQ(decodeJson<TripAlert>(encodeJson(a)), a);
  EXPECT_NE(decodeJson<TripAlert>(json), a);

  const char* broken[] = {
      R"({"kind":"gate","title":"t","severity":"low","detectedAt":"d"})",
      R"({"seq":"2","kind":"gate","title":"t","severity":"low","detectedAt":"d"})",
      R"({"seq":2,"kind":"gate","title":"t","severity":null,"detectedAt":"d"})",
      R"({"seq":2,"kind":"gate","title":"t","severity":"low","detectedAt":"d","objUuid":5})",
  };
  for (const char* b : broken) EXPECT_THROW(decodeJson<TripAlert>(b), DecodeError) << b;
}

TEST(TripAlert, StayName) {
  const std::pair<const char*, const char*> cases[] = {
      {"Check in \xC2\xB7 Hotel Aurora", "Hotel Aurora"},
      {"CHECKOUT: Hotel Rex", "Hotel Rex"},
      {"check out - Casa Azul", "Casa Azul"},
      {"Check-in \xC2\xB7 Hotel Aurora", "Check-in \xC2\xB7 Hotel Aurora"},
      {"Hotel Aurora", "Hotel Aurora"},
      {"Check in", ""},
  };
  for (const auto& [title, name] : cases) {
    TripItem item;
    item.kind = "lodging-checkin";
    item.title = title;
    EXPECT_EQ(stayName(item), name) << title;
  }
}

TEST(PerkItem, Coding) {
  auto p = decodeJson<PerkItem>(R"({"key":"k","title":"Late checkout","detail":"2pm","claimed":false})");
  EXPECT_EQ(p.id(), "k");
  p.claimed = true;
  EXPECT_EQ(encodeJson(p), R"({"key":"k","title":"Late checkout","detail":"2pm","claimed":true})");
  EXPECT_THROW(decodeJson<PerkItem>(R"({"key":"k","title":"t","detail":"d"})"), DecodeError);
}

}  // namespace
}  // namespace wendlow
