#include "packageformat/SfxConfig.h"

#include "core/PackageNames.h"

namespace {

constexpr std::string_view kStart = ";!@Install@!UTF-8!";
constexpr std::string_view kEnd = ";!@InstallEnd@!";

// The module's separators between a key, its '=' and its value.
bool IsDelimiter(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\0' || c == '\t';
}

// Past blanks, line ends and comments; false at the end of the text.
bool SkipBlanks(std::string_view text, std::size_t& at)
{
    for (; at < text.size(); ++at) {
        if (IsDelimiter(text[at]))
            continue;
        if (text[at] != ';')
            return true;
        at = text.find('\n', at);
        if (at == std::string_view::npos)
            return false;
    }
    return false;
}

}  // namespace

std::string SfxConfigText()
{
    return std::string(kStart) + "\r\n" + "InstallPath=\"%temp%\\" + kClientFolderName.narrow + "\"\r\n" +
           "ExecuteFile=\"" + kSetupScriptName.narrow + "\"\r\n" + "Progress=\"No\"\r\n" + std::string(kEnd);
}

std::pair<SfxConfigSearch, SfxConfigBlock> FindSfxConfig(std::string_view head)
{
    head = head.substr(0, kSfxConfigScanLimit);
    SfxConfigBlock block;
    const std::size_t start = head.find(kStart);
    if (start == std::string_view::npos)
        return {SfxConfigSearch::NoStart, block};
    const std::size_t bodyStart = start + kStart.size();
    const std::size_t end = head.find(kEnd, bodyStart);
    // The module stops at a NUL byte inside the block.
    const std::size_t nul = head.find('\0', bodyStart);
    if (end == std::string_view::npos || (nul != std::string_view::npos && nul < end))
        return {SfxConfigSearch::Unterminated, block};
    block.start = start;
    block.end = end + kEnd.size();
    block.body = head.substr(bodyStart, end - bodyStart);
    return {SfxConfigSearch::Found, block};
}

std::optional<SfxConfigPairs> ParseSfxConfig(std::string_view body)
{
    SfxConfigPairs pairs;
    std::size_t at = 0;
    while (SkipBlanks(body, at)) {
        const std::size_t keyStart = at;
        while (at < body.size() && !IsDelimiter(body[at]) && body[at] != '=')
            ++at;
        if (at == keyStart)
            return std::nullopt;
        std::string key(body.substr(keyStart, at - keyStart));
        if (!SkipBlanks(body, at) || body[at] != '=')
            return std::nullopt;
        ++at;
        if (!SkipBlanks(body, at) || body[at] != '"')
            return std::nullopt;
        ++at;
        std::string value;
        for (;;) {
            if (at >= body.size())
                return std::nullopt;
            char c = body[at++];
            if (c == '"')
                break;
            if (c == '\\') {
                // The module reads the character after a backslash even at the text's end,
                // where it finds the terminating NUL.
                c = at < body.size() ? body[at] : '\0';
                ++at;
                if (c == 'n')
                    c = '\n';
                else if (c == 't')
                    c = '\t';
                else if (c != '\\' && c != '"')
                    value += '\\';
            }
            value += c;
        }
        pairs.emplace_back(std::move(key), std::move(value));
    }
    return pairs;
}

std::optional<std::string> SfxConfigValue(const SfxConfigPairs& pairs, std::string_view key)
{
    for (const auto& [name, value] : pairs)
        if (name == key)
            return value;
    return std::nullopt;
}
