/*
 * Stands in for a windowing backend by keeping windows, trays and events as plain state in memory,
 * without a display. Setters store what was asked and getters return copies of it, under a lock
 * that each window has for itself and another the app holds for its own state. Work for the main
 * thread goes through one queue, which run waits on until an exit code is set and pump empties
 * without waiting. Commands go from call to the invoke hook, and their answers come back through a
 * promise.
 */
#include "shell/headless/headless_app.hpp"

#include <future>

namespace halvo::shell {

// The other members are read from spec_, since the parameter is empty once moved from.
HeadlessWindow::HeadlessWindow(WindowSpec spec)
    : spec_(std::move(spec)), visible_(spec_.visible), bounds_{0, 0, spec_.width, spec_.height} {}

std::optional<std::string> HeadlessWindow::show() {
    std::lock_guard lock(mutex_);
    visible_ = true;
    return std::nullopt;
}
std::optional<std::string> HeadlessWindow::hide() {
    std::lock_guard lock(mutex_);
    visible_ = false;
    // A hidden window loses the focus, and show does not give it back.
    focused_ = false;
    return std::nullopt;
}
std::optional<std::string> HeadlessWindow::unminimize() {
    std::lock_guard lock(mutex_);
    minimized_ = false;
    return std::nullopt;
}
std::optional<std::string> HeadlessWindow::set_focus() {
    std::lock_guard lock(mutex_);
    focused_ = true;
    return std::nullopt;
}
bool HeadlessWindow::is_visible() const {
    std::lock_guard lock(mutex_);
    return visible_;
}
std::optional<std::string> HeadlessWindow::set_bounds(const Rect& r) {
    std::lock_guard lock(mutex_);
    bounds_ = r;
    return std::nullopt;
}
Rect HeadlessWindow::bounds() const {
    std::lock_guard lock(mutex_);
    return bounds_;
}
void HeadlessWindow::set_input_region(const std::optional<std::vector<Rect>>& rects) {
    std::lock_guard lock(mutex_);
    input_region_ = rects;
}
void HeadlessWindow::set_shape(const std::optional<std::vector<Rect>>& rects) {
    std::lock_guard lock(mutex_);
    shape_ = rects;
}
void HeadlessWindow::set_paint_region(const std::optional<std::vector<Rect>>& rects) {
    std::lock_guard lock(mutex_);
    paint_region_ = rects;
}
void HeadlessWindow::set_transient_for(std::uint64_t owner) {
    std::lock_guard lock(mutex_);
    transient_for_ = owner;
}
bool HeadlessWindow::minimized() const {
    std::lock_guard lock(mutex_);
    return minimized_;
}
bool HeadlessWindow::focused() const {
    std::lock_guard lock(mutex_);
    return focused_;
}
void HeadlessWindow::minimize() {
    std::lock_guard lock(mutex_);
    minimized_ = true;
}
std::optional<std::vector<Rect>> HeadlessWindow::input_region() const {
    std::lock_guard lock(mutex_);
    return input_region_;
}

std::optional<std::vector<Rect>> HeadlessWindow::shape() const {
    std::lock_guard lock(mutex_);
    return shape_;
}
std::optional<std::vector<Rect>> HeadlessWindow::paint_region() const {
    std::lock_guard lock(mutex_);
    return paint_region_;
}
std::uint64_t HeadlessWindow::transient_for() const {
    std::lock_guard lock(mutex_);
    return transient_for_;
}

// The worker count comes from the stored options_, as the parameter has been moved from by then.
HeadlessApp::HeadlessApp(HeadlessOptions options, AppHooks hooks)
    : options_(std::move(options)), hooks_(std::move(hooks)), pool_(options_.workers) {}

HeadlessApp::~HeadlessApp() = default;

std::shared_ptr<Window> HeadlessApp::window(std::string_view label) {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

std::shared_ptr<Window> HeadlessApp::create_window(const WindowSpec& spec, std::string* error) {
    // The address is asked for once, at the first window, even when that window is then refused
    // for its label. The hook runs before mutex_ is taken here, so it can call back into the app.
    std::call_once(files_once_, [this] {
        std::string address = hooks_.local_files_address ? hooks_.local_files_address(*this) : std::string();
        std::lock_guard lock(mutex_);
        files_address_ = std::move(address);
    });
    std::lock_guard lock(mutex_);
    if (windows_.count(spec.label)) {
        if (error) *error = "a window with label `" + spec.label + "` already exists";
        return nullptr;
    }
    auto w = std::make_shared<HeadlessWindow>(spec);
    windows_.emplace(spec.label, w);
    return w;
}

void HeadlessApp::emit(std::string_view event, const std::string& payload) {
    std::lock_guard lock(mutex_);
    // An empty label marks an event sent to no window in particular.
    events_.push_back({"", std::string(event), payload});
}

void HeadlessApp::emit_to(std::string_view label, std::string_view event, const std::string& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(label), std::string(event), payload});
}

void HeadlessApp::spawn(std::function<void()> task) { pool_.post(std::move(task)); }

void HeadlessApp::run_on_main(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        main_queue_.push_back(std::move(fn));
    }
    wake_.notify_all();
}

void HeadlessApp::exit(int code) {
    {
        std::lock_guard lock(mutex_);
        // The first code wins: exit(3) followed by exit(0) makes run return 3.
        if (!exit_code_) exit_code_ = code;
    }
    wake_.notify_all();
}

void HeadlessApp::refuse_trays(std::string error) {
    std::lock_guard lock(mutex_);
    tray_refusal_ = std::move(error);
}

std::optional<std::string> HeadlessApp::create_tray(const TraySpec& spec) {
    std::lock_guard lock(mutex_);
    // A refusal stops new trays only; those already made stay.
    if (tray_refusal_) return tray_refusal_;
    trays_[spec.id] = spec;
    return std::nullopt;
}

bool HeadlessApp::tray_shown(std::string_view id) const { return tray_host_ && has_tray(id); }

bool HeadlessApp::has_tray(std::string_view id) const {
    std::lock_guard lock(mutex_);
    return trays_.count(id) > 0;
}

std::optional<std::string> HeadlessApp::set_tray_menu(std::string_view id, const std::vector<TrayMenuItem>& menu) {
    std::lock_guard lock(mutex_);
    const auto it = trays_.find(id);
    // An unknown id changes nothing and still reports success.
    if (it != trays_.end()) it->second.menu = menu;
    return std::nullopt;
}

void HeadlessApp::allow_assets(std::function<bool(const std::filesystem::path&)> rule) {
    std::lock_guard lock(mutex_);
    asset_rules_.push_back(std::move(rule));
}

bool HeadlessApp::asset_allowed(const std::filesystem::path& file) const {
    std::lock_guard lock(mutex_);
    // One rule that agrees is enough, and with no rules every file is refused. The rules run with
    // mutex_ held, so a slow one holds up the app's other calls.
    for (const auto& rule : asset_rules_) {
        if (rule(file)) return true;
    }
    return false;
}

int HeadlessApp::run() {
    if (hooks_.setup) {
        // A failed setup ends the run with 1, but leaves exit_code_ unset and drops the error's
        // text.
        if (auto error = hooks_.setup(*this)) return 1;
    }
    for (;;) {
        std::function<void()> fn;
        {
            std::unique_lock lock(mutex_);
            // The condition is checked before sleeping, so work queued or an exit asked for during
            // setup is not missed.
            wake_.wait(lock, [this] { return exit_code_.has_value() || !main_queue_.empty(); });
            // Exit goes before queued work: functions still waiting stay in the queue and are not
            // run here.
            if (exit_code_) return *exit_code_;
            fn = std::move(main_queue_.front());
            main_queue_.pop_front();
        }
        // Called with the lock released, so that it can use run_on_main or exit itself.
        fn();
    }
}

// Runs neither setup nor the exit check. Functions queued by those it runs are run in the same
// call, so one that always queues itself again would keep it from returning.
void HeadlessApp::pump() {
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex_);
            if (main_queue_.empty()) return;
            fn = std::move(main_queue_.front());
            main_queue_.pop_front();
        }
        fn();
    }
}

HeadlessApp::Answer HeadlessApp::call(std::string command, std::string body, std::chrono::milliseconds wait,
                                      std::string window) {
    // Shared with the sink, so an answer that comes after the wait has run out still has a promise
    // to go to.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    Responder responder(Responder::CodedSink([promise](bool ok, std::string payload, std::string code) {
        promise->set_value(Answer{true, ok, std::move(payload), std::move(code)});
    }));
    // The command is copied, not moved, because the message below still needs it.
    const bool handled = hooks_.invoke && hooks_.invoke(*this, CommandRequest{command, std::move(body), responder, std::move(window)});
    if (!handled) return Answer{false, false, "Command " + command + " not found"};
    // This blocks the calling thread without emptying the main queue: an answer that depends on
    // run_on_main arrives in time only if another thread runs that queue.
    if (future.wait_for(wait) != std::future_status::ready) return Answer{true, false, "no answer"};
    return future.get();
}

std::vector<RecordedEvent> HeadlessApp::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::optional<TraySpec> HeadlessApp::tray(std::string_view id) const {
    std::lock_guard lock(mutex_);
    const auto it = trays_.find(id);
    if (it == trays_.end()) return std::nullopt;
    return it->second;
}

bool HeadlessApp::close_requested(std::string_view label) {
    // The shared pointer keeps the window alive through the hook, which runs without the app's
    // lock.
    auto w = window(label);
    if (!w) return false;
    WindowEvent event{WindowEventKind::CloseRequested};
    if (hooks_.on_window_event) hooks_.on_window_event(*this, *w, event);
    // Only the hook's verdict is returned; the window is neither hidden nor removed here.
    return event.prevent_close;
}

std::string HeadlessApp::files_address() const {
    std::lock_guard lock(mutex_);
    return files_address_;
}

std::optional<int> HeadlessApp::exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

}  // namespace halvo::shell
