#pragma once
// The app API's assistant route ("api/assist") on a fake server, answering from a script of turns:
// each request takes the next reply (a turn, a 409, a dropped connection, a stall); when the script
// runs out, the last reply repeats. Every request body is kept for the test to read.

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "support/FakeServer.h"

namespace wendlow::test {

class FakeAssist {
 public:
  static constexpr const char* path = "/wendlow/api/assist";

  explicit FakeAssist(FakeServer& server) : state_(std::make_shared<State>()) {
    server.route("POST", path, [state = state_](const RecordedRequest& r) {
      std::lock_guard lock(state->mutex);
      state->bodies.push_back(r.body);
      if (state->script.size() > 1) {
        Reply reply = state->script.front();
        state->script.pop_front();
        return reply;
      }
      return state->script.empty() ? Reply::error(500, "no script") : state->script.front();
    });
  }

  void then(Reply reply) {
    std::lock_guard lock(state_->mutex);
    state_->script.push_back(std::move(reply));
  }
  void thenTurn(const std::string& json) { then(Reply::json(json)); }
  void thenBusy() { then(Reply::error(409, "busy")); }
  void thenDrop() {
    Reply r = Reply::json(R"({"reply":"never whole","ok":true})");
    r.dropMidBody = true;
    then(r);
  }
  void thenStall(std::chrono::milliseconds delay, const std::string& json) {
    Reply r = Reply::json(json);
    r.delay = delay;
    then(r);
  }

  std::vector<std::string> bodies() const {
    std::lock_guard lock(state_->mutex);
    return state_->bodies;
  }

 private:
  struct State {
    std::mutex mutex;
    std::deque<Reply> script;
    std::vector<std::string> bodies;
  };
  std::shared_ptr<State> state_;
};

}  // namespace wendlow::test
