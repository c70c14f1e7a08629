// Texts derived from a document for the engine checks (JsonEngineCheck.h).

#include "JsonEngineCheck.h"

namespace wendlow::enginecheck {
namespace {

// Lists the address of every value in pre-order: the root first, then each member or element in
// turn. mutants relies on equal documents giving the same order, so that index i names the same
// node in every copy.
void collect(json::value& v, std::vector<json::value*>& out) {
  out.push_back(&v);
  if (json::object* o = v.if_object())
    for (auto& kv : *o) collect(kv.value(), out);
  if (json::array* a = v.if_array())
    for (auto& e : *a) collect(e, out);
}

// Writes the document with the first member of `target` given twice: `extra` before or after it.
void writeWithDuplicate(const json::value& v, const json::value* target, const json::value& extra, bool before,
                        std::string& out) {
  // Writes like json::serialize, except inside the object at address `target`. Matching is by
  // address, so target must point into v itself.
  if (const json::object* o = v.if_object()) {
    out += '{';
    bool first = true;
    auto member = [&](std::string_view key, const json::value& value) {
      if (!first) out += ',';
      first = false;
      out += json::serialize(json::value(json::string(key)));
      out += ':';
      writeWithDuplicate(value, target, extra, before, out);
    };
    for (auto it = o->begin(); it != o->end(); ++it) {
      // Only the object's first member is given twice; every later member is written once.
      const bool twice = &v == target && it == o->begin();
      if (twice && before) member(it->key(), extra);
      member(it->key(), it->value());
      if (twice && !before) member(it->key(), extra);
    }
    out += '}';
  } else if (const json::array* a = v.if_array()) {
    out += '[';
    for (std::size_t i = 0; i < a->size(); ++i) {
      if (i) out += ',';
      writeWithDuplicate((*a)[i], target, extra, before, out);
    }
    out += ']';
  } else {
    out += json::serialize(v);
  }
}

}  // namespace

std::vector<std::string> mutants(const std::string& text, std::size_t stride) {
  std::vector<std::string> out;
  const json::value original = parseJson(text);
  std::size_t count = 0;
  {
    json::value probe = original;
    std::vector<json::value*> nodes;
    collect(probe, nodes);
    count = nodes.size();
  }
  // One replacement of each JSON kind, plus the largest unsigned 64-bit integer, which no signed
  // integer type can hold.
  const json::value replacements[] = {
      nullptr, "x", 1.5, -3, true, json::array(), json::object(), json::value(18446744073709551615ull)};
  // A stride of 1 visits every value and a stride of 3 every third, in collect's order.
  for (std::size_t i = 0; i < count; i += stride) {
    // A fresh copy for each mutation: replacing a value frees the values under it.
    auto nth = [&](json::value& root) {
      std::vector<json::value*> nodes;
      collect(root, nodes);
      return nodes[i];
    };
    for (const json::value& r : replacements) {
      json::value scratch = original;
      *nth(scratch) = r;
      out.push_back(json::serialize(scratch));
    }
    json::value scratch = original;
    json::value* node = nth(scratch);
    // For a non-empty object this adds six texts: null, "x" and the member's own value, each
    // placed before and after it. It then adds one more with the first member erased.
    if (json::object* o = node->if_object(); o && !o->empty()) {
      const json::value firstValue = o->begin()->value();
      for (const json::value& r : {json::value(nullptr), json::value("x"), firstValue}) {
        for (bool before : {true, false}) {
          std::string dup;
          writeWithDuplicate(scratch, node, r, before, dup);
          out.push_back(std::move(dup));
        }
      }
      o->erase(o->begin());
      out.push_back(json::serialize(scratch));  // a member dropped
    }
  }
  // Cuts of length 1, a third, a half and one short of the whole. The guard drops a cut that is
  // not shorter than the text. The two appended tails leave trailing junk after a complete value.
  for (std::size_t cut : {std::size_t(1), text.size() / 3, text.size() / 2, text.size() - 1})
    if (cut < text.size()) out.push_back(text.substr(0, cut));
  out.push_back(text + " x");
  out.push_back(text + "\x01");
  return out;
}

}  // namespace wendlow::enginecheck
