// Objects inside objects: a payment list's item may carry a tag that is a
// payment list again. A stream from another module could nest them until
// the stack runs out, so every loader of this folder counts its depth.
#pragma once

#include "platform/rtl/exceptions.h"

namespace terminals {

class TLoadNesting {
public:
    static constexpr int kMaxDepth = 32;

    TLoadNesting()
    {
        if (++Depth() > kMaxDepth) {
            --Depth();
            throw rtl::EReadError("nesting too deep");
        }
    }
    ~TLoadNesting() { --Depth(); }
    TLoadNesting(const TLoadNesting&) = delete;
    TLoadNesting& operator=(const TLoadNesting&) = delete;

private:
    static int& Depth()
    {
        thread_local int depth = 0;
        return depth;
    }
};

}  // namespace terminals
