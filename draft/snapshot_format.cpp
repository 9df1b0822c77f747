#include "draft/snapshot_format.h"

#include "base/text.h"

#include <algorithm>
#include <cstring>

namespace {

const char Magic[8] = {'Q', 'V', 'X', 'S', 'N', 'A', 'P', 'S'};
constexpr std::size_t BufferBytes = 1 << 16;
constexpr std::uint8_t ClosingTag = 0;
constexpr std::uint8_t View64OnlyBit = 0x40;

// Order text: a backslash becomes 1, the lowest of all, and the units 0 to 2 of a name become 2
// followed by a digit, so that whatever a name holds, a folder or key sorts right before all it
// contains and its values (1, 1, name) before its subkeys.
constexpr wchar_t OrderSeparator = L'\x01';
constexpr wchar_t OrderEscape = L'\x02';

void AppendOrderText(std::wstring& order, std::wstring_view text)
{
    std::wstring folded = FoldedCase(std::wstring(text));
    for (const wchar_t unit : folded) {
        if (unit == L'\\')
            order += OrderSeparator;
        else if (unit <= OrderEscape) {
            order += OrderEscape;
            order += static_cast<wchar_t>(L'0' + unit);
        } else
            order += unit;
    }
}

std::wstring Describe(const std::wstring& path, const std::wstring& what)
{
    return path + L": " + what;
}

} // namespace

std::uint64_t DigestBytes(const std::uint8_t* bytes, std::size_t count, std::uint64_t digest)
{
    for (std::size_t i = 0; i < count; ++i) {
        digest ^= bytes[i];
        digest *= 0x100000001b3ULL;
    }
    return digest;
}

bool IsSnapshotFile(const std::wstring& path)
{
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
    char magic[sizeof(Magic)] = {};
    DWORD read = 0;
    return file && ReadFile(file.get(), magic, sizeof(magic), &read, nullptr) && read == sizeof(magic) &&
           std::memcmp(magic, Magic, sizeof(Magic)) == 0;
}

void Record::makeOrder()
{
    order.clear();
    order += static_cast<wchar_t>(L'0' + static_cast<int>(section));
    AppendOrderText(order, path);
    if (kind == RecordKind::Value) {
        order += OrderSeparator;
        order += OrderSeparator;
        // A value name may hold backslashes: they must not read as separators here.
        for (const wchar_t unit : FoldedCase(valueName)) {
            if (unit <= OrderEscape) {
                order += OrderEscape;
                order += static_cast<wchar_t>(L'0' + unit);
            } else
                order += unit;
        }
    }
}

int CompareRecords(const Record& a, const Record& b)
{
    return a.order.compare(b.order);
}

bool Record::sameContent(const Record& other) const
{
    // A folder's time changes with whatever happens inside it, and the archive flag with every
    // write: neither is a change of its own.
    constexpr std::uint32_t Meaningful = ~static_cast<std::uint32_t>(FILE_ATTRIBUTE_ARCHIVE);
    if (kind != other.kind)
        return false;
    switch (kind) {
    case RecordKind::Folder:
    case RecordKind::Link:
        return (attributes & Meaningful) == (other.attributes & Meaningful);
    case RecordKind::File:
        return size == other.size && writeTime == other.writeTime &&
               (attributes & Meaningful) == (other.attributes & Meaningful);
    case RecordKind::Key:
        return true;
    case RecordKind::Value:
        return type == other.type && dataLength == other.dataLength && digested == other.digested &&
               (digested ? digest == other.digest : data == other.data);
    case RecordKind::Entry:
        return data == other.data;
    }
    return false;
}

std::wstring Record::text() const
{
    std::wstring result(data.size() / sizeof(wchar_t), L'\0');
    if (!result.empty())
        std::memcpy(&result[0], data.data(), result.size() * sizeof(wchar_t));
    const std::size_t terminator = result.find(L'\0');
    if (terminator != std::wstring::npos)
        result.resize(terminator);
    return result;
}

SnapshotError::SnapshotError(const std::wstring& message)
    : std::runtime_error("unusable snapshot"), message_(message)
{
}

// --- writing ---------------------------------------------------------------------------------

namespace {

void PutNumber(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    do {
        std::uint8_t unit = value & 0x7F;
        value >>= 7;
        if (value != 0)
            unit |= 0x80;
        out.push_back(unit);
    } while (value != 0);
}

void PutFixed64(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Each UTF-16 unit on its own, in one to three bytes: lossless for any unit, surrogates included.
void PutUnits(std::vector<std::uint8_t>& out, std::wstring_view text)
{
    for (const wchar_t wide : text) {
        const unsigned unit = static_cast<unsigned>(wide);
        if (unit < 0x80)
            out.push_back(static_cast<std::uint8_t>(unit));
        else if (unit < 0x800) {
            out.push_back(static_cast<std::uint8_t>(0xC0 | (unit >> 6)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (unit & 0x3F)));
        } else {
            out.push_back(static_cast<std::uint8_t>(0xE0 | (unit >> 12)));
            out.push_back(static_cast<std::uint8_t>(0x80 | ((unit >> 6) & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (unit & 0x3F)));
        }
    }
}

void PutText(std::vector<std::uint8_t>& out, std::wstring_view text)
{
    PutNumber(out, text.size());
    PutUnits(out, text);
}

} // namespace

SnapshotWriter::SnapshotWriter(const std::wstring& path, const SnapshotHeader& header)
    : path_(path), digest_(DigestBytes(nullptr, 0))
{
    file_.reset(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_)
        throw SnapshotError(Describe(path, L"cannot be written (error " + std::to_wstring(GetLastError()) + L")"));
    buffer_.reserve(BufferBytes + 1024);
    buffer_.insert(buffer_.end(), Magic, Magic + sizeof(Magic));
    for (int i = 0; i < 4; ++i)
        buffer_.push_back(static_cast<std::uint8_t>(header.version >> (8 * i)));
    std::vector<std::uint8_t> rest;
    PutNumber(rest, header.wow64 ? 1 : 0);
    PutText(rest, header.machine);
    PutText(rest, header.scope);
    PutNumber(rest, header.takenAt);
    put(rest.data(), rest.size());
}

SnapshotWriter::~SnapshotWriter() = default;

void SnapshotWriter::put(const std::uint8_t* bytes, std::size_t count)
{
    digest_ = DigestBytes(bytes, count, digest_);
    buffer_.insert(buffer_.end(), bytes, bytes + count);
    if (buffer_.size() >= BufferBytes)
        flush();
}

void SnapshotWriter::flush()
{
    std::size_t done = 0;
    while (done < buffer_.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(buffer_.size() - done, 1 << 20));
        if (!WriteFile(file_.get(), buffer_.data() + done, chunk, &written, nullptr) || written == 0)
            throw SnapshotError(Describe(path_, L"cannot be written (error " + std::to_wstring(GetLastError()) + L")"));
        done += written;
    }
    bytes_ += buffer_.size();
    buffer_.clear();
}

void SnapshotWriter::write(const Record& record)
{
    std::vector<std::uint8_t>& out = record_;
    out.clear();
    std::uint8_t tag = static_cast<std::uint8_t>(static_cast<unsigned>(record.kind) |
                                                 (static_cast<unsigned>(record.section) << 3));
    if (record.view64Only)
        tag |= View64OnlyBit;
    out.push_back(tag);
    // The path as the part it shares with the previous record's and the rest.
    std::size_t shared = 0;
    const std::size_t most = std::min(previousPath_.size(), record.path.size());
    while (shared < most && previousPath_[shared] == record.path[shared])
        ++shared;
    PutNumber(out, shared);
    PutText(out, std::wstring_view(record.path).substr(shared));
    switch (record.kind) {
    case RecordKind::Folder:
    case RecordKind::Link:
        PutNumber(out, record.attributes);
        break;
    case RecordKind::File:
        PutNumber(out, record.size);
        PutFixed64(out, record.writeTime);
        PutNumber(out, record.attributes);
        break;
    case RecordKind::Key:
        break;
    case RecordKind::Value:
        PutText(out, record.valueName);
        PutNumber(out, record.type);
        PutNumber(out, record.dataLength);
        out.push_back(record.digested ? 1 : 0);
        if (record.digested)
            PutFixed64(out, record.digest);
        else
            out.insert(out.end(), record.data.begin(), record.data.end());
        break;
    case RecordKind::Entry:
        PutNumber(out, record.data.size());
        out.insert(out.end(), record.data.begin(), record.data.end());
        break;
    }
    put(out.data(), out.size());
    if (shared != previousPath_.size() || shared != record.path.size())
        previousPath_ = record.path;
    ++records_;
}

void SnapshotWriter::finish()
{
    std::vector<std::uint8_t> out;
    out.push_back(ClosingTag);
    PutNumber(out, records_);
    put(out.data(), out.size());
    out.clear();
    PutFixed64(out, digest_);
    buffer_.insert(buffer_.end(), out.begin(), out.end());
    flush();
    file_.reset();
}

// --- reading ---------------------------------------------------------------------------------

SnapshotReader::SnapshotReader(const std::wstring& path) : path_(path), digest_(DigestBytes(nullptr, 0))
{
    file_.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file_)
        throw SnapshotError(Describe(path, L"cannot be opened (error " + std::to_wstring(GetLastError()) + L")"));
    buffer_.resize(BufferBytes);
    LARGE_INTEGER size = {};
    if (GetFileSizeEx(file_.get(), &size) && size.QuadPart < static_cast<LONGLONG>(sizeof(Magic) + 4))
        throw SnapshotError(Describe(path, L"is not a snapshot"));
    char magic[sizeof(Magic)];
    for (char& c : magic)
        c = static_cast<char>(byte());
    if (std::memcmp(magic, Magic, sizeof(Magic)) != 0)
        throw SnapshotError(Describe(path, L"is not a snapshot"));
    std::uint32_t version = 0;
    for (int i = 0; i < 4; ++i)
        version |= static_cast<std::uint32_t>(byte()) << (8 * i);
    if (version != SnapshotFormatVersion)
        throw SnapshotError(Describe(path, L"is a snapshot of format version " + std::to_wstring(version) +
                                               L"; this program reads version " +
                                               std::to_wstring(SnapshotFormatVersion)));
    header_.version = version;
    digestOn_ = true;
    header_.wow64 = number() != 0;
    header_.machine = text();
    header_.scope = text();
    header_.takenAt = number();
}

void SnapshotReader::fail(const std::wstring& what) const
{
    throw SnapshotError(Describe(path_, what));
}

void SnapshotReader::fill()
{
    DWORD read = 0;
    if (!ReadFile(file_.get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), &read, nullptr))
        fail(L"cannot be read (error " + std::to_wstring(GetLastError()) + L")");
    if (read == 0)
        fail(L"is cut short: it ends before its closing record");
    position_ = 0;
    end_ = read;
}

std::uint8_t SnapshotReader::byte()
{
    if (position_ == end_)
        fill();
    const std::uint8_t value = buffer_[position_++];
    if (digestOn_) {
        digest_ ^= value;
        digest_ *= 0x100000001b3ULL;
    }
    return value;
}

std::uint64_t SnapshotReader::number()
{
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        const std::uint8_t unit = byte();
        value |= static_cast<std::uint64_t>(unit & 0x7F) << shift;
        if ((unit & 0x80) == 0)
            return value;
    }
    fail(L"is damaged: a number runs on");
}

std::wstring SnapshotReader::text()
{
    const std::uint64_t length = number();
    if (length > 1 << 20)
        fail(L"is damaged: a name of " + std::to_wstring(length) + L" characters");
    std::wstring result;
    result.reserve(static_cast<std::size_t>(length));
    for (std::uint64_t i = 0; i < length; ++i) {
        const std::uint8_t first = byte();
        if (first < 0x80)
            result += static_cast<wchar_t>(first);
        else if ((first & 0xE0) == 0xC0) {
            const std::uint8_t second = byte();
            if ((second & 0xC0) != 0x80)
                fail(L"is damaged: a name is not readable");
            result += static_cast<wchar_t>(((first & 0x1F) << 6) | (second & 0x3F));
        } else if ((first & 0xF0) == 0xE0) {
            const std::uint8_t second = byte();
            const std::uint8_t third = byte();
            if ((second & 0xC0) != 0x80 || (third & 0xC0) != 0x80)
                fail(L"is damaged: a name is not readable");
            result += static_cast<wchar_t>(((first & 0x0F) << 12) | ((second & 0x3F) << 6) | (third & 0x3F));
        } else
            fail(L"is damaged: a name is not readable");
    }
    return result;
}

const Record* SnapshotReader::next()
{
    if (finished_)
        return nullptr;
    const std::uint8_t tag = byte();
    if (tag == ClosingTag) {
        const std::uint64_t count = number();
        const std::uint64_t expected = digest_;
        digestOn_ = false;
        std::uint64_t stored = 0;
        for (int i = 0; i < 8; ++i)
            stored |= static_cast<std::uint64_t>(byte()) << (8 * i);
        if (count != count_)
            fail(L"is damaged: it closes with " + std::to_wstring(count) + L" records but holds " +
                 std::to_wstring(count_));
        if (stored != expected)
            fail(L"is damaged: its content does not match its digest");
        finished_ = true;
        return nullptr;
    }
    std::swap(previous_, current_);
    Record& record = current_;
    const unsigned kind = tag & 0x07;
    const unsigned section = (tag >> 3) & 0x07;
    if (kind < 1 || kind > 6 || section < 1 || section > 6 || (tag & 0x80) != 0)
        fail(L"is damaged: an unknown record");
    record.kind = static_cast<RecordKind>(kind);
    record.section = static_cast<Section>(section);
    record.view64Only = (tag & View64OnlyBit) != 0;
    const std::uint64_t shared = number();
    const std::wstring& before = previous_.path; // empty before the first record
    if (shared > before.size())
        fail(L"is damaged: a path refers to more than the record before it holds");
    std::wstring rest = text();
    record.path.assign(before, 0, static_cast<std::size_t>(shared));
    record.path += rest;
    record.valueName.clear();
    record.data.clear();
    record.size = record.writeTime = record.dataLength = record.digest = 0;
    record.attributes = 0;
    record.type = REG_NONE;
    record.digested = false;
    auto fixed64 = [this] {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value |= static_cast<std::uint64_t>(byte()) << (8 * i);
        return value;
    };
    switch (record.kind) {
    case RecordKind::Folder:
    case RecordKind::Link:
        record.attributes = static_cast<std::uint32_t>(number());
        break;
    case RecordKind::File:
        record.size = number();
        record.writeTime = fixed64();
        record.attributes = static_cast<std::uint32_t>(number());
        break;
    case RecordKind::Key:
        break;
    case RecordKind::Value: {
        record.valueName = text();
        record.type = static_cast<std::uint32_t>(number());
        record.dataLength = number();
        record.digested = byte() != 0;
        if (record.digested)
            record.digest = fixed64();
        else {
            if (record.dataLength > InlineValueBytes)
                fail(L"is damaged: a value holds more data than a snapshot records");
            record.data.resize(static_cast<std::size_t>(record.dataLength));
            for (std::uint8_t& b : record.data)
                b = byte();
        }
        break;
    }
    case RecordKind::Entry: {
        const std::uint64_t length = number();
        if (length > InlineValueBytes * 64)
            fail(L"is damaged: an entry of " + std::to_wstring(length) + L" bytes");
        record.data.resize(static_cast<std::size_t>(length));
        for (std::uint8_t& b : record.data)
            b = byte();
        break;
    }
    }
    record.makeOrder();
    if (havePrevious_ && CompareRecords(previous_, record) >= 0)
        fail(L"is damaged: its records are out of order");
    havePrevious_ = true;
    ++count_;
    return &record;
}
