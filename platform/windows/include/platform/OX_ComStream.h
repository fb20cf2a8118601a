// An owned COM stream (IStream), released when its owner goes.
#pragma once

#include <objidl.h>

#include <memory>

struct OX_ComStreamRelease {
    void operator()(IStream* stream) const { stream->Release(); }
};

using OX_ComStream = std::unique_ptr<IStream, OX_ComStreamRelease>;
