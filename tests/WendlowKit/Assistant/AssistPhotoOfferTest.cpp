/*
 * Tests for the assistant's photo helpers. AssistPhotoIntent::matches decides whether a typed
 * question asks to add items from photos. AssistPhotoOutcome turns the result of a photo reading
 * into an optional assistant chat message. DuoPhotoLayout picks which panes a two-pane layout
 * shows. The tests call each one directly with literal inputs and compare the returned values.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Assistant/AssistPhotoOffer.h"

namespace wendlow {
namespace {

TEST(AssistPhotoIntent, QuestionTable) {
  struct Case {
    const char* q;
    bool matches;
  };
  // The table expects matching to ignore letter case and to need a request to add or import. A
  // photo word alone does not match: questions about photos already added, a cover photo, or where
  // to upload a screenshot all fail. So do blank input and a long request that only ends with
  // 'then a photo'.
  const Case cases[] = {
      {"Add from photos", true},
      {"ADD FROM PHOTOS", true},
      {"add my hotel booking from a screenshot", true},
      {"scan my boarding pass", true},
      {"take a picture of the receipt", true},
      {"import the pics I took", true},
      {"what photos did I add to Lisbon?", false},
      {"change the cover photo of my trip", false},
      {"my hotel photo looks wrong", false},
      {"", false},
      {"   \n ", false},
      {"add the confirmation number and the gate and the seat to my trip then a photo", false},
      {"which screenshot should I upload from my photos?", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.q);
    EXPECT_EQ(AssistPhotoIntent::matches(c.q), c.matches);
  }
}

TEST(AssistPhotoOutcome, Messages) {
  // A default-constructed outcome yields no message at all. A discarded one yields text with no
  // cards.
  EXPECT_EQ(AssistPhotoOutcome{}.message(), std::nullopt);
  auto discarded = AssistPhotoOutcome{AssistPhotoOutcome::Kind::discarded}.message();
  ASSERT_TRUE(discarded);
  EXPECT_EQ(discarded->content, "Okay, I threw that reading away. Nothing was added to your trips.");
  EXPECT_TRUE(discarded->cards.empty());

  // A trip name that is blank after trimming falls back to 'your trips'. A count of 1 uses the
  // singular 'item'. With no trip id, the card carries no links.
  auto one = AssistPhotoOutcome::added("   ", 1, std::nullopt).message();
  ASSERT_TRUE(one);
  EXPECT_EQ(one->role, "assistant");
  EXPECT_EQ(one->content, "Added 1 item to your trips from your photo.");
  ASSERT_EQ(one->cards.size(), 1u);
  EXPECT_EQ(one->cards[0].subtitle, "1 item on your trips");
  EXPECT_FALSE(one->cards[0].links.has_value());

  // With trip id t-1, the card's single link points at /app/me/trip/t-1.
  auto three = AssistPhotoOutcome::added("Lisbon", 3, "t-1").message();
  EXPECT_EQ(three->content, "Added 3 items to Lisbon from your photo.");
  ASSERT_TRUE(three->cards[0].links);
  EXPECT_EQ(three->cards[0].links->at(0), (AssistCardLink{"See it in the trip", "/app/me/trip/t-1"}));
  // A count of zero takes the plural form: '0 items'.
  EXPECT_EQ(AssistPhotoOutcome::added("X", 0, std::nullopt).message()->content, "Added 0 items to X from your photo.");
  // The two messages built above carry different ids.
  EXPECT_NE(one->id, three->id);
}

// When the first flag is false, the result is a lone deck with the last field true, whatever the
// other two flags are. When it is true, the second flag swaps deck for photoIntake. The third flag
// swaps assistant for proposal only when the second flag is also set: (true, false, true) still
// gives deck and assistant.
TEST(DuoPhotoLayout, ArrangementTable) {
  using P = DuoPhotoLayout::Pane;
  using A = DuoPhotoLayout::Arrangement;
  for (bool open : {false, true})
    for (bool ready : {false, true}) EXPECT_EQ(DuoPhotoLayout::arrangement(false, open, ready), (A{P::deck, {}, true}));
  EXPECT_EQ(DuoPhotoLayout::arrangement(true, false, true), (A{P::deck, P::assistant, false}));
  EXPECT_EQ(DuoPhotoLayout::arrangement(true, true, false), (A{P::photoIntake, P::assistant, false}));
  EXPECT_EQ(DuoPhotoLayout::arrangement(true, true, true), (A{P::photoIntake, P::proposal, false}));
}

}  // namespace
}  // namespace wendlow
