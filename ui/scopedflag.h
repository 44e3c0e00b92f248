#pragma once
// The one scope guard of the dialogs' busy flags ("a transfer runs", "the
// on-line read runs", "a terminal operation runs", "the panel cycle runs"):
// the flag is set for the scope and cleared when it ends, also when the
// scope is left by an exception; `onEnd` runs after it is cleared (the
// buttons enabled again).

#include <functional>
#include <utility>

namespace vkm {

class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag, std::function<void()> onEnd = {}) : flag_(flag), onEnd_(std::move(onEnd))
    {
        flag_ = true;
    }
    ~ScopedFlag()
    {
        flag_ = false;
        if (onEnd_)
            onEnd_();
    }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
    std::function<void()> onEnd_;
};

} // namespace vkm
