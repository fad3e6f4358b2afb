#pragma once
// An unbounded first-in first-out channel between one sending thread and one receiving thread.
// The receiver waits with a deadline and learns when the channel is closed (the sender is gone
// and nothing is left); the sender learns when the receiver is gone and can stop producing.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace halvo::common {

namespace channel_detail {
template <class T>
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<T> values;
    bool sender_gone = false;
    bool receiver_gone = false;
};
}  // namespace channel_detail

struct ReceiveTimedOut {};
struct ChannelClosed {};

template <class T>
class ChannelSender {
public:
    ChannelSender() = default;
    explicit ChannelSender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
    ChannelSender(ChannelSender&&) noexcept = default;
    ChannelSender& operator=(ChannelSender&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~ChannelSender() { close(); }

    // False when the receiver is gone (the value is dropped).
    bool send(T value) {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        if (state_->receiver_gone) return false;
        state_->values.push_back(std::move(value));
        state_->changed.notify_all();
        return true;
    }
    // How many values wait for the receiver.
    std::size_t queued() const {
        if (!state_) return 0;
        std::lock_guard lock(state_->mutex);
        return state_->values.size();
    }
    void close() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_gone = true;
            state_->changed.notify_all();
        }
        state_.reset();
    }

private:
    std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class ChannelReceiver {
public:
    using Received = std::variant<T, ReceiveTimedOut, ChannelClosed>;

    ChannelReceiver() = default;
    explicit ChannelReceiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
    ChannelReceiver(ChannelReceiver&&) noexcept = default;
    ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
        if (this != &other) {
            leave();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~ChannelReceiver() { leave(); }

    // The next value, waiting at most until deadline.
    Received receive_until(std::chrono::steady_clock::time_point deadline) {
        if (!state_) return ChannelClosed{};
        std::unique_lock lock(state_->mutex);
        state_->changed.wait_until(lock, deadline, [&] { return !state_->values.empty() || state_->sender_gone; });
        if (!state_->values.empty()) {
            T value = std::move(state_->values.front());
            state_->values.pop_front();
            return value;
        }
        if (state_->sender_gone) return ChannelClosed{};
        return ReceiveTimedOut{};
    }
    // The next value already queued, without waiting.
    std::optional<T> try_receive() {
        if (!state_) return std::nullopt;
        std::lock_guard lock(state_->mutex);
        if (state_->values.empty()) return std::nullopt;
        T value = std::move(state_->values.front());
        state_->values.pop_front();
        return value;
    }
    // Puts values back at the head of the queue, in their order, for the next receive.
    template <class Range>
    void put_back(Range&& values) {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->values.insert(state_->values.begin(), std::make_move_iterator(values.begin()),
                              std::make_move_iterator(values.end()));
        state_->changed.notify_all();
    }

private:
    void leave() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
        state_->values.clear();
    }

    std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
    auto state = std::make_shared<channel_detail::State<T>>();
    return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

}  // namespace halvo::common
