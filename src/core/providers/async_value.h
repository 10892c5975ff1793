#pragma once

#include <exception>
#include <optional>
#include <utility>

// The state of an asynchronous registry entry: loading, data or error. While an entry
// reloads, or after a reload failed, the data of its last success stays readable.
template<typename T>
class AsyncValue {
public:
    enum class Status { Loading, Data, Error };

    static AsyncValue loading(std::optional<T> previous = std::nullopt) {
        AsyncValue v;
        v.m_status = Status::Loading;
        v.m_value = std::move(previous);
        return v;
    }
    static AsyncValue data(T value) {
        AsyncValue v;
        v.m_status = Status::Data;
        v.m_value = std::move(value);
        return v;
    }
    static AsyncValue failure(std::exception_ptr error, std::optional<T> previous = std::nullopt) {
        AsyncValue v;
        v.m_status = Status::Error;
        v.m_error = std::move(error);
        v.m_value = std::move(previous);
        return v;
    }

    Status status() const { return m_status; }
    bool isLoading() const { return m_status == Status::Loading; }
    bool hasError() const { return m_status == Status::Error; }
    // True when data is readable: the current data, or the previous data while loading
    // again or after a failed reload.
    bool hasValue() const { return m_value.has_value(); }
    // Loading again while the previous data is still shown.
    bool isReloading() const { return isLoading() && hasValue(); }

    const std::optional<T> &value() const { return m_value; }
    // The data, or `fallback` when there is none.
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }
    std::exception_ptr error() const { return m_error; }

private:
    AsyncValue() = default;

    Status m_status = Status::Loading;
    std::optional<T> m_value;
    std::exception_ptr m_error;
};
