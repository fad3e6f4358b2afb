#pragma once
// Typed store of the managed states: one value per type, placed before the application runs,
// kept until the process ends.
#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

namespace halvo::shell {

class StateStore {
public:
    template <class T>
    void manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        values_.emplace(std::type_index(typeid(T)), std::move(value));
    }

    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        auto it = values_.find(std::type_index(typeid(T)));
        if (it == values_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    template <class T>
    T& expect() const {
        auto p = get<T>();
        if (!p) throw std::logic_error("managed state missing");
        return *p;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace halvo::shell
