#pragma once
// SHA-256 of a stream of bytes, written as 64 lower-case hexadecimal digits: the digests by which
// a backup proves that what it put back is what it kept.
#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
public:
    Sha256();
    void add(const void* data, std::size_t size);
    // The digest of everything added; the object is used up.
    std::wstring finishHex();

private:
    void compress(const unsigned char* block);

    std::uint32_t state_[8];
    unsigned char block_[64];
    std::size_t used_ = 0;
    std::uint64_t totalBytes_ = 0;
};
