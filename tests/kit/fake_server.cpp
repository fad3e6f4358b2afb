/*
 * Runs an httplib server on its own thread and answers from a table of scripts keyed by method and
 * path. Both constructors create the server and call start(), which installs one handler for all
 * paths, binds a free port and returns once the server runs. The table, the fallback and the
 * recorded requests are shared between the test's thread and httplib's workers, under one mutex.
 */
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include "tests/kit/fake_server.hpp"

#include <httplib.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace halvo::testkit {

std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        // HTTP header names ignore case, so a test may ask for "authorization" or "Authorization".
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    }
    return {};
}

struct FakeServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::pair<std::string, std::string>, Script> scripts;
    Script fallback;
    std::vector<RecordedRequest> requests;
    std::atomic<bool> stopping{false};
};

FakeServer::FakeServer() : impl_(std::make_unique<Impl>()) {
    impl_->server = std::make_unique<httplib::Server>();
    start();
}

FakeServer::FakeServer(const std::filesystem::path& cert, const std::filesystem::path& key)
    : impl_(std::make_unique<Impl>()), tls_(true) {
    impl_->server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    if (!impl_->server->is_valid()) throw std::runtime_error("fake HTTPS server: bad certificate or key");
    start();
}

FakeServer::~FakeServer() {
    // Set before stop(): a handler inside a long delay sees it within about 20 ms, so the join
    // below does not wait the delay out.
    impl_->stopping = true;
    impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

void FakeServer::start() {
    Impl* impl = impl_.get();
    auto handler = [impl](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest rec;
        rec.method = req.method;
        rec.path = req.path;
        rec.target = req.target;
        for (const auto& [k, v] : req.headers) rec.headers.emplace(k, v);
        rec.body = req.body;
        Script script;
        {
            // Only the recording and the lookup hold the lock. The script is copied and called
            // after it, so it may itself call on() or requests(), and a slow one holds up no other
            // lookup.
            std::lock_guard lock(impl->mutex);
            impl->requests.push_back(rec);
            const auto it = impl->scripts.find({req.method, req.path});
            if (it != impl->scripts.end()) script = it->second;
            else script = impl->fallback;
        }
        // With neither a script nor a fallback the function is empty, and calling it would throw.
        Reply reply = script ? script(rec) : Reply{404, "{}"};
        const auto until = std::chrono::steady_clock::now() + reply.delay;
        while (!impl->stopping && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        res.status = reply.status;
        if (reply.cut_body) {
            // httplib calls the provider after this handler has returned, so the provider shares
            // ownership of the text. A body of 10 bytes is announced as 10; 5 are written at
            // offset 0, and the next call, at offset 5, returns false, which ends the answer
            // early.
            auto body = std::make_shared<std::string>(reply.body);
            res.set_content_provider(body->size(), reply.content_type,
                                     [body](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) sink.write(body->data(), body->size() / 2);
                                         return offset == 0;
                                     });
        } else {
            res.set_content(reply.body, reply.content_type);
        }
    };
    auto& s = *impl_->server;
    // One request per connection: stopping the server never waits on an idle kept-alive socket.
    s.set_keep_alive_max_count(1);
    s.Get(".*", handler);
    s.Post(".*", handler);
    s.Put(".*", handler);
    s.Patch(".*", handler);
    s.Delete(".*", handler);
    // Binding before the thread starts makes the port known when the constructor returns.
    port_ = s.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake server: cannot bind 127.0.0.1");
    // The wait that follows matters for a short-lived server too: stop() acts on a running server,
    // and the destructor joins this thread.
    impl_->thread = std::thread([impl] { impl->server->listen_after_bind(); });
    while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void FakeServer::on(const std::string& method, const std::string& path, Script script) {
    std::lock_guard lock(impl_->mutex);
    impl_->scripts[{method, path}] = std::move(script);
}

void FakeServer::on(const std::string& method, const std::string& path, Reply reply) {
    on(method, path, [reply](const RecordedRequest&) { return reply; });
}

void FakeServer::otherwise(Script script) {
    std::lock_guard lock(impl_->mutex);
    impl_->fallback = std::move(script);
}

std::string FakeServer::origin() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    // Returns a copy, so the caller can walk it while new requests arrive.
    return impl_->requests;
}

void FakeServer::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

}  // namespace halvo::testkit
