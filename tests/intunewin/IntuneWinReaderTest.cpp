#include "intunewin/IntuneWinReader.h"

#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <zip.h>

#include "intunewin/Base64.h"
#include "intunewin/ContentCipher.h"
#include "intunewin/ContentDescription.h"
#include "intunewin/ContentKeys.h"
#include "intunewin/IntuneWinWriter.h"
#include "support/Files.h"
#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using TestSupport::ReadBytes;
using TestSupport::ScratchFolder;
using TestSupport::Tree;
using TestSupport::WriteBytes;
using Entries = std::vector<std::pair<std::string, std::string>>;

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

// A ZIP of `entries`, stored, in that order, written by libzip.
std::string Zip(const Entries& entries)
{
    const fs::path path = ScratchFolder() / "fixture.zip";
    fs::remove(path);
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    EXPECT_NE(archive, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = name.ends_with('/') ? zip_dir_add(archive, name.c_str(), 0)
                                                      : zip_file_add(archive, name.c_str(), source, 0);
        if (name.ends_with('/'))
            zip_source_free(source);
        EXPECT_GE(index, 0) << name;
        if (!name.ends_with('/'))
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    EXPECT_EQ(zip_close(archive), 0);
    std::string zipped = ReadBytes(path);
    fs::remove(path);
    return zipped;
}

// Intune content made from its parts here, each open to a change before the next is made
// from it: the inner ZIP's files, the encrypted content, Detection.xml and the outer ZIP's
// entries.
struct Fixture {
    Entries innerFiles{{"VeskorEndpoint.exe", RandomBytes(5000, 7)}};
    std::string setupFile = "VeskorEndpoint.exe";
    std::function<void(std::string&)> editEncrypted = [](std::string&) {};
    std::function<void(std::string&)> editXml = [](std::string&) {};
    std::function<void(Entries&)> editEntries = [](Entries&) {};

    fs::path Make(const fs::path& target) const
    {
        const std::string inner = Zip(innerFiles);
        IntuneWin::ContentKeys keys;
        EXPECT_TRUE(keys.Generate());
        std::size_t at = 0;
        std::string body;
        const auto cipher = IntuneWin::EncryptContent(
            keys,
            [&](unsigned char* into, std::size_t size) {
                const std::size_t got = std::min(size, inner.size() - at);
                std::copy_n(inner.data() + at, got, into);
                at += got;
                return static_cast<std::ptrdiff_t>(got);
            },
            [&](const unsigned char* bytes, std::size_t size) {
                body.append(reinterpret_cast<const char*>(bytes), size);
                return 0;
            },
            [](std::uint64_t) { return true; });
        EXPECT_EQ(cipher.error, 0);
        std::string encrypted = cipher.mac + body;
        editEncrypted(encrypted);

        IntuneWin::ContentDescription description;
        description.name = setupFile;
        description.unencryptedContentSize = inner.size();
        description.fileName = IntuneWin::kContentFileName;
        description.setupFile = setupFile;
        description.encryptionKey.assign(keys.encryptionKey.begin(), keys.encryptionKey.end());
        description.macKey.assign(keys.macKey.begin(), keys.macKey.end());
        description.iv.assign(keys.iv.begin(), keys.iv.end());
        description.mac = cipher.mac;
        description.profileIdentifier = IntuneWin::kProfileIdentifier;
        description.fileDigest = cipher.digest;
        description.fileDigestAlgorithm = IntuneWin::kDigestAlgorithm;
        std::string xml = IntuneWin::DescriptionXml(description);
        editXml(xml);

        Entries outer{{std::string(IntuneWin::kContentEntry), encrypted},
                      {std::string(IntuneWin::kDescriptionEntry), xml}};
        editEntries(outer);
        WriteBytes(target, Zip(outer));
        return target;
    }
};

void FlipByte(std::string& bytes, std::size_t at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
}

// Detection.xml with the text of `element` replaced.
void SetElement(std::string& xml, const std::string& element, const std::string& text)
{
    xml = std::regex_replace(xml, std::regex("<" + element + ">[^<]*</" + element + ">"),
                             "<" + element + ">" + text + "</" + element + ">");
}

std::string ElementText(const std::string& xml, const std::string& element)
{
    std::smatch match;
    std::regex_search(xml, match, std::regex("<" + element + ">([^<]*)</" + element + ">"));
    return match[1];
}

// The Base64 value of `element` with one bit of its first byte changed.
void FlipElement(std::string& xml, const std::string& element)
{
    std::string bytes = IntuneWin::Base64Decode(ElementText(xml, element)).value();
    FlipByte(bytes, 0);
    SetElement(xml, element, IntuneWin::Base64Encode(bytes));
}

IntuneWin::ContentReading Read(const fs::path& content, const fs::path& folder)
{
    fs::create_directories(folder);
    return IntuneWin::ReadContent(content.string(), folder.string(), [](auto, auto) { return true; });
}

TEST(IntuneWinReader, ReadsBackWhatTheWriterWrote)
{
    const std::string bytes = RandomBytes((std::size_t{2} << 20) + 3, 9);
    WriteBytes(ScratchFolder() / "VeskorEndpoint.exe", bytes);
    const fs::path content = ScratchFolder() / "VeskorEndpoint.intunewin";
    ASSERT_TRUE(IntuneWin::WriteContent((ScratchFolder() / "VeskorEndpoint.exe").string(), "Veskor & Co.exe",
                                        content.string(), [](auto, auto) { return true; }));

    const auto reading = Read(content, ScratchFolder() / "read");
    EXPECT_TRUE(reading.failure.empty()) << reading.failure;
    EXPECT_TRUE(reading.problems.empty()) << reading.problems.front();
    EXPECT_TRUE(reading.extracted);
    EXPECT_EQ(reading.checks.size(), 6U);
    EXPECT_EQ(reading.setupFile, "Veskor & Co.exe");
    EXPECT_EQ(reading.name, "Veskor & Co.exe");
    EXPECT_EQ(Tree(ScratchFolder() / "read"), std::set<std::string>{"Veskor & Co.exe"}) << "the inner ZIP is gone";
    EXPECT_EQ(ReadBytes(ScratchFolder() / "read" / "Veskor & Co.exe"), bytes);
}

// Every change to a byte that matters, or to the layout, is a problem that names what
// differs; nothing is extracted.
TEST(IntuneWinReader, TamperedContentIsNotInOrder)
{
    using Edit = std::function<void(Fixture&)>;
    const std::string content(IntuneWin::kContentEntry);
    const struct {
        const char* what;
        Edit edit;
        std::string said;
    } cases[] = {
        {"a ciphertext byte", [](Fixture& f) { f.editEncrypted = [](std::string& e) { FlipByte(e, 100); }; },
         "MAC does not match"},
        {"the last ciphertext byte",
         [](Fixture& f) { f.editEncrypted = [](std::string& e) { FlipByte(e, e.size() - 1); }; }, "MAC does not match"},
        {"an IV byte", [](Fixture& f) { f.editEncrypted = [](std::string& e) { FlipByte(e, 40); }; },
         "MAC does not match"},
        {"the stored MAC", [](Fixture& f) { f.editEncrypted = [](std::string& e) { FlipByte(e, 0); }; },
         "MAC at the head"},
        {"Detection.xml's Mac", [](Fixture& f) { f.editXml = [](std::string& x) { FlipElement(x, "Mac"); }; },
         "MAC at the head"},
        {"Detection.xml's MacKey", [](Fixture& f) { f.editXml = [](std::string& x) { FlipElement(x, "MacKey"); }; },
         "MAC does not match"},
        {"Detection.xml's IV",
         [](Fixture& f) { f.editXml = [](std::string& x) { FlipElement(x, "InitializationVector"); }; },
         "InitializationVector"},
        {"Detection.xml's FileDigest",
         [](Fixture& f) { f.editXml = [](std::string& x) { FlipElement(x, "FileDigest"); }; }, "digest does not match"},
        {"Detection.xml's EncryptionKey",
         [](Fixture& f) { f.editXml = [](std::string& x) { FlipElement(x, "EncryptionKey"); }; }, "decrypt"},
        {"the size, by a block",
         [](Fixture& f) {
             f.editXml = [](std::string& x) {
                 SetElement(x, "UnencryptedContentSize",
                            std::to_string(std::stoull(ElementText(x, "UnencryptedContentSize")) + 16));
             };
         },
         "sizes do not match"},
        {"the size, within its block",
         [](Fixture& f) {
             // 5000 bytes stored make a ZIP whose padded length a size one byte off keeps.
             f.editXml = [](std::string& x) {
                 const auto size = std::stoull(ElementText(x, "UnencryptedContentSize"));
                 SetElement(x, "UnencryptedContentSize", std::to_string(size % 16 == 0 ? size + 1 : size - 1));
             };
         },
         "bytes, not the UnencryptedContentSize"},
        {"content cut short by a block",
         [](Fixture& f) { f.editEncrypted = [](std::string& e) { e.resize(e.size() - 16); }; }, "sizes do not match"},
        {"content cut to its MAC", [](Fixture& f) { f.editEncrypted = [](std::string& e) { e.resize(32); }; },
         "sizes do not match"},
        {"a third entry",
         [](Fixture& f) { f.editEntries = [](Entries& e) { e.emplace_back("IntuneWinPackage/extra.txt", "x"); }; },
         "holds 3 entries"},
        {"a folder entry",
         [](Fixture& f) { f.editEntries = [](Entries& e) { e.emplace_back("IntuneWinPackage/", ""); }; },
         "holds 3 entries"},
        {"no Detection.xml", [](Fixture& f) { f.editEntries = [](Entries& e) { e.pop_back(); }; }, "holds 1 entries"},
        {"the content under a path trick",
         [content](Fixture& f) { f.editEntries = [content](Entries& e) { e[0].first = "../" + content; }; },
         "not exactly"},
        {"a second file in the inner ZIP", [](Fixture& f) { f.innerFiles.emplace_back("evil.dll", "MZ"); },
         "holds 2 entries"},
        {"the inner file under another name", [](Fixture& f) { f.innerFiles[0].first = "Other.exe"; },
         "not the SetupFile"},
        {"the inner file under a path", [](Fixture& f) { f.innerFiles[0].first = "../VeskorEndpoint.exe"; },
         "not the SetupFile"},
        {"SetupFile a path",
         [](Fixture& f) {
             f.setupFile = "../VeskorEndpoint.exe";
             f.innerFiles[0].first = f.setupFile;
         },
         "SetupFile is a path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fixture;
        c.edit(fixture);
        const fs::path folder = ScratchFolder() / "read";
        fs::remove_all(folder);
        const auto reading = Read(fixture.Make(ScratchFolder() / "tampered.intunewin"), folder);
        EXPECT_TRUE(reading.failure.empty()) << reading.failure;
        EXPECT_FALSE(reading.extracted);
        ASSERT_EQ(reading.problems.size(), 1U);
        EXPECT_NE(reading.problems[0].find(c.said), std::string::npos) << reading.problems[0];
        EXPECT_TRUE(Tree(folder).empty());
    }
    // The fixture unchanged is in order, so each case above fails for its change alone.
    const auto reading = Read(Fixture().Make(ScratchFolder() / "plain.intunewin"), ScratchFolder() / "plain");
    EXPECT_TRUE(reading.extracted);
    EXPECT_TRUE(reading.problems.empty());
}

// Detection.xml as anyone may write it: each refused with a sentence, never a crash, and
// nothing read beyond the size a description may have.
TEST(IntuneWinReader, HostileDescriptionsAreRefusedClearly)
{
    const struct {
        const char* what;
        std::function<std::string(const std::string&)> xml;
        std::string said;
    } cases[] = {
        {"not XML", [](const std::string&) { return std::string("\x01\x02 not <xml"); }, "not well-formed XML"},
        {"empty", [](const std::string&) { return std::string(); }, "root is not one ApplicationInfo"},
        {"too large",
         [](const std::string& xml) {
             return std::regex_replace(xml, std::regex("<Name>"), "<Name>" + std::string(9000, 'x'));
         },
         "larger than"},
        {"nested deeply",
         [](const std::string&) {
             std::string deep;
             for (int i = 0; i < 2700; ++i)
                 deep += "<a>";
             return deep;
         },
         "not well-formed XML"},
        {"another root",
         [](const std::string& xml) { return std::regex_replace(xml, std::regex("ApplicationInfo"), "Application"); },
         "root"},
        {"a key too short",
         [](const std::string& xml) {
             std::string edited = xml;
             SetElement(edited, "EncryptionKey", IntuneWin::Base64Encode(std::string(16, 'k')));
             return edited;
         },
         "EncryptionKey is not the Base64 of 32 bytes"},
        {"a MAC that is not Base64",
         [](const std::string& xml) {
             std::string edited = xml;
             SetElement(edited, "Mac", "!!!!" + ElementText(xml, "Mac").substr(4));
             return edited;
         },
         "Mac is not the Base64"},
        {"an element twice",
         [](const std::string& xml) { return std::regex_replace(xml, std::regex("<Name>"), "<Name>a</Name><Name>"); },
         "more than one Name"},
        {"an element missing",
         [](const std::string& xml) {
             return std::regex_replace(xml, std::regex("<FileDigest>[^<]*</FileDigest>"), "");
         },
         "no FileDigest"},
        {"an unknown element",
         [](const std::string& xml) {
             return std::regex_replace(xml, std::regex("<Name>"), "<Payload>x</Payload><Name>");
         },
         "Payload"},
        {"a size that is no number",
         [](const std::string& xml) {
             std::string edited = xml;
             SetElement(edited, "UnencryptedContentSize", "-1");
             return edited;
         },
         "not a size"},
        {"a size beyond 64 bits",
         [](const std::string& xml) {
             std::string edited = xml;
             SetElement(edited, "UnencryptedContentSize", "99999999999999999999999");
             return edited;
         },
         "not a size"},
        {"another profile",
         [](const std::string& xml) {
             std::string edited = xml;
             SetElement(edited, "ProfileIdentifier", "ProfileVersion2");
             return edited;
         },
         "ProfileIdentifier"},
        {"another digest algorithm",
         [](const std::string& xml) {
             std::string edited = xml;
             SetElement(edited, "FileDigestAlgorithm", "SHA1");
             return edited;
         },
         "FileDigestAlgorithm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fixture;
        const auto make = c.xml;
        fixture.editXml = [make](std::string& xml) { xml = make(xml); };
        const auto reading = Read(fixture.Make(ScratchFolder() / "hostile.intunewin"), ScratchFolder() / "read");
        EXPECT_FALSE(reading.extracted);
        ASSERT_EQ(reading.problems.size(), 1U);
        EXPECT_NE(reading.problems[0].find(c.said), std::string::npos) << reading.problems[0];
        EXPECT_TRUE(Tree(ScratchFolder() / "read").empty());
    }
}

TEST(IntuneWinReader, WhatIsNoZipIsNotReadAsContent)
{
    WriteBytes(ScratchFolder() / "plain.intunewin", "MZ not a zip at all");
    for (const fs::path& path : {ScratchFolder() / "plain.intunewin", ScratchFolder() / "missing.intunewin"}) {
        const auto reading = Read(path, ScratchFolder() / "read");
        EXPECT_NE(reading.failure.find("not Intune content"), std::string::npos) << reading.failure;
        EXPECT_NE(reading.failure.find(path.filename().string()), std::string::npos) << reading.failure;
        EXPECT_FALSE(reading.extracted);
    }
}

TEST(IntuneWinReader, StopLeavesNothingInTheFolder)
{
    Fixture fixture;
    fixture.innerFiles[0].second = RandomBytes(std::size_t{3} << 20, 4);
    const fs::path content = fixture.Make(ScratchFolder() / "VeskorEndpoint.intunewin");
    for (const double at : {0.1, 0.7}) {
        SCOPED_TRACE(at);
        const fs::path folder = ScratchFolder() / "read";
        fs::create_directories(folder);
        const auto reading = IntuneWin::ReadContent(content.string(), folder.string(), [&](auto done, auto total) {
            return static_cast<double>(done) < at * static_cast<double>(total);
        });
        EXPECT_FALSE(reading.extracted);
        ASSERT_EQ(reading.problems.size(), 1U);
        EXPECT_NE(reading.problems[0].find("stopped"), std::string::npos) << reading.problems[0];
        EXPECT_TRUE(Tree(folder).empty());
    }
}

}  // namespace
