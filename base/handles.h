#pragma once
// One owning type for every kind of Win32 handle: the traits name the handle type, its empty
// value and how it is released. Releasing never clobbers GetLastError, so the error of the call
// that failed is still there for the code that reports it.
#include <windows.h>
#include <tlhelp32.h>

#include <utility>

template <typename Traits>
class UniqueResource {
public:
    using Type = typename Traits::Type;

    UniqueResource() noexcept = default;
    explicit UniqueResource(Type value) noexcept : value_(value) {}
    ~UniqueResource() { reset(); }

    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    Type get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return Traits::IsValid(value_); }

    // For out-parameters: releases what is held and hands out the slot.
    Type* put() noexcept
    {
        reset();
        return &value_;
    }

    Type release() noexcept { return std::exchange(value_, Traits::Empty()); }

    void reset(Type value = Traits::Empty()) noexcept
    {
        Type old = std::exchange(value_, value);
        if (Traits::IsValid(old)) {
            const DWORD savedError = GetLastError();
            Traits::Close(old);
            SetLastError(savedError);
        }
    }

private:
    Type value_ = Traits::Empty();
};

struct KernelHandleTraits {
    using Type = HANDLE;
    static Type Empty() noexcept { return nullptr; }
    // Some APIs fail with NULL, others with INVALID_HANDLE_VALUE: both mean "nothing held".
    static bool IsValid(Type h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { CloseHandle(h); }
};

struct FindHandleTraits {
    using Type = HANDLE;
    static Type Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Type h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { FindClose(h); }
};

// Handles whose only empty value is null, released by one function.
template <typename T, auto CloseFunction>
struct NullEmptyTraits {
    using Type = T;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type h) noexcept { return h != nullptr; }
    static void Close(Type h) noexcept { CloseFunction(h); }
};

using UniqueHandle = UniqueResource<KernelHandleTraits>;
using UniqueFindHandle = UniqueResource<FindHandleTraits>;
using UniqueRegKey = UniqueResource<NullEmptyTraits<HKEY, &RegCloseKey>>;
using UniqueLibrary = UniqueResource<NullEmptyTraits<HMODULE, &FreeLibrary>>;
using UniqueWindow = UniqueResource<NullEmptyTraits<HWND, &DestroyWindow>>;
// Memory a system call allocated for its caller with LocalAlloc.
using UniqueLocalMemory = UniqueResource<NullEmptyTraits<HLOCAL, &LocalFree>>;
// Memory a system call allocated for its caller from the process heap.
inline void FreeProcessHeapMemory(void* memory)
{
    HeapFree(GetProcessHeap(), 0, memory);
}
using UniqueProcessHeapMemory = UniqueResource<NullEmptyTraits<void*, &FreeProcessHeapMemory>>;

// A function of a library loaded at run time; null when the library lacks it. GetProcAddress
// hands out a generic pointer: the caller names the real signature.
template <typename Function>
Function LibraryFunction(HMODULE library, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// A started process: both handles that CreateProcessW returns.
struct ProcessHandles {
    UniqueHandle process;
    UniqueHandle thread;
    DWORD processId = 0;
};
