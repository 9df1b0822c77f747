#include "registry/registry_export.h"

#include <cstring>
#include <vector>

namespace {

constexpr std::size_t HexLineChars = 80;

void AppendQuoted(std::wstring& out, std::wstring_view text)
{
    out.push_back(L'"');
    for (wchar_t c : text) {
        if (c == L'\\' || c == L'"')
            out.push_back(L'\\');
        out.push_back(c);
    }
    out.push_back(L'"');
}

// Text that the quoted form gives back exactly: one terminator at the very end, none inside, and
// no line break that would end the line.
bool IsPlainString(const BYTE* data, DWORD size)
{
    if (size < sizeof(wchar_t) || size % sizeof(wchar_t) != 0)
        return false;
    const std::size_t chars = size / sizeof(wchar_t);
    for (std::size_t i = 0; i < chars; ++i) {
        wchar_t c = 0;
        memcpy(&c, data + i * sizeof(wchar_t), sizeof(c));
        if (i + 1 == chars)
            return c == L'\0';
        if (c == L'\0' || c == L'\r' || c == L'\n')
            return false;
    }
    return false;
}

// "hex:" or "hex(type):" and the bytes, continued on indented lines as regedit wraps them.
void AppendHex(std::wstring& out, DWORD type, const BYTE* data, DWORD size)
{
    static const wchar_t Digits[] = L"0123456789abcdef";
    if (type == REG_BINARY) {
        out += L"hex:";
    } else {
        out += L"hex(";
        std::wstring number;
        for (DWORD rest = type; number.empty() || rest != 0; rest >>= 4)
            number.insert(number.begin(), Digits[rest & 0xF]);
        out += number + L"):";
    }
    std::size_t lineChars = out.size() - (out.rfind(L'\n') == std::wstring::npos ? 0 : out.rfind(L'\n') + 1);
    for (DWORD i = 0; i < size; ++i) {
        const bool last = i + 1 == size;
        if (lineChars + (last ? 2 : 3) > HexLineChars - 1) {
            out += L"\\\r\n  ";
            lineChars = 2;
        }
        out.push_back(Digits[data[i] >> 4]);
        out.push_back(Digits[data[i] & 0xF]);
        lineChars += 2;
        if (!last) {
            out.push_back(L',');
            ++lineChars;
        }
    }
}

// A .reg file has no way to write a line break inside a key path or a value name.
bool FitsOneLine(std::wstring_view name)
{
    return name.find_first_of(L"\r\n") == std::wstring_view::npos;
}

std::wstring NameText(std::wstring_view name)
{
    std::wstring text;
    if (name.empty())
        text = L"@";
    else
        AppendQuoted(text, name);
    return text;
}

std::wstring KeyLine(const RegistryKey& key)
{
    return L"[" + key.path() + L"]\r\n";
}

} // namespace

std::wstring RegFileValueLine(std::wstring_view name, DWORD type, const BYTE* data, DWORD size)
{
    std::wstring out = NameText(name) + L"=";
    if (type == REG_SZ && IsPlainString(data, size)) {
        AppendQuoted(out, std::wstring_view(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t) - 1));
    } else if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD value = 0;
        memcpy(&value, data, sizeof(value));
        wchar_t text[16] = {};
        for (int i = 7; i >= 0; --i, value >>= 4)
            text[i] = L"0123456789abcdef"[value & 0xF];
        out += L"dword:";
        out += text;
    } else {
        AppendHex(out, type, data, size);
    }
    out += L"\r\n";
    return out;
}

std::optional<std::wstring> RegFileKeyText(const RegistryKey& key)
{
    DWORD values = 0;
    DWORD longestName = 0;
    DWORD largestData = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &longestName,
                         &largestData, nullptr, nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    if (!FitsOneLine(key.path()))
        return std::nullopt;
    std::wstring text = KeyLine(key);
    for (DWORD index = 0; index < values; ++index) {
        const std::optional<RegistryValue> value = key.valueAt(index, longestName + 1, largestData + 1);
        if (!value || !value->fits)
            return std::nullopt; // a value changed while it was read: the copy would not be whole
        if (!FitsOneLine(value->name))
            return std::nullopt;
        text += RegFileValueLine(value->name, value->type, value->data.data(), static_cast<DWORD>(value->data.size()));
    }
    return text + L"\r\n";
}

std::optional<std::wstring> RegFileTreeText(const RegistryKey& key)
{
    std::optional<std::wstring> text = RegFileKeyText(key);
    for (DWORD index = 0; text; ++index) {
        const std::optional<std::wstring> name = key.subKeyName(index);
        if (!name)
            break;
        const RegistryKey child = name->empty() ? RegistryKey() : key.openChildOrLink(*name, KEY_READ);
        if (!child)
            return std::nullopt;
        if (child.isLink())
            continue;
        const std::optional<std::wstring> below = RegFileTreeText(child);
        if (!below)
            return std::nullopt;
        *text += *below;
    }
    return text;
}

std::optional<std::wstring> RegFileValueText(const RegistryKey& key, const std::wstring& name)
{
    if (!FitsOneLine(key.path()) || !FitsOneLine(name))
        return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    LONG status = RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return KeyLine(key) + NameText(name) + L"=-\r\n\r\n";
    std::vector<BYTE> data(size + 1);
    if (status == ERROR_SUCCESS)
        status = RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, data.data(), &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return KeyLine(key) + RegFileValueLine(name, type, data.data(), size) + L"\r\n";
}

std::optional<std::wstring> RegFileLinkText(const RegistryKey& key)
{
    const std::wstring target = key.linkTarget().value_or(L"a key outside the root keys");
    if (!FitsOneLine(key.path()) || !FitsOneLine(target))
        return std::nullopt;
    return L"; Registry link [" + key.path() + L"] to [" + target + L"]: reg.exe cannot make a link, so it is not put back\r\n\r\n";
}
