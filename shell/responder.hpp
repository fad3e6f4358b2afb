#pragma once
// One-shot answer to a page's command: a JSON result, or an error text with, for the failures a
// page acts on, a code beside it.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace halvo::shell {

class Responder {
public:
    // ok: payload is JSON text; failure: payload is the error text (sent to the page as a JSON string).
    using Sink = std::function<void(bool ok, std::string payload)>;
    // The same, with the failure's code (empty when the failure has none).
    using CodedSink = std::function<void(bool ok, std::string payload, std::string code)>;

    Responder() = default;
    explicit Responder(Sink sink)
        : Responder(CodedSink([sink = std::move(sink)](bool ok, std::string payload, std::string) {
              if (sink) sink(ok, std::move(payload));
          })) {}
    explicit Responder(CodedSink sink) : state_(std::make_shared<State>(std::move(sink))) {}

    void resolve(std::string json_text) { answer(true, std::move(json_text), {}); }
    void reject(std::string message, std::string code = {}) { answer(false, std::move(message), std::move(code)); }
    bool answered() const { return !state_ || state_->done.load(); }

private:
    struct State {
        explicit State(CodedSink s) : sink(std::move(s)) {}
        CodedSink sink;
        std::atomic<bool> done{false};
    };
    void answer(bool ok, std::string payload, std::string code) {
        if (!state_ || state_->done.exchange(true)) return;
        if (state_->sink) state_->sink(ok, std::move(payload), std::move(code));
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
