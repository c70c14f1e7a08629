#pragma once
// The app API's assistant route ("api/assist") on a fake server, answering from a script of turns:
// each request takes the next reply (a turn, a 409, a dropped connection, a stall); when the script
// runs out, the last reply repeats until a new one is scripted. Every request body is kept for the test
// to read.

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/FakeServer.h"

namespace wendlow::test {

class FakeAssist {
 public:
  static constexpr const char* path = "/wendlow/api/assist";

  explicit FakeAssist(FakeServer& server) : state_(std::make_shared<State>()) {
    server.route("POST", path, [state = state_](const RecordedRequest& r) {
      Step step;
      {
        std::lock_guard lock(state->mutex);
        state->bodies.push_back(r.body);
        if (state->script.empty()) return Reply::error(500, "no script");
        step = state->script.front();
        if (state->script.size() > 1)
          state->script.pop_front();
        else
          state->script.front().served = true;
      }
      if (step.gate.valid()) step.gate.wait_for(std::chrono::seconds(10));
      return step.reply;
    });
  }

  void then(Reply reply) {
    std::lock_guard lock(state_->mutex);
    push(Step{std::move(reply), {}});
  }
  void thenTurn(const std::string& json) { then(Reply::json(json)); }
  /// A turn answered only once the returned function is called (or after ten seconds), so that a
  /// test can look at the sending state without racing the reply.
  std::function<void()> thenHeldTurn(const std::string& json) {
    auto release = std::make_shared<std::promise<void>>();
    std::lock_guard lock(state_->mutex);
    push(Step{Reply::json(json), release->get_future().share()});
    return [release] { release->set_value(); };
  }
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
  struct Step {
    Reply reply;
    std::shared_future<void> gate;
    bool served = false;  // the last step, kept to repeat, has answered once
  };
  // A new step takes the place of a repeating one that has answered, so that the next request gets it.
  void push(Step step) {
    if (state_->script.size() == 1 && state_->script.front().served) state_->script.pop_front();
    state_->script.push_back(std::move(step));
  }
  struct State {
    std::mutex mutex;
    std::deque<Step> script;
    std::vector<std::string> bodies;
  };
  std::shared_ptr<State> state_;
};

}  // namespace wendlow::test
