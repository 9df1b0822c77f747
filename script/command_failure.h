#pragma once
// Failures that end the current command only. The interpreter catches them around each command
// and writes no line for them.
#include <windows.h>

#include <exception>
#include <string>

class CommandFailure : public std::exception {
public:
    const char* what() const noexcept override { return "command ended"; }
};

class MissingAttribute : public CommandFailure {
public:
    explicit MissingAttribute(std::wstring name) : name(std::move(name)) {}
    std::wstring name;
};

class ComCallFailed : public CommandFailure {
public:
    explicit ComCallFailed(HRESULT result) : result(result) {}
    HRESULT result;
};

inline void ThrowIfFailed(HRESULT result)
{
    if (FAILED(result))
        throw ComCallFailed(result);
}
