// The bytes an encoder wrote into a stream in memory (CreateStreamOnHGlobal): image files are encoded
// there first, so that they go to disk whole or not at all.
#pragma once

#include <objidl.h>
#include <windows.h>

#include <cstddef>
#include <string>

namespace aehost {

/// Copies what `stream` holds into `bytes`.
inline HRESULT StreamBytes(IStream* stream, std::string& bytes) {
    STATSTG stat{};
    HRESULT hr = stream->Stat(&stat, STATFLAG_NONAME);
    HGLOBAL memory = nullptr;
    if (SUCCEEDED(hr)) hr = GetHGlobalFromStream(stream, &memory);
    if (FAILED(hr)) return hr;
    // The block may be larger than what was written: the stream's own size counts.
    const auto* data = static_cast<const char*>(GlobalLock(memory));
    if (data == nullptr) return E_OUTOFMEMORY;
    bytes.assign(data, std::size_t(stat.cbSize.QuadPart));
    GlobalUnlock(memory);
    return S_OK;
}

}  // namespace aehost
