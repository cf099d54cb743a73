#include "intunewin/IntuneWinReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <zip.h>

#include "intunewin/ContentCipher.h"
#include "intunewin/ContentDescription.h"
#include "intunewin/ZipArchive.h"

namespace IntuneWin {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlockSize = 16;
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileClose>;

// A file made in the reader's folder, removed again unless kept.
class FolderFile {
public:
    explicit FolderFile(std::string path) : path(std::move(path)) {}
    FolderFile(const FolderFile&) = delete;
    FolderFile& operator=(const FolderFile&) = delete;
    ~FolderFile()
    {
        if (!kept) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
    // Creates it, never over anything already at its name: 0, or the system error code.
    int Create()
    {
        file.reset(std::fopen(path.c_str(), "wbx"));
        return file ? 0 : errno;
    }
    std::FILE* Stream() const { return file.get(); }
    // Closes it after its last write: 0, or the system error code.
    int Close()
    {
        errno = 0;
        const int failed = std::fclose(file.release());
        return failed == 0 ? 0 : (errno != 0 ? errno : EIO);
    }
    void Keep() { kept = true; }
    const std::string& Path() const { return path; }

private:
    std::string path;
    FileHandle file;
    bool kept = false;
};

std::string Hex(const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const char byte : bytes) {
        text += kDigits[static_cast<unsigned char>(byte) >> 4];
        text += kDigits[static_cast<unsigned char>(byte) & 0xF];
    }
    return text;
}

// Reads an entry of an open archive piece by piece, keeping libzip's reason for a failure
// (a CRC that differs, a short entry).
class EntryReader {
public:
    EntryReader(zip_t* archive, zip_uint64_t index) : file(zip_fopen_index(archive, index, 0))
    {
        if (!file)
            problem = ZipErrorText(zip_get_error(archive));
    }
    bool Opened() const { return static_cast<bool>(file); }
    std::ptrdiff_t Read(unsigned char* into, std::size_t size)
    {
        const zip_int64_t got = zip_fread(file.get(), into, size);
        if (got < 0) {
            problem = ZipErrorText(zip_file_get_error(file.get()));
            return -EIO;
        }
        return static_cast<std::ptrdiff_t>(got);
    }
    const std::string& Problem() const { return problem; }

private:
    ZipFileHandle file;
    std::string problem;
};

// The entry `index` of `archive`, whole, when it is at most `limit` bytes.
std::optional<std::string> SmallEntry(zip_t* archive, zip_uint64_t index, std::size_t limit, std::string& problem)
{
    zip_stat_t status;
    if (zip_stat_index(archive, index, 0, &status) != 0 || (status.valid & ZIP_STAT_SIZE) == 0) {
        problem = ZipErrorText(zip_get_error(archive));
        return std::nullopt;
    }
    if (status.size > limit) {
        problem = "it is larger than " + std::to_string(limit) + " bytes";
        return std::nullopt;
    }
    EntryReader reader(archive, index);
    std::string text(static_cast<std::size_t>(status.size), '\0');
    std::size_t filled = 0;
    while (reader.Opened() && filled < text.size()) {
        const auto got = reader.Read(reinterpret_cast<unsigned char*>(text.data() + filled), text.size() - filled);
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (!reader.Opened() || filled != text.size()) {
        problem = reader.Problem().empty() ? "it is shorter than its listed size" : reader.Problem();
        return std::nullopt;
    }
    return text;
}

// The content's size for a plain content of `plainSize` bytes: the MAC, the IV and the
// ciphertext, which PKCS#7 padding makes one to sixteen bytes longer than the plain text.
std::uint64_t EncryptedSize(std::uint64_t plainSize)
{
    return ContentKeys::kMacSize + ContentKeys::kIvSize + (plainSize / kBlockSize + 1) * kBlockSize;
}

struct Progress {
    std::uint64_t total = 0;
    const std::function<bool(std::uint64_t, std::uint64_t)>& keepGoing;
    bool stopped = false;
    bool operator()(std::uint64_t done)
    {
        stopped = stopped || !keepGoing(std::min(done, total), total);
        return !stopped;
    }
};

// Decrypts the content entry into `inner`, checking the MAC, the padding, the size and the
// digest against `description`. False after adding the problem to `reading`.
bool DecryptEntry(zip_t* archive, zip_uint64_t index, const ContentDescription& description, FolderFile& inner,
                  Progress& progress, ContentReading& reading)
{
    EntryReader reader(archive, index);
    if (!reader.Opened()) {
        reading.problems.push_back("the encrypted content cannot be read: " + reader.Problem());
        return false;
    }
    if (const int error = inner.Create(); error != 0) {
        reading.problems.push_back("cannot create " + inner.Path() + ": " + std::strerror(error));
        return false;
    }
    const auto read = [&](unsigned char* into, std::size_t size) { return reader.Read(into, size); };
    const auto write = [&](const unsigned char* bytes, std::size_t size) {
        errno = 0;
        return std::fwrite(bytes, 1, size, inner.Stream()) == size ? 0 : (errno != 0 ? errno : EIO);
    };
    const DecryptOutcome outcome = DecryptContent(description.encryptionKey, description.macKey, read, write,
                                                  [&](std::uint64_t done) { return progress(done); });
    const int closed = inner.Close();
    if (outcome.error == ECANCELED) {
        reading.problems.emplace_back("stopped before the content was checked");
        return false;
    }
    if (outcome.error != 0 && outcome.error != EBADMSG) {
        reading.problems.push_back(outcome.reason + " failed: " +
                                   (reader.Problem().empty() ? std::strerror(outcome.error) : reader.Problem()));
        return false;
    }
    if (outcome.storedMac.empty()) {
        reading.problems.push_back(outcome.reason);
        return false;
    }
    if (!MacsEqual(outcome.storedMac, description.mac)) {
        reading.problems.emplace_back("the MAC at the head of the encrypted content differs from Detection.xml's Mac");
        return false;
    }
    if (!MacsEqual(outcome.mac, description.mac)) {
        reading.problems.emplace_back(
            "the MAC does not match: HMAC-SHA256 over the IV and the ciphertext differs "
            "from Detection.xml's Mac, so the content is not the one written");
        return false;
    }
    if (outcome.storedIv != description.iv) {
        reading.problems.emplace_back("the IV after the MAC differs from Detection.xml's InitializationVector");
        return false;
    }
    reading.checks.emplace_back("MAC: HMAC-SHA256 over the IV and the ciphertext matches Detection.xml's Mac");
    if (outcome.error == EBADMSG) {
        reading.problems.push_back(outcome.reason);
        return false;
    }
    if (closed != 0) {
        reading.problems.push_back("cannot write " + inner.Path() + ": " + std::strerror(closed));
        return false;
    }
    if (outcome.plainSize != description.unencryptedContentSize) {
        reading.problems.push_back("the decrypted inner ZIP has " + std::to_string(outcome.plainSize) +
                                   " bytes, not the UnencryptedContentSize " +
                                   std::to_string(description.unencryptedContentSize));
        return false;
    }
    if (outcome.digest != description.fileDigest) {
        reading.problems.emplace_back(
            "the digest does not match: the decrypted inner ZIP's SHA-256 differs from "
            "Detection.xml's FileDigest");
        return false;
    }
    reading.checks.emplace_back("decrypted: AES-256-CBC with PKCS#7 padding, " + std::to_string(outcome.plainSize) +
                                " bytes as UnencryptedContentSize says, SHA-256 as FileDigest says");
    return true;
}

// Extracts the one file of the inner ZIP, which must be named as SetupFile, into `folder`.
bool ExtractSetup(const std::string& innerPath, const std::string& folder, const std::string& setupFile,
                  Progress& progress, ContentReading& reading)
{
    int code = 0;
    const ZipHandle inner(zip_open(innerPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!inner) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        reading.problems.push_back("the decrypted inner ZIP cannot be read: " + ZipErrorText(&error));
        zip_error_fini(&error);
        return false;
    }
    const zip_int64_t entries = zip_get_num_entries(inner.get(), 0);
    const char* name = entries == 1 ? zip_get_name(inner.get(), 0, ZIP_FL_ENC_RAW) : nullptr;
    if (entries != 1 || name == nullptr || name != setupFile) {
        reading.problems.push_back(
            entries == 1 && name != nullptr
                ? "the inner ZIP holds \"" + std::string(name) + "\", not the SetupFile \"" + setupFile + "\""
                : "the inner ZIP holds " + std::to_string(entries) + " entries, not the one setup file");
        return false;
    }
    zip_stat_t status;
    if (zip_stat_index(inner.get(), 0, 0, &status) != 0 || (status.valid & ZIP_STAT_SIZE) == 0) {
        reading.problems.push_back("the inner ZIP's entry cannot be read: " + ZipErrorText(zip_get_error(inner.get())));
        return false;
    }
    EntryReader reader(inner.get(), 0);
    FolderFile setup(folder + "/" + setupFile);
    if (!reader.Opened()) {
        reading.problems.push_back("the setup file in the inner ZIP cannot be read: " + reader.Problem());
        return false;
    }
    if (const int error = setup.Create(); error != 0) {
        reading.problems.push_back("cannot create " + setup.Path() + ": " + std::strerror(error));
        return false;
    }
    std::vector<unsigned char> piece(kPieceSize);
    std::uint64_t written = 0;
    for (;;) {
        const std::ptrdiff_t got = reader.Read(piece.data(), piece.size());
        if (got < 0) {
            reading.problems.push_back("the setup file in the inner ZIP cannot be read: " + reader.Problem());
            return false;
        }
        if (got == 0)
            break;
        if (std::fwrite(piece.data(), 1, static_cast<std::size_t>(got), setup.Stream()) !=
            static_cast<std::size_t>(got)) {
            reading.problems.push_back("cannot write " + setup.Path() + ": " + std::strerror(errno));
            return false;
        }
        written += static_cast<std::uint64_t>(got);
        if (!progress(reading.encryptedSize + written)) {
            reading.problems.emplace_back("stopped before the setup file was extracted");
            return false;
        }
    }
    if (const int error = setup.Close(); error != 0) {
        reading.problems.push_back("cannot write " + setup.Path() + ": " + std::strerror(error));
        return false;
    }
    reading.checks.push_back("inner ZIP: only the setup file " + setupFile + ", " + std::to_string(written) +
                             " bytes, its CRC-32 as listed");
    setup.Keep();
    return true;
}

}  // namespace

ContentReading ReadContent(const std::string& content, const std::string& folder,
                           const std::function<bool(std::uint64_t done, std::uint64_t total)>& keepGoing)
{
    ContentReading reading;
    int code = 0;
    const ZipHandle outer(zip_open(content.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!outer) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        reading.failure =
            "not Intune content: " + content + " cannot be read as a ZIP archive (" + ZipErrorText(&error) + ")";
        zip_error_fini(&error);
        return reading;
    }

    // Exactly the two entries, by their exact names: no others, no folders, no duplicates.
    const zip_int64_t entries = zip_get_num_entries(outer.get(), 0);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < std::min<zip_int64_t>(entries, 16); ++i) {
        const char* name = zip_get_name(outer.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        names.emplace_back(name == nullptr ? "" : name);
    }
    const auto contentIndex = zip_name_locate(outer.get(), std::string(kContentEntry).c_str(), ZIP_FL_ENC_RAW);
    const auto descriptionIndex = zip_name_locate(outer.get(), std::string(kDescriptionEntry).c_str(), ZIP_FL_ENC_RAW);
    if (entries != 2 || contentIndex < 0 || descriptionIndex < 0 || contentIndex == descriptionIndex) {
        std::string listed;
        for (const auto& name : names)
            listed += (listed.empty() ? "" : ", ") + name;
        reading.problems.push_back("the outer ZIP holds " + std::to_string(entries) + " entries (" + listed +
                                   "), not exactly " + std::string(kContentEntry) + " and " +
                                   std::string(kDescriptionEntry));
        return reading;
    }
    reading.checks.push_back("outer ZIP: exactly " + std::string(kContentEntry) + " and " +
                             std::string(kDescriptionEntry));

    std::string problem;
    const auto xml = SmallEntry(outer.get(), static_cast<zip_uint64_t>(descriptionIndex), kMaxDescriptionSize, problem);
    if (!xml) {
        reading.problems.push_back("Detection.xml cannot be read: " + problem);
        return reading;
    }
    auto read = ReadDescriptionXml(*xml);
    if (const auto* why = std::get_if<std::string>(&read)) {
        reading.problems.push_back(*why);
        return reading;
    }
    const auto& description = std::get<ContentDescription>(read);
    reading.name = description.name;
    reading.setupFile = description.setupFile;
    reading.unencryptedContentSize = description.unencryptedContentSize;
    reading.fileDigest = Hex(description.fileDigest);
    reading.checks.emplace_back(
        "Detection.xml: every element present once, the keys, IV, MAC and digest of their "
        "sizes, profile ProfileVersion1, digest algorithm SHA256");

    zip_stat_t status;
    if (zip_stat_index(outer.get(), static_cast<zip_uint64_t>(contentIndex), 0, &status) != 0 ||
        (status.valid & ZIP_STAT_SIZE) == 0) {
        reading.problems.push_back("the encrypted content cannot be read: " + ZipErrorText(zip_get_error(outer.get())));
        return reading;
    }
    reading.encryptedSize = status.size;
    const std::uint64_t expected = EncryptedSize(description.unencryptedContentSize);
    if (description.unencryptedContentSize > UINT64_MAX / 2 || status.size != expected) {
        reading.problems.push_back("the sizes do not match: the encrypted content has " + std::to_string(status.size) +
                                   " bytes, where an UnencryptedContentSize of " +
                                   std::to_string(description.unencryptedContentSize) + " makes " +
                                   std::to_string(expected));
        return reading;
    }
    reading.checks.push_back("sizes: " + std::to_string(status.size) + " bytes of encrypted content for " +
                             std::to_string(description.unencryptedContentSize) + " bytes of inner ZIP");

    Progress progress{reading.encryptedSize + description.unencryptedContentSize, keepGoing};
    FolderFile inner(folder + "/" + description.setupFile + ".zip");
    if (!DecryptEntry(outer.get(), static_cast<zip_uint64_t>(contentIndex), description, inner, progress, reading))
        return reading;
    reading.extracted = ExtractSetup(inner.Path(), folder, description.setupFile, progress, reading);
    return reading;
}

}  // namespace IntuneWin
