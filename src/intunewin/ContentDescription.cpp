#include "intunewin/ContentDescription.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>
#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <openssl/crypto.h>

#include "intunewin/Base64.h"

namespace IntuneWin {

namespace {

using boost::property_tree::ptree;

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kIvSize = 16;
constexpr std::size_t kDigestSize = 32;

void Wipe(std::string& secret)
{
    OPENSSL_cleanse(secret.data(), secret.size());
}

// The one child `name` of `node` holding text only, or nothing, with `problem` saying why.
std::optional<std::string> OnlyText(const ptree& node, const std::string& name, std::string& problem)
{
    if (node.count(name) != 1) {
        problem = "Detection.xml has " + std::string(node.count(name) == 0 ? "no" : "more than one") + " " + name;
        return std::nullopt;
    }
    const ptree& child = node.get_child(name);
    if (std::any_of(child.begin(), child.end(), [](const auto& entry) { return entry.first != "<xmlattr>"; })) {
        problem = "Detection.xml's " + name + " holds elements where a value belongs";
        return std::nullopt;
    }
    return child.data();
}

std::optional<std::string> Binary(const ptree& node, const std::string& name, std::size_t size, std::string& problem)
{
    const auto text = OnlyText(node, name, problem);
    if (!text)
        return std::nullopt;
    auto bytes = Base64Decode(*text);
    if (!bytes || bytes->size() != size) {
        problem = "Detection.xml's " + name + " is not the Base64 of " + std::to_string(size) + " bytes";
        return std::nullopt;
    }
    return bytes;
}

bool OnlyKnownChildren(const ptree& node, const std::set<std::string>& known, const std::string& where,
                       std::string& problem)
{
    for (const auto& [name, child] : node) {
        if (name != "<xmlattr>" && known.count(name) == 0) {
            problem = "Detection.xml's " + where + " holds an element " + name + " that does not belong there";
            return false;
        }
    }
    return true;
}

}  // namespace

ContentDescription::~ContentDescription()
{
    Wipe(encryptionKey);
    Wipe(macKey);
}

std::string DescriptionXml(const ContentDescription& description)
{
    ptree info;
    info.put("Name", description.name);
    info.put("UnencryptedContentSize", std::to_string(description.unencryptedContentSize));
    info.put("FileName", description.fileName);
    info.put("SetupFile", description.setupFile);
    ptree& encryption = info.put_child("EncryptionInfo", ptree());
    encryption.put("EncryptionKey", Base64Encode(description.encryptionKey));
    encryption.put("MacKey", Base64Encode(description.macKey));
    encryption.put("InitializationVector", Base64Encode(description.iv));
    encryption.put("Mac", Base64Encode(description.mac));
    encryption.put("ProfileIdentifier", description.profileIdentifier);
    encryption.put("FileDigest", Base64Encode(description.fileDigest));
    encryption.put("FileDigestAlgorithm", description.fileDigestAlgorithm);
    ptree document;
    document.add_child("ApplicationInfo", info);

    std::ostringstream text;
    boost::property_tree::write_xml(text, document,
                                    boost::property_tree::xml_writer_make_settings<std::string>(' ', 2));
    return text.str();
}

std::variant<ContentDescription, std::string> ReadDescriptionXml(std::string_view text)
{
    if (text.size() > kMaxDescriptionSize)
        return "Detection.xml is larger than " + std::to_string(kMaxDescriptionSize) + " bytes";
    ptree document;
    try {
        std::istringstream stream{std::string(text)};
        boost::property_tree::read_xml(stream, document, boost::property_tree::xml_parser::no_comments);
    } catch (const boost::property_tree::xml_parser_error& error) {
        return "Detection.xml is not well-formed XML: " + error.message() + " (line " + std::to_string(error.line()) +
               ")";
    }
    std::string problem;
    if (document.size() != 1 || document.begin()->first != "ApplicationInfo")
        return std::string("Detection.xml's root is not one ApplicationInfo element");
    const ptree& info = document.begin()->second;
    if (!OnlyKnownChildren(info, {"Name", "UnencryptedContentSize", "FileName", "SetupFile", "EncryptionInfo"},
                           "ApplicationInfo", problem))
        return problem;
    if (info.count("EncryptionInfo") != 1)
        return std::string("Detection.xml has no single EncryptionInfo");
    const ptree& encryption = info.get_child("EncryptionInfo");
    if (!OnlyKnownChildren(encryption,
                           {"EncryptionKey", "MacKey", "InitializationVector", "Mac", "ProfileIdentifier", "FileDigest",
                            "FileDigestAlgorithm"},
                           "EncryptionInfo", problem))
        return problem;

    ContentDescription description;
    const auto name = OnlyText(info, "Name", problem);
    const auto size = OnlyText(info, "UnencryptedContentSize", problem);
    const auto fileName = OnlyText(info, "FileName", problem);
    const auto setupFile = OnlyText(info, "SetupFile", problem);
    auto encryptionKey = Binary(encryption, "EncryptionKey", kKeySize, problem);
    auto macKey = Binary(encryption, "MacKey", kKeySize, problem);
    auto iv = Binary(encryption, "InitializationVector", kIvSize, problem);
    auto mac = Binary(encryption, "Mac", kDigestSize, problem);
    const auto profile = OnlyText(encryption, "ProfileIdentifier", problem);
    auto digest = Binary(encryption, "FileDigest", kDigestSize, problem);
    const auto algorithm = OnlyText(encryption, "FileDigestAlgorithm", problem);
    if (!problem.empty())
        return problem;

    const auto* sizeEnd = size->data() + size->size();
    const auto [sizeStop, sizeError] = std::from_chars(size->data(), sizeEnd, description.unencryptedContentSize);
    if (size->empty() || sizeStop != sizeEnd || sizeError != std::errc())
        return "Detection.xml's UnencryptedContentSize \"" + *size + "\" is not a size in bytes";
    if (*fileName != kContentFileName)
        return "Detection.xml's FileName is \"" + *fileName + "\", not " + std::string(kContentFileName);
    if (*profile != kProfileIdentifier)
        return "Detection.xml's ProfileIdentifier is \"" + *profile + "\", not " + std::string(kProfileIdentifier);
    if (*algorithm != kDigestAlgorithm)
        return "Detection.xml's FileDigestAlgorithm is \"" + *algorithm + "\", not " + std::string(kDigestAlgorithm);
    if (const std::string why = SetupNameProblem(*setupFile); !why.empty())
        return "Detection.xml's SetupFile " + why;

    description.name = *name;
    description.fileName = *fileName;
    description.setupFile = *setupFile;
    description.encryptionKey = std::move(*encryptionKey);
    description.macKey = std::move(*macKey);
    description.iv = std::move(*iv);
    description.mac = std::move(*mac);
    description.profileIdentifier = *profile;
    description.fileDigest = std::move(*digest);
    description.fileDigestAlgorithm = *algorithm;
    return description;
}

std::string SetupNameProblem(std::string_view name)
{
    if (name.empty())
        return "is empty";
    if (name == "." || name == "..")
        return "is not a file's name";
    if (name.find_first_of("/\\") != std::string_view::npos)
        return "is a path, not a file's name";
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }))
        return "holds a control character";
    return {};
}

}  // namespace IntuneWin
