#pragma once
// Reading a spooler list or record: one call asks for the size, a second reads into a buffer of
// that size. A printer or driver added between the two makes the read fail with
// ERROR_INSUFFICIENT_BUFFER; the read is then asked again with the new size, a few times.
#include <windows.h>

#include <cstddef>
#include <memory>
#include <new>
#include <optional>

constexpr int SpoolerReadAttempts = 4;

// What the spooler wrote; size 0 when it had nothing to write.
struct SpoolerBuffer {
    std::unique_ptr<BYTE[]> data;
    DWORD size = 0;

    // The first `count` records of type T, or fewer when the buffer cannot hold that many.
    template <typename T>
    std::size_t recordsThatFit(DWORD count) const
    {
        const std::size_t fit = size / sizeof(T);
        return count < fit ? count : fit;
    }
    template <typename T>
    const T* records() const
    {
        return reinterpret_cast<const T*>(data.get());
    }
};

// read(buffer, size, &needed) is one spooler call returning BOOL and setting the last error.
// Empty when the spooler fails for another reason, a buffer cannot be allocated, or the data keeps
// growing past every attempt.
template <typename Read>
std::optional<SpoolerBuffer> ReadSpoolerData(Read read)
{
    DWORD needed = 0;
    if (read(nullptr, 0, &needed))
        return SpoolerBuffer{};
    for (int attempt = 0; attempt < SpoolerReadAttempts; ++attempt) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
            return std::nullopt;
        SpoolerBuffer buffer{std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[needed]), needed};
        if (!buffer.data)
            return std::nullopt;
        if (read(buffer.data.get(), buffer.size, &needed))
            return buffer;
    }
    return std::nullopt;
}
