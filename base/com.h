#pragma once
// Owners for COM interface pointers, BSTRs and VARIANTs, and the apartment of the thread.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <string_view>
#include <utility>

template <typename T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ~ComPtr() { reset(); }
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            reset();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const noexcept { return ptr_; }
    T* operator->() const noexcept { return ptr_; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }

    T** put() noexcept
    {
        reset();
        return &ptr_;
    }
    void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }

    void reset() noexcept
    {
        if (ptr_ != nullptr)
            std::exchange(ptr_, nullptr)->Release();
    }

    // A second owner of the same interface.
    ComPtr share() const noexcept
    {
        ComPtr other;
        if (ptr_ != nullptr) {
            ptr_->AddRef();
            other.ptr_ = ptr_;
        }
        return other;
    }

    template <typename U>
    HRESULT queryInterface(REFIID iid, ComPtr<U>& out) const noexcept
    {
        return ptr_->QueryInterface(iid, out.putVoid());
    }

private:
    T* ptr_ = nullptr;
};

class Bstr {
public:
    Bstr() noexcept = default;
    explicit Bstr(std::wstring_view text)
        : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
    }
    ~Bstr() { SysFreeString(value_); }
    Bstr(Bstr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    Bstr& operator=(Bstr&& other) noexcept
    {
        if (this != &other) {
            SysFreeString(value_);
            value_ = std::exchange(other.value_, nullptr);
        }
        return *this;
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR get() const noexcept { return value_; }
    BSTR* put() noexcept
    {
        SysFreeString(std::exchange(value_, nullptr));
        return &value_;
    }
    BSTR release() noexcept { return std::exchange(value_, nullptr); }
    std::wstring str() const { return value_ ? std::wstring(value_, SysStringLen(value_)) : std::wstring(); }

private:
    BSTR value_ = nullptr;
};

class Variant {
public:
    Variant() noexcept { VariantInit(&value_); }
    explicit Variant(std::wstring_view text) : Variant()
    {
        value_.vt = VT_BSTR;
        value_.bstrVal = Bstr(text).release();
    }
    explicit Variant(long number) noexcept : Variant()
    {
        value_.vt = VT_I4;
        value_.lVal = number;
    }
    ~Variant() { VariantClear(&value_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    VARIANT& get() noexcept { return value_; }
    const VARIANT& get() const noexcept { return value_; }
    VARIANT* put() noexcept
    {
        VariantClear(&value_);
        return &value_;
    }

    // The object the value holds, moved out of it. Only a non-null VT_DISPATCH holds one: any
    // other type leaves the owner empty and the value as it was.
    ComPtr<IDispatch> takeDispatch() noexcept
    {
        ComPtr<IDispatch> object;
        if (value_.vt == VT_DISPATCH && value_.pdispVal != nullptr) {
            *object.put() = std::exchange(value_.pdispVal, nullptr);
            value_.vt = VT_EMPTY;
        }
        return object;
    }

private:
    VARIANT value_;
};

// The thread's COM apartment, entered for as long as the owner lives.
class ComApartment {
public:
    ComApartment() noexcept : result_(CoInitialize(nullptr)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT result_;
};
