#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace IntuneWin {

// The entries of the content file: the encrypted setup and its description.
inline constexpr std::string_view kContentEntry = "IntuneWinPackage/Contents/IntunePackage.intunewin";
inline constexpr std::string_view kDescriptionEntry = "IntuneWinPackage/Metadata/Detection.xml";
inline constexpr std::string_view kContentFileName = "IntunePackage.intunewin";
inline constexpr std::string_view kProfileIdentifier = "ProfileVersion1";
inline constexpr std::string_view kDigestAlgorithm = "SHA256";

// Longer descriptions are refused unread: ours are about a kilobyte, and the XML reader
// recurses once per nesting level.
inline constexpr std::size_t kMaxDescriptionSize = 8192;

// What Detection.xml says of the encrypted setup. The binary values are raw bytes here.
struct ContentDescription {
    std::string name;
    std::uint64_t unencryptedContentSize = 0;
    std::string fileName;
    std::string setupFile;
    std::string encryptionKey;
    std::string macKey;
    std::string iv;
    std::string mac;
    std::string profileIdentifier;
    std::string fileDigest;
    std::string fileDigestAlgorithm;

    ContentDescription() = default;
    // The keys are wiped from memory with it.
    ~ContentDescription();
    ContentDescription(const ContentDescription&) = delete;
    ContentDescription& operator=(const ContentDescription&) = delete;
    ContentDescription(ContentDescription&&) = default;
    ContentDescription& operator=(ContentDescription&&) = default;
};

// Detection.xml for `description`, its texts escaped as XML needs them.
std::string DescriptionXml(const ContentDescription& description);

// Reads Detection.xml: the description, or one sentence saying what is wrong with it. Only
// the elements above are taken, each once, and the keys, IV, MAC and digest must have their
// sizes; the profile and the digest algorithm must be the ones named above.
std::variant<ContentDescription, std::string> ReadDescriptionXml(std::string_view text);

// Empty when the client can take `name` as the setup file's name inside the content, else
// why not (a path, a control character, nothing at all).
std::string SetupNameProblem(std::string_view name);

}  // namespace IntuneWin
