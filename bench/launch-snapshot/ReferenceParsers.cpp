// The reference parsers of LaunchSnapshotBench on the same snapshot bytes: Boost.JSON's document and
// handler parser, simdjson's document and On-Demand API.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <boost/json/basic_parser_impl.hpp>
#include <stdexcept>
#include <string>

#include "SnapshotBytes.h"
#include "WendlowKit/Coding/Json.h"

namespace {

using launchbench::setBytes;
using launchbench::snapshotBytes;

// A fresh monotonic arena per iteration puts both the allocations and the arena's release at scope
// end inside the timed work; the depth cap is set from the kit's own maxJsonDepth.
void BM_BoostArenaParse(benchmark::State& state) {
  const std::string& bytes = snapshotBytes();
  for (auto _ : state) {
    boost::json::monotonic_resource arena;
    boost::json::parse_options options;
    options.max_depth = wendlow::maxJsonDepth;
    boost::json::value v = boost::json::parse(bytes, &arena, options);
    benchmark::DoNotOptimize(v);
  }
  // Called once after the loop, so the byte rate is reported per iteration over the whole run.
  setBytes(state);
}

void BM_SimdjsonDomParse(benchmark::State& state) {
  // The padded copy is made once, outside the timed loop, because simdjson reads past the end of
  // its input and needs this padding.
  const simdjson::padded_string padded(snapshotBytes());
  // One parser serves every iteration, so the buffers it sizes on the first parse are reused by
  // the later ones.
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element doc;
    if (parser.parse(padded).get(doc) != simdjson::SUCCESS) state.SkipWithError("simdjson refused the sample");
    benchmark::DoNotOptimize(doc);
  }
  setBytes(state);
}

// Handlers that accept every event and keep nothing.
struct NullHandler {
  // Each size limit is the largest size_t, so the handler parser never refuses the sample for its
  // size.
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);
  // The count of value and key events, read after parsing so the handler's work has an observable
  // result.
  std::size_t events = 0;
  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }
  // The incremented count converts to true, so each counted event lets parsing continue; part and
  // end events only return true.
  bool on_object_begin(boost::json::error_code&) { return ++events; }
  bool on_object_end(std::size_t, boost::json::error_code&) { return true; }
  bool on_array_begin(boost::json::error_code&) { return ++events; }
  bool on_array_end(std::size_t, boost::json::error_code&) { return true; }
  bool on_key_part(boost::json::string_view, std::size_t, boost::json::error_code&) { return true; }
  bool on_key(boost::json::string_view, std::size_t, boost::json::error_code&) { return ++events; }
  bool on_string_part(boost::json::string_view, std::size_t, boost::json::error_code&) { return true; }
  bool on_string(boost::json::string_view, std::size_t, boost::json::error_code&) { return ++events; }
  bool on_number_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_int64(std::int64_t, boost::json::string_view, boost::json::error_code&) { return ++events; }
  bool on_uint64(std::uint64_t, boost::json::string_view, boost::json::error_code&) { return ++events; }
  bool on_double(double, boost::json::string_view, boost::json::error_code&) { return ++events; }
  bool on_bool(bool, boost::json::error_code&) { return ++events; }
  bool on_null(boost::json::error_code&) { return ++events; }
  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }
};

void BM_BoostHandlerScan(benchmark::State& state) {
  const std::string& bytes = snapshotBytes();
  for (auto _ : state) {
    boost::json::basic_parser<NullHandler> parser{boost::json::parse_options{}};
    boost::json::error_code ec;
    // Passing false for "more" marks the buffer as the whole document, so done() is false when the
    // text ends early.
    parser.write_some(false, bytes.data(), bytes.size(), ec);
    if (ec || !parser.done()) state.SkipWithError("the handler parser refused the sample");
    benchmark::DoNotOptimize(parser.handler().events);
  }
  setBytes(state);
}

// Visits every value once, reading scalars as a typed decode would: the least work such a decode does.
std::size_t visit(simdjson::ondemand::value v) {
  simdjson::ondemand::json_type type;
  if (v.type().get(type)) throw std::runtime_error("type");
  switch (type) {
    case simdjson::ondemand::json_type::object: {
      // Each object counts 1, plus 1 per non-empty key, plus its values: {"a":1.5} gives 1 + 1 +
      // (1 + 1) = 4.
      std::size_t n = 1;
      for (auto field : v.get_object()) {
        std::string_view key;
        if (field.unescaped_key().get(key)) throw std::runtime_error("key");
        // Unescaping the key makes On-Demand do the same work a typed decode does for field names.
        n += key.size() > 0;
        n += visit(field.value());
      }
      return n;
    }
    case simdjson::ondemand::json_type::array: {
      std::size_t n = 1;
      // value() throws on an element error, and the caller's catch handles it.
      for (auto element : v.get_array()) n += visit(element.value());
      return n;
    }
    case simdjson::ondemand::json_type::string: {
      std::string_view s;
      if (v.get_string().get(s)) throw std::runtime_error("string");
      // The result depends on what was read, here the parity of the string length, so the compiler
      // cannot drop the read.
      return 1 + (s.size() & 1);
    }
    case simdjson::ondemand::json_type::number: {
      double d;
      if (v.get_double().get(d)) throw std::runtime_error("number");
      // get_double is used for every number, whether the text holds an integer or a fraction.
      return 1 + (d > 0);
    }
    case simdjson::ondemand::json_type::boolean: {
      bool b;
      if (v.get_bool().get(b)) throw std::runtime_error("bool");
      return 1 + b;
    }
    case simdjson::ondemand::json_type::null:
      return 1 + v.is_null();
  }
  // Reached only for a type that none of the cases above handles.
  return 0;
}

void BM_SimdjsonOnDemandScan(benchmark::State& state) {
  const simdjson::padded_string padded(snapshotBytes());
  simdjson::ondemand::parser parser;
  for (auto _ : state) {
    try {
      // The document reads from padded, which stays alive for the whole loop.
      simdjson::ondemand::document doc = parser.iterate(padded);
      simdjson::ondemand::value root = doc.get_value();
      benchmark::DoNotOptimize(visit(root));
    } catch (const std::exception&) {
      state.SkipWithError("On-Demand refused the sample");
    }
  }
  setBytes(state);
}

}  // namespace

// The unit only sets how times are reported; it does not change what is measured.
BENCHMARK(BM_BoostArenaParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonDomParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostHandlerScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonOnDemandScan)->Unit(benchmark::kMillisecond);
