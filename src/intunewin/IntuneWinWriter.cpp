#include "intunewin/IntuneWinWriter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <openssl/crypto.h>
#include <zip.h>

#include "intunewin/ContentCipher.h"
#include "intunewin/ContentDescription.h"
#include "intunewin/ContentKeys.h"
#include "intunewin/ZipArchive.h"

namespace IntuneWin {

namespace {

namespace fs = std::filesystem;

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileClose>;

// The files a write made, removed unless it went through to its end.
class MadeFiles {
public:
    MadeFiles() = default;
    MadeFiles(const MadeFiles&) = delete;
    MadeFiles& operator=(const MadeFiles&) = delete;
    ~MadeFiles()
    {
        std::error_code ignored;
        for (const auto& path : paths)
            fs::remove(path, ignored);
    }
    void Add(const std::string& path) { paths.push_back(path); }
    void Keep(const std::string& path) { std::erase(paths, path); }

private:
    std::vector<std::string> paths;
};

WriteOutcome Failure(const std::string& target, int error, const std::string& what)
{
    if (error == ECANCELED)
        return {ECANCELED, "Writing the Intune content " + target + " was stopped."};
    return {error, "Could not write the Intune content " + target + ": " + what + "."};
}

// A new file for this process alone: `x` never opens what is already at the name, a link
// included.
FileHandle CreateExclusive(const std::string& path, MadeFiles& made, int& error)
{
    FileHandle file(std::fopen(path.c_str(), "wbx"));
    if (!file) {
        error = errno;
        return file;
    }
    made.Add(path);
    std::error_code code;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, code);
    error = code.value();
    return error == 0 ? std::move(file) : FileHandle();
}

// The inner ZIP: the setup file alone, stored. A package is already compressed by the
// archiver, so deflating it again would cost a full compression pass for nothing.
WriteOutcome WriteInnerZip(const std::string& setupPath, const std::string& setupName, const std::string& inner,
                           const std::string& target, MadeFiles& made, const ProgressSpan& span)
{
    int code = 0;
    ZipHandle archive(zip_open(inner.c_str(), ZIP_CREATE | ZIP_EXCL, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const WriteOutcome failure =
            Failure(target, ZipErrorCode(&error), "creating " + inner + ": " + ZipErrorText(&error));
        zip_error_fini(&error);
        return failure;
    }
    made.Add(inner);
    zip_source_t* source = zip_source_file_create(setupPath.c_str(), 0, -1, zip_get_error(archive.get()));
    if (source == nullptr)
        return Failure(target, ZipErrorCode(zip_get_error(archive.get())),
                       "opening " + setupPath + ": " + ZipErrorText(zip_get_error(archive.get())));
    const zip_int64_t index = zip_file_add(archive.get(), setupName.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return Failure(target, ZipErrorCode(zip_get_error(archive.get())),
                       "adding the setup file: " + ZipErrorText(zip_get_error(archive.get())));
    }
    const ZipProgress progress(archive.get(), span);
    if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0 ||
        zip_close(archive.get()) != 0)
        return Failure(target, ZipErrorCode(zip_get_error(archive.get())),
                       "writing " + inner + ": " + ZipErrorText(zip_get_error(archive.get())));
    static_cast<void>(archive.release());
    return progress.Stopped() ? Failure(target, ECANCELED, {}) : WriteOutcome{};
}

// The errno of a failed stdio call, EIO when it set none.
int StdioError()
{
    return errno != 0 ? errno : EIO;
}

// The content file: a placeholder for the MAC, then the IV and the inner ZIP encrypted
// with fresh keys, then the MAC in the placeholder's place. Fills `description` with all
// but the setup file's names.
WriteOutcome EncryptInnerZip(const std::string& inner, const std::string& content, const std::string& target,
                             MadeFiles& made, const ProgressSpan& span, ContentDescription& description)
{
    const FileHandle plain(std::fopen(inner.c_str(), "rb"));
    if (!plain)
        return Failure(target, StdioError(), "reading " + inner + ": " + std::strerror(StdioError()));
    std::error_code code;
    const std::uint64_t innerSize = fs::file_size(inner, code);
    if (code)
        return Failure(target, code.value(), "reading " + inner + ": " + code.message());
    int error = 0;
    FileHandle encrypted = CreateExclusive(content, made, error);
    if (!encrypted)
        return Failure(target, error, "creating " + content + ": " + std::strerror(error));
    ContentKeys keys;
    if (!keys.Generate())
        return Failure(target, EIO, "OpenSSL's random generator gave no keys");

    const std::array<unsigned char, ContentKeys::kMacSize> placeholder{};
    const auto write = [&](const unsigned char* bytes, std::size_t size) {
        errno = 0;
        return std::fwrite(bytes, 1, size, encrypted.get()) == size ? 0 : StdioError();
    };
    const auto read = [&](unsigned char* into, std::size_t size) -> std::ptrdiff_t {
        errno = 0;
        const std::size_t got = std::fread(into, 1, size, plain.get());
        return got == 0 && std::ferror(plain.get()) != 0 ? -StdioError() : static_cast<std::ptrdiff_t>(got);
    };
    const auto keepGoing = [&](std::uint64_t done) {
        const double fraction = innerSize == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(innerSize);
        return span.keepGoing(span.base + static_cast<std::uint64_t>(fraction * static_cast<double>(span.span)));
    };
    if (const int failed = write(placeholder.data(), placeholder.size()); failed != 0)
        return Failure(target, failed, "writing " + content + ": " + std::strerror(failed));
    const CipherOutcome cipher = EncryptContent(keys, read, write, keepGoing);
    if (cipher.error != 0)
        return Failure(target, cipher.error, cipher.reason + ": " + std::strerror(cipher.error));
    errno = 0;
    if (std::fseek(encrypted.get(), 0, SEEK_SET) != 0 ||
        write(reinterpret_cast<const unsigned char*>(cipher.mac.data()), cipher.mac.size()) != 0 ||
        std::fclose(encrypted.release()) != 0)
        return Failure(target, StdioError(), "writing " + content + ": " + std::strerror(StdioError()));

    description.unencryptedContentSize = cipher.plainSize;
    description.fileName = kContentFileName;
    description.encryptionKey.assign(keys.encryptionKey.begin(), keys.encryptionKey.end());
    description.macKey.assign(keys.macKey.begin(), keys.macKey.end());
    description.iv.assign(keys.iv.begin(), keys.iv.end());
    description.mac = cipher.mac;
    description.profileIdentifier = kProfileIdentifier;
    description.fileDigest = cipher.digest;
    description.fileDigestAlgorithm = kDigestAlgorithm;
    return {};
}

// The outer ZIP, written over the claimed, empty target: the content stored (it is
// ciphertext, which does not compress) and its description.
WriteOutcome WriteOuterZip(const std::string& content, const ContentDescription& description, const std::string& target,
                           const ProgressSpan& span)
{
    int code = 0;
    ZipHandle archive(zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        WriteOutcome failure = Failure(target, ZipErrorCode(&error), "opening it: " + ZipErrorText(&error));
        zip_error_fini(&error);
        return failure;
    }
    zip_error_t* error = zip_get_error(archive.get());
    zip_source_t* source = zip_source_file_create(content.c_str(), 0, -1, error);
    if (source == nullptr)
        return Failure(target, ZipErrorCode(error), "opening " + content + ": " + ZipErrorText(error));
    const zip_int64_t index = zip_file_add(archive.get(), std::string(kContentEntry).c_str(), source, 0);
    if (index < 0) {
        zip_source_free(source);
        return Failure(target, ZipErrorCode(error), "adding the content: " + ZipErrorText(error));
    }
    if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
        return Failure(target, ZipErrorCode(error), "adding the content: " + ZipErrorText(error));

    // The text holds the keys: it is wiped once libzip has written it.
    std::string xml = DescriptionXml(description);
    const std::unique_ptr<std::string, void (*)(std::string*)> wipe(
        &xml, [](std::string* text) { OPENSSL_cleanse(text->data(), text->size()); });
    zip_source_t* xmlSource = zip_source_buffer(archive.get(), xml.data(), xml.size(), 0);
    if (xmlSource == nullptr)
        return Failure(target, ZipErrorCode(error), "adding the description: " + ZipErrorText(error));
    if (zip_file_add(archive.get(), std::string(kDescriptionEntry).c_str(), xmlSource, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(xmlSource);
        return Failure(target, ZipErrorCode(error), "adding the description: " + ZipErrorText(error));
    }
    const ZipProgress progress(archive.get(), span);
    if (zip_close(archive.get()) != 0)
        return Failure(target, ZipErrorCode(error), "writing it: " + ZipErrorText(error));
    static_cast<void>(archive.release());
    return progress.Stopped() ? Failure(target, ECANCELED, {}) : WriteOutcome{};
}

}  // namespace

WriteOutcome WriteContent(const std::string& setupPath, const std::string& setupName, const std::string& target,
                          const std::function<bool(std::uint64_t done, std::uint64_t total)>& keepGoing)
{
    if (const std::string problem = SetupNameProblem(setupName); !problem.empty())
        return Failure(target, EINVAL, "the setup file's name " + problem);
    std::error_code code;
    const std::uint64_t setupSize = fs::file_size(setupPath, code);
    if (code)
        return Failure(target, code.value(), "reading " + setupPath + ": " + code.message());
    // Three passes over about the setup's size each: zipping, encrypting, zipping again.
    const std::uint64_t total = 3 * setupSize;
    const auto report = [&](std::uint64_t done) { return keepGoing(std::min(done, total), total); };

    MadeFiles made;
    int error = 0;
    // The target is claimed first, empty and for this user alone; libzip then writes the
    // archive to a file of the same mode beside it and renames that over it.
    if (!CreateExclusive(target, made, error))
        return Failure(target, error, "creating it: " + std::string(std::strerror(error)));

    const std::string inner = target + ".setup.zip";
    if (WriteOutcome outcome = WriteInnerZip(setupPath, setupName, inner, target, made, {0, setupSize, report});
        !outcome)
        return outcome;

    ContentDescription description;
    const std::string content = target + ".content";
    if (WriteOutcome outcome =
            EncryptInnerZip(inner, content, target, made, {setupSize, setupSize, report}, description);
        !outcome)
        return outcome;
    description.name = setupName;
    description.setupFile = setupName;
    if (WriteOutcome outcome = WriteOuterZip(content, description, target, {2 * setupSize, setupSize, report, 0.5});
        !outcome)
        return outcome;
    made.Keep(target);
    return {};
}

}  // namespace IntuneWin
