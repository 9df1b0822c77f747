#include "changes/backup_manifest.h"

#include <cwchar>

namespace {

struct KindName {
    KeptKind kind;
    const wchar_t* name;
};
constexpr KindName KindNames[] = {
    {KeptKind::File, L"file"},           {KeptKind::FileAtRestart, L"file-at-restart"},
    {KeptKind::Folder, L"folder"},       {KeptKind::Registry, L"registry"},
    {KeptKind::RestartQueue, L"restart-queue"}, {KeptKind::Log, L"log"},
};
constexpr std::size_t FieldCount = 12;

std::wstring Escaped(const std::wstring& text)
{
    static const wchar_t Digits[] = L"0123456789ABCDEF";
    std::wstring out;
    for (wchar_t c : text) {
        if (c < 0x20 || c == L'%') {
            out.push_back(L'%');
            out.push_back(Digits[(c >> 4) & 0xF]);
            out.push_back(Digits[c & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::wstring> Unescaped(const std::wstring& text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size() || !iswxdigit(text[i + 1]) || !iswxdigit(text[i + 2]))
            return std::nullopt;
        out.push_back(static_cast<wchar_t>(std::wcstoul(text.substr(i + 1, 2).c_str(), nullptr, 16)));
        i += 2;
    }
    return out;
}

std::wstring Hex(unsigned long long value)
{
    wchar_t text[20];
    std::swprintf(text, 20, L"%llx", value);
    return text;
}

std::optional<unsigned long long> ParsedHex(const std::wstring& text)
{
    if (text.empty() || text.size() > 16 || text.find_first_not_of(L"0123456789abcdef") != std::wstring::npos)
        return std::nullopt;
    return std::wcstoull(text.c_str(), nullptr, 16);
}

} // namespace

std::wstring ManifestLine(const KeptObject& object)
{
    std::wstring kind;
    for (const KindName& entry : KindNames)
        if (entry.kind == object.kind)
            kind = entry.name;
    const std::wstring fields[FieldCount] = {
        kind,
        object.stored,
        object.digest,
        object.place,
        Hex(object.metadata.attributes),
        Hex(static_cast<unsigned long long>(object.metadata.created.QuadPart)),
        Hex(static_cast<unsigned long long>(object.metadata.written.QuadPart)),
        object.metadata.security,
        object.view64 ? L"64" : L"32",
        object.userSid,
        object.userFile,
        object.classesFile,
    };
    std::wstring line;
    for (std::size_t i = 0; i < FieldCount; ++i)
        line += (i == 0 ? L"" : L"\t") + Escaped(fields[i]);
    return line + L"\r\n";
}

std::optional<std::vector<KeptObject>> ParseManifest(const std::wstring& text)
{
    std::vector<KeptObject> objects;
    std::size_t from = 0;
    bool first = true;
    while (from < text.size()) {
        std::size_t end = text.find(L"\r\n", from);
        if (end == std::wstring::npos)
            return std::nullopt; // cut short
        const std::wstring line = text.substr(from, end - from);
        from = end + 2;
        if (first) {
            if (line != ManifestFirstLine)
                return std::nullopt;
            first = false;
            continue;
        }
        std::vector<std::wstring> fields;
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find(L'\t', at);
            const std::optional<std::wstring> field =
                Unescaped(line.substr(at, tab == std::wstring::npos ? std::wstring::npos : tab - at));
            if (!field)
                return std::nullopt;
            fields.push_back(*field);
            if (tab == std::wstring::npos)
                break;
            at = tab + 1;
        }
        if (fields.size() != FieldCount)
            return std::nullopt;
        KeptObject object;
        bool known = false;
        for (const KindName& entry : KindNames)
            if (fields[0] == entry.name) {
                object.kind = entry.kind;
                known = true;
            }
        const std::optional<unsigned long long> attributes = ParsedHex(fields[4]);
        const std::optional<unsigned long long> created = ParsedHex(fields[5]);
        const std::optional<unsigned long long> written = ParsedHex(fields[6]);
        if (!known || !attributes || !created || !written || (fields[8] != L"32" && fields[8] != L"64"))
            return std::nullopt;
        object.stored = fields[1];
        object.digest = fields[2];
        object.place = fields[3];
        object.metadata.attributes = static_cast<DWORD>(*attributes);
        object.metadata.created.QuadPart = static_cast<LONGLONG>(*created);
        object.metadata.written.QuadPart = static_cast<LONGLONG>(*written);
        object.metadata.security = fields[7];
        object.view64 = fields[8] == L"64";
        object.userSid = fields[9];
        object.userFile = fields[10];
        object.classesFile = fields[11];
        objects.push_back(std::move(object));
    }
    if (first)
        return std::nullopt;
    return objects;
}
