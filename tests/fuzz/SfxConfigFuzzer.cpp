// The installer configuration as halvex-inspect reads it, set against a model of how the
// installer module reads it (7-Zip's SFX setup module: ReadDataString in
// CPP/7zip/Bundles/SFXSetup/SfxSetup.cpp, GetTextConfig and FindTextConfigItem in
// CPP/Common/TextConfig.cpp), kept as close to that code as C++ allows. The input is the
// module's file; the two must agree on whether the module runs, and on every pair it reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "packageformat/SfxConfig.h"

namespace Model {

const char kStartID[] = {',', '!', '@', 'I', 'n', 's', 't', 'a', 'l', 'l', '@', '!', 'U', 'T', 'F', '-', '8', '!'};
const char kEndID[] = {',', '!', '@', 'I', 'n', 's', 't', 'a', 'l', 'l', 'E', 'n', 'd', '@', '!'};

// ReadDataString over a file of these bytes, read 4 KiB at a time as the module reads it.
bool ReadDataString(std::string_view file, std::string& stringResult)
{
    const std::size_t kBufferSize = 1 << 12;
    unsigned char buffer[kBufferSize];
    const std::size_t startSize1 = sizeof(kStartID) - 1;
    const std::size_t endSize1 = sizeof(kEndID) - 1;
    std::size_t filePos = 0;
    std::size_t numBytesPrev = 0;
    bool scanMode = true;
    std::uint32_t posTotal = 0;
    for (;;) {
        const std::size_t numReadBytes = kBufferSize - numBytesPrev;
        const std::size_t processedSize = std::min(numReadBytes, file.size() - filePos);
        std::memcpy(buffer + numBytesPrev, file.data() + filePos, processedSize);
        filePos += processedSize;
        if (processedSize == 0)
            break;
        numBytesPrev += processedSize;
        std::size_t pos = 0;
        for (;;) {
            if (!scanMode) {
                if (pos + endSize1 >= numBytesPrev)
                    break;
                const unsigned char b = buffer[pos++];
                if (b == 0)
                    return false;
                if (b == ';' && std::memcmp(buffer + pos, kEndID + 1, endSize1) == 0)
                    return true;
                stringResult += static_cast<char>(b);
            } else {
                if (pos + startSize1 >= numBytesPrev)
                    break;
                const unsigned char b = buffer[pos++];
                if (b == ';' && std::memcmp(buffer + pos, kStartID + 1, startSize1) == 0) {
                    scanMode = false;
                    pos += startSize1;
                }
            }
        }
        posTotal += static_cast<std::uint32_t>(pos);
        if (posTotal > (1 << 21))
            break;
        numBytesPrev -= pos;
        std::memmove(buffer, buffer + pos, numBytesPrev);
    }
    return scanMode;
}

bool IsDelimitChar(char c)
{
    return (c == ' ' || c == 0x0A || c == 0x0D || c == '\0' || c == '\t');
}

std::string GetIDString(const char* s, unsigned& finishPos)
{
    std::string result;
    for (finishPos = 0;; finishPos++) {
        const char c = s[finishPos];
        if (IsDelimitChar(c) || c == '=')
            break;
        result += c;
    }
    return result;
}

bool WaitNextLine(const std::string& s, unsigned& pos)
{
    for (; pos < s.size(); pos++)
        if (s[pos] == 0x0A)
            return true;
    return false;
}

bool SkipSpaces(const std::string& s, unsigned& pos)
{
    for (; pos < s.size(); pos++) {
        const char c = s[pos];
        if (!IsDelimitChar(c)) {
            if (c != ';')
                return true;
            if (!WaitNextLine(s, pos))
                return false;
        }
    }
    return false;
}

// The module converts keys and values from UTF-8 and never fails at it (an invalid byte
// becomes an escape point); a key equals an ASCII name exactly when its bytes do, so
// bytes are kept here.
bool GetTextConfig(const std::string& s, std::vector<std::pair<std::string, std::string>>& pairs)
{
    pairs.clear();
    unsigned pos = 0;
    for (;;) {
        if (!SkipSpaces(s, pos))
            break;
        std::pair<std::string, std::string> pair;
        unsigned finishPos;
        pair.first = GetIDString(s.c_str() + pos, finishPos);
        if (finishPos == 0)
            return false;
        pos += finishPos;
        if (!SkipSpaces(s, pos))
            return false;
        if (s[pos] != '=')
            return false;
        pos++;
        if (!SkipSpaces(s, pos))
            return false;
        if (s[pos] != '\"')
            return false;
        pos++;
        std::string message;
        for (;;) {
            if (pos >= s.size())
                return false;
            char c = s[pos++];
            if (c == '\"')
                break;
            if (c == '\\') {
                c = s.c_str()[pos++];
                switch (c) {
                case 'n':
                    c = '\n';
                    break;
                case 't':
                    c = '\t';
                    break;
                case '\\':
                    break;
                case '\"':
                    break;
                default:
                    message += '\\';
                    break;
                }
            }
            message += c;
        }
        pair.second = message;
        pairs.push_back(pair);
    }
    return true;
}

int FindTextConfigItem(const std::vector<std::pair<std::string, std::string>>& pairs, const char* id)
{
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i].first == id)
            return static_cast<int>(i);
    return -1;
}

}  // namespace Model

// What the module does with its file: refuses to run, runs without a configuration, or
// runs with these pairs.
struct Outcome {
    bool runs = false;
    std::vector<std::pair<std::string, std::string>> pairs;
    bool operator==(const Outcome&) const = default;
};

Outcome ModelOutcome(std::string_view file)
{
    std::string config;
    if (!Model::ReadDataString(file, config))
        return {};
    Outcome outcome{true, {}};
    if (!config.empty() && !Model::GetTextConfig(config, outcome.pairs))
        return {};
    return outcome;
}

Outcome ReaderOutcome(std::string_view file)
{
    const auto [search, block] = FindSfxConfig(file);
    if (search == SfxConfigSearch::Unterminated)
        return {};
    if (search == SfxConfigSearch::NoStart || block.body.empty())
        return {true, {}};
    const auto pairs = ParseSfxConfig(block.body);
    if (!pairs)
        return {};
    return {true, *pairs};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader looks no further than the module does; past that the two part on purpose.
    if (size >= kSfxConfigScanLimit)
        return 0;
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const Outcome model = ModelOutcome(file);
    const Outcome reader = ReaderOutcome(file);
    if (!(model == reader))
        std::abort();
    for (const char* key : {"ExecuteFile", "RunProgram", "Directory", "InstallPath", "Progress"}) {
        const int index = Model::FindTextConfigItem(model.pairs, key);
        const auto value = SfxConfigValue(reader.pairs, key);
        if ((index < 0) != !value || (value && *value != model.pairs[static_cast<std::size_t>(index)].second))
            std::abort();
    }
    return 0;
}
