#pragma once
// The assistant's wire records: the conversation sent with a question, the undo operations of an
// action, and the turn that answers both.
//
// Unknown keys are ignored; a required key that is missing, null or of the wrong type fails the
// whole turn, and so does an optional key of the wrong type. Absent optionals are not written.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// Any JSON value, kept as received and sent back unchanged (the arguments of undo operations).
/// Integers stay exact 64-bit integers (record ids beyond 2^53 come back as sent); other numbers are
/// doubles, and whole doubles are written back without a fraction.
class JSONValue {
 public:
  JSONValue() = default;
  /// A deep copy of `v` into the default storage.
  explicit JSONValue(const json::value& v);

  const json::value& value() const { return value_; }

  static JSONValue fromJson(const json::value& v) { return JSONValue(v); }
  json::value toJson(json::storage_ptr sp) const;

  /// Same kind and equal payloads; numbers compare by numeric value (2 equals 2.0, an integer never
  /// equals a boolean), objects by their key sets.
  friend bool operator==(const JSONValue& a, const JSONValue& b) { return sameValue(a.value_, b.value_); }

 private:
  static bool sameValue(const json::value& a, const json::value& b);

 public:
 private:
  json::value value_;
};

/// One message of the conversation as sent to the server (encoded only).
struct AssistMessageIn {
  std::string role;  // "user" or "assistant"
  std::string content;

  static constexpr auto wire = fields(req(&AssistMessageIn::role, "role"), req(&AssistMessageIn::content, "content"));
  WL_EQUALITY(AssistMessageIn)
};

/// One operation that reverses something the assistant did.
struct AssistUndoOp {
  std::string tool;
  std::map<std::string, JSONValue> args;

  static constexpr auto wire = fields(req(&AssistUndoOp::tool, "tool"), req(&AssistUndoOp::args, "args"));
  WL_EQUALITY(AssistUndoOp)
};

/// An action offered with a reply; its body carries the undo operations.
struct AssistAction {
  struct Body {
    std::vector<AssistUndoOp> undo;
    static constexpr auto wire = fields(req(&Body::undo, "undo"));
    WL_EQUALITY(Body)
  };

  std::string label;
  Body body;

  static constexpr auto wire = fields(req(&AssistAction::label, "label"), req(&AssistAction::body, "body"));
  WL_EQUALITY(AssistAction)
};

/// One labelled value on a card.
struct AssistCardField {
  std::string label;
  std::string value;
  static constexpr auto wire = fields(req(&AssistCardField::label, "label"), req(&AssistCardField::value, "value"));
  WL_EQUALITY(AssistCardField)
  WL_HASHING(AssistCardField)
};

/// One link on a card.
struct AssistCardLink {
  std::string label;
  std::string href;
  static constexpr auto wire = fields(req(&AssistCardLink::label, "label"), req(&AssistCardLink::href, "href"));
  /// The label immediately followed by the href.
  std::string id() const { return label + href; }
  WL_EQUALITY(AssistCardLink)
  WL_HASHING(AssistCardLink)
};

/// A button on a card that hands its text to the chat.
struct AssistCardCompose {
  std::string label;
  std::string text;
  static constexpr auto wire = fields(req(&AssistCardCompose::label, "label"), req(&AssistCardCompose::text, "text"));
  WL_EQUALITY(AssistCardCompose)
};

/// A card shown under a reply. An absent list differs from an empty one.
struct AssistCard {
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<std::vector<AssistCardField>> fields;
  std::optional<std::vector<AssistCardLink>> links;
  std::optional<AssistCardCompose> compose;

  static constexpr auto wire = wendlow::fields(req(&AssistCard::title, "title"), opt(&AssistCard::subtitle, "subtitle"),
                                               opt(&AssistCard::fields, "fields"), opt(&AssistCard::links, "links"),
                                               opt(&AssistCard::compose, "compose"));
  /// The title immediately followed by the subtitle (nothing when absent).
  std::string id() const { return title + subtitle.value_or(""); }
  WL_EQUALITY(AssistCard)
};

/// The answer to one question or one undo. Does not compare.
struct AssistTurn {
  std::string reply;
  bool ok = false;
  std::optional<std::string> model;
  std::optional<std::string> tier;
  std::optional<bool> escalated;
  std::optional<std::vector<std::string>> toolsUsed;
  std::optional<std::vector<AssistAction>> actions;
  std::optional<std::vector<AssistCard>> cards;
  std::optional<std::vector<std::string>> chips;

  static constexpr auto wire =
      fields(req(&AssistTurn::reply, "reply"), req(&AssistTurn::ok, "ok"), opt(&AssistTurn::model, "model"),
             opt(&AssistTurn::tier, "tier"), opt(&AssistTurn::escalated, "escalated"),
             opt(&AssistTurn::toolsUsed, "toolsUsed"), opt(&AssistTurn::actions, "actions"),
             opt(&AssistTurn::cards, "cards"), opt(&AssistTurn::chips, "chips"));
};

// Coded once, in AssistTurn.cpp.
WL_CODING_EXTERN(AssistTurn);

}  // namespace wendlow
