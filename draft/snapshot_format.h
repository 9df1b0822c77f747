#pragma once
// The snapshot file: a header (format version, machine identity, the places recorded), then one
// record per file, folder, key, value, printer driver, printer and restart queue, in one total
// order, and a closing record with the count and a digest of everything before it. Records are
// written and read one at a time, so that a snapshot streams to its file and two of them can be
// merged without either being held in memory.
#include "base/handles.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

constexpr std::uint32_t SnapshotFormatVersion = 1;
// Value data longer than this is recorded by its length and a digest.
constexpr std::size_t InlineValueBytes = 4096;

enum class Section : std::uint8_t {
    Files = 1,
    Registry = 2,   // the machine's own view (the 64-bit one under WOW64)
    Registry32 = 3, // under WOW64, the keys the 32-bit view holds apart from the 64-bit one
    Drivers = 4,    // path: environment "\" driver name
    Printers = 5,   // path: printer name
    RestartQueue = 6,
};

enum class RecordKind : std::uint8_t { Folder = 1, File = 2, Link = 3, Key = 4, Value = 5, Entry = 6 };

struct Record {
    Section section = Section::Files;
    RecordKind kind = RecordKind::File;
    // Under WOW64, a key or value of the 64-bit view that the 32-bit view does not share: a script
    // reaches it with RegView64.
    bool view64Only = false;
    std::wstring path;      // file or folder path, key path, or the entry's name
    std::wstring valueName; // values only
    std::uint64_t size = 0; // files
    std::uint64_t writeTime = 0;
    std::uint32_t attributes = 0;
    std::uint32_t type = REG_NONE;   // values
    std::uint64_t dataLength = 0;    // values: the whole length, also when digested
    bool digested = false;           // values longer than InlineValueBytes
    std::uint64_t digest = 0;
    std::vector<std::uint8_t> data;  // inline value data; an entry's text (driver file, printer's driver)
    // The ordering key, made once: section, then the path folded to upper case with every
    // backslash as the lowest character (a folder sorts right before its contents), then a key's
    // values after it, by folded name.
    std::wstring order;

    void makeOrder();
    bool sameContent(const Record& other) const;
    // The data as text for REG_SZ and REG_EXPAND_SZ values and entries, up to a terminator.
    std::wstring text() const;
};

// Orders two records made with makeOrder: negative, 0 or positive.
int CompareRecords(const Record& a, const Record& b);

struct SnapshotHeader {
    std::uint32_t version = SnapshotFormatVersion;
    std::wstring machine; // computer name and machine identifier
    std::wstring scope;   // empty: every standard place; else the places given, one a line
    bool wow64 = false;
    std::uint64_t takenAt = 0;
};

// Why a snapshot file cannot be used; the message names the file and what is wrong.
class SnapshotError : public std::runtime_error {
public:
    explicit SnapshotError(const std::wstring& message);
    const std::wstring& message() const { return message_; }

private:
    std::wstring message_;
};

// Writes a snapshot to a new file; records must come in order.
class SnapshotWriter {
public:
    SnapshotWriter(const std::wstring& path, const SnapshotHeader& header);
    ~SnapshotWriter();
    SnapshotWriter(const SnapshotWriter&) = delete;
    SnapshotWriter& operator=(const SnapshotWriter&) = delete;

    void write(const Record& record);
    // Writes the closing record and closes the file.
    void finish();
    std::uint64_t records() const { return records_; }
    std::uint64_t bytes() const { return bytes_; }

private:
    void flush();
    void put(const std::uint8_t* bytes, std::size_t count);

    std::wstring path_;
    UniqueHandle file_;
    std::vector<std::uint8_t> buffer_;
    std::vector<std::uint8_t> record_; // the record being encoded
    std::wstring previousPath_;
    std::uint64_t records_ = 0;
    std::uint64_t bytes_ = 0;
    std::uint64_t digest_;
};

// Reads a snapshot record by record; every fault (another format, a damaged or cut file, records
// out of order) raises SnapshotError naming the file.
class SnapshotReader {
public:
    explicit SnapshotReader(const std::wstring& path);
    const SnapshotHeader& header() const { return header_; }
    // The next record, or nothing after the last one (the closing record checked).
    const Record* next();

private:
    std::uint8_t byte();
    std::uint64_t number();
    std::wstring text();
    void fill();
    [[noreturn]] void fail(const std::wstring& what) const;

    std::wstring path_;
    UniqueHandle file_;
    std::vector<std::uint8_t> buffer_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    bool digestOn_ = false;
    std::uint64_t digest_;
    SnapshotHeader header_;
    Record current_;
    Record previous_;
    bool havePrevious_ = false;
    std::uint64_t count_ = 0;
    bool finished_ = false;
};

// True for a file on this machine that is a snapshot (of any version), by its first bytes.
bool IsSnapshotFile(const std::wstring& path);

// 64-bit FNV-1a, continued from `digest`.
std::uint64_t DigestBytes(const std::uint8_t* bytes, std::size_t count, std::uint64_t digest = 0xcbf29ce484222325ULL);
