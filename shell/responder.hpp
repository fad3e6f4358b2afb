#pragma once
// One-shot answer to a page's command: a JSON result or an error text.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace halvo::shell {

class Responder {
public:
    // ok: payload is JSON text; failure: payload is the error text (sent to the page as a JSON string).
    using Sink = std::function<void(bool ok, std::string payload)>;

    Responder() = default;
    explicit Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

    void resolve(std::string json_text) { answer(true, std::move(json_text)); }
    void reject(std::string message) { answer(false, std::move(message)); }
    bool answered() const { return !state_ || state_->done.load(); }

private:
    struct State {
        explicit State(Sink s) : sink(std::move(s)) {}
        Sink sink;
        std::atomic<bool> done{false};
    };
    void answer(bool ok, std::string payload) {
        if (!state_ || state_->done.exchange(true)) return;
        if (state_->sink) state_->sink(ok, std::move(payload));
    }
    std::shared_ptr<State> state_;
};

// A page's call of a command that the window backend does not answer itself.
struct CommandRequest {
    std::string command;
    std::string body;  // the arguments as the page sent them (JSON text)
    Responder responder;
    std::string window;  // the label of the window whose page called
};

}  // namespace halvo::shell
