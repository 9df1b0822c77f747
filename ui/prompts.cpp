#include "ui/prompts.h"

#include "ui/resource_strings.h"

int ShowPrompt(const RunContext& context, const std::wstring& text, UINT flags)
{
    return MessageBoxW(nullptr, text.c_str(), context.caption.c_str(), flags);
}

int ShowStringPrompt(const RunContext& context, UINT id, UINT flags)
{
    return ShowPrompt(context, LoadResourceString(context.instance, id), flags);
}
