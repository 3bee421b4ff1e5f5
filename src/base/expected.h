#pragma once
// Errors are values: an operation that can fail returns Expected<T>, holding either its
// result or an Error with one complete user-facing sentence, and where the system gave a
// reason, that reason with what it concerned ("/home/me/Skivo.png: Permission denied").
#include <QString>
#include <cassert>
#include <utility>
#include <variant>

namespace skivo {

struct Error {
    QString message;
    QString detail{}; // empty when there is nothing to add
};

template <class T> class Expected {
  public:
    Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Expected(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(v_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(v_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(v_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const {
        assert(!ok());
        return std::get<1>(v_);
    }

  private:
    std::variant<T, Error> v_;
};

// For operations that produce nothing but can fail.
struct Done {};

} // namespace skivo
