// The pkcs11 engine that Debian 12 ships has no provider form: the engine interface it needs
// is deprecated in OpenSSL 3, not gone.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "packaging/SigningKeyCheck.h"
#include "core/AsciiLowerCase.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <openssl/bio.h>
#include <openssl/decoder.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/ui.h>
#include <openssl/x509v3.h>

#include "core/PackageOptions.h"
#include "platform/TextConversion.h"

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct Pkcs12Free {
    void operator()(PKCS12* file) const { PKCS12_free(file); }
};
struct DecoderFree {
    void operator()(OSSL_DECODER_CTX* decoder) const { OSSL_DECODER_CTX_free(decoder); }
};
struct ChainFree {
    void operator()(STACK_OF(X509) * chain) const { sk_X509_pop_free(chain, X509_free); }
};
struct ProviderUnload {
    void operator()(OSSL_PROVIDER* provider) const { OSSL_PROVIDER_unload(provider); }
};
// An engine from ENGINE_by_id, initialised or not.
struct EngineHold {
    ENGINE* engine = nullptr;
    bool initialised = false;
    ~EngineHold()
    {
        if (initialised)
            ENGINE_finish(engine);
        if (engine != nullptr)
            ENGINE_free(engine);
    }
};

using Bio = std::unique_ptr<BIO, BioFree>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

constexpr std::wstring_view kTokenKey = L"pkcs11:";

// OpenSSL's own reason for the last failure, its error queue emptied.
std::wstring OpenSslReason()
{
    const unsigned long error = ERR_peek_last_error();
    const char* reason = ERR_reason_error_string(error);
    ERR_clear_error();
    return Platform::WidenHostText(reason != nullptr ? reason : "no reason given");
}

std::wstring Text(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return Platform::WidenHostText(std::string(data, size > 0 ? static_cast<std::size_t>(size) : 0));
}

std::wstring Subject(X509* certificate)
{
    const Bio text(BIO_new(BIO_s_mem()));
    X509_NAME_print_ex(text.get(), X509_get_subject_name(certificate), 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    return Text(text.get());
}

std::wstring Time(const ASN1_TIME* time)
{
    const Bio text(BIO_new(BIO_s_mem()));
    ASN1_TIME_print(text.get(), time);
    return Text(text.get());
}

PreflightProblem Problem(PreflightSubject subject, std::wstring sentence)
{
    return {subject, std::move(sentence)};
}

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> ReadAll(const std::wstring& path)
{
    const Bio file(BIO_new_file(Platform::NarrowHostText(path).c_str(), "rb"));
    if (!file)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    for (int read; (read = BIO_read(file.get(), buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(read));
    return bytes;
}

Bio MemoryBio(const std::string& bytes)
{
    return Bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// The certificate is the key's, allows code signing and is valid now.
std::optional<PreflightProblem> CheckCertificate(X509* certificate, EVP_PKEY* key, const std::wstring& where)
{
    const std::wstring subject = Subject(certificate);
    if (key != nullptr && X509_check_private_key(certificate, key) != 1) {
        ERR_clear_error();
        return Problem(PreflightSubject::SigningCertificate, L"The signing certificate " + subject + L" in " + where +
                                                                 L" does not belong to the signing key.");
    }
    // Without an extended key usage a certificate serves every purpose.
    const std::uint32_t usage = X509_get_extended_key_usage(certificate);
    if (usage != UINT32_MAX && (usage & XKU_CODE_SIGN) == 0)
        return Problem(PreflightSubject::SigningCertificate,
                       L"The signing certificate " + subject + L" in " + where + L" is not meant for code signing.");
    if (X509_cmp_current_time(X509_get0_notAfter(certificate)) <= 0)
        return Problem(PreflightSubject::SigningCertificate, L"The signing certificate " + subject + L" in " + where +
                                                                 L" expired on " +
                                                                 Time(X509_get0_notAfter(certificate)) + L".");
    if (X509_cmp_current_time(X509_get0_notBefore(certificate)) >= 0)
        return Problem(PreflightSubject::SigningCertificate, L"The signing certificate " + subject + L" in " + where +
                                                                 L" is not valid before " +
                                                                 Time(X509_get0_notBefore(certificate)) + L".");
    return std::nullopt;
}

std::optional<PreflightProblem> CheckPkcs12(const std::wstring& path, const std::string& password)
{
    // Files made by older tools protect the key with algorithms OpenSSL 3 keeps apart. The
    // provider stays loaded for the process's life and is unloaded at its end (before
    // OpenSSL's own clean-up, which was set up first), so nothing of it is left behind.
    static const std::unique_ptr<OSSL_PROVIDER, ProviderUnload> legacy(OSSL_PROVIDER_try_load(nullptr, "legacy", 1));
    const std::optional<std::string> bytes = ReadAll(path);
    if (!bytes)
        return Problem(PreflightSubject::SigningFile, L"The PKCS#12 file " + path + L" cannot be read.");
    const Bio in = MemoryBio(*bytes);
    const std::unique_ptr<PKCS12, Pkcs12Free> file(d2i_PKCS12_bio(in.get(), nullptr));
    if (!file) {
        ERR_clear_error();
        return Problem(PreflightSubject::SigningFile, L"The file " + path + L" is not a PKCS#12 file.");
    }
    const char* pass = password.c_str();
    if (PKCS12_verify_mac(file.get(), pass, -1) != 1) {
        // A file made without a password takes none at all.
        if (!password.empty() || PKCS12_verify_mac(file.get(), nullptr, 0) != 1) {
            ERR_clear_error();
            return Problem(PreflightSubject::SigningPassword,
                           L"The PKCS#12 file " + path + L" does not open with the password given.");
        }
        pass = nullptr;
    }
    EVP_PKEY* rawKey = nullptr;
    X509* rawCertificate = nullptr;
    STACK_OF(X509)* rawChain = nullptr;
    const int parsed = PKCS12_parse(file.get(), pass, &rawKey, &rawCertificate, &rawChain);
    const Key key(rawKey);
    const Certificate certificate(rawCertificate);
    const std::unique_ptr<STACK_OF(X509), ChainFree> chain(rawChain);
    if (parsed != 1)
        return Problem(PreflightSubject::SigningFile,
                       L"The PKCS#12 file " + path + L" cannot be read: " + OpenSslReason() + L".");
    if (!key)
        return Problem(PreflightSubject::SigningKey, L"The PKCS#12 file " + path + L" holds no private key.");
    if (!certificate)
        return Problem(PreflightSubject::SigningCertificate, L"The PKCS#12 file " + path + L" holds no certificate.");
    return CheckCertificate(certificate.get(), key.get(), path);
}

// Hands the password over, never asks for one: without a password an encrypted key does
// not open.
int PasswordCallback(char* buffer, int size, int, void* password)
{
    const std::string& text = *static_cast<const std::string*>(password);
    if (text.empty() || text.size() > static_cast<std::size_t>(size))
        return 0;
    std::copy(text.begin(), text.end(), buffer);
    return static_cast<int>(text.size());
}

// The first certificate in a PEM or DER file.
Certificate ReadCertificate(const std::string& bytes)
{
    Certificate certificate(PEM_read_bio_X509(MemoryBio(bytes).get(), nullptr, nullptr, nullptr));
    if (!certificate)
        certificate.reset(d2i_X509_bio(MemoryBio(bytes).get(), nullptr));
    ERR_clear_error();
    return certificate;
}

std::optional<PreflightProblem> ReadKeyFile(const std::wstring& path, const std::string& password, Key& key)
{
    const std::optional<std::string> bytes = ReadAll(path);
    if (!bytes)
        return Problem(PreflightSubject::SigningFile, L"The key file " + path + L" cannot be read.");
    const bool pem = bytes->find("-----BEGIN ") != std::string::npos;
    if (pem && bytes->find("PRIVATE KEY-----") == std::string::npos)
        return Problem(PreflightSubject::SigningKey,
                       L"The key file " + path + L" holds no private key" +
                           (bytes->find("CERTIFICATE-----") != std::string::npos ? L", only a certificate." : L"."));
    bool opened = false;
    if (pem) {
        // The key may follow the certificates in one file: the reader skips to it.
        std::string pass = password;
        key.reset(PEM_read_bio_PrivateKey(MemoryBio(*bytes).get(), nullptr, PasswordCallback, &pass));
        opened = key != nullptr;
    } else {
        EVP_PKEY* decoded = nullptr;
        // Any other form OpenSSL reads a key in (DER, PVK); never a prompt for the password.
        const std::unique_ptr<OSSL_DECODER_CTX, DecoderFree> decoder(
            OSSL_DECODER_CTX_new_for_pkey(&decoded, nullptr, nullptr, nullptr, EVP_PKEY_KEYPAIR, nullptr, nullptr));
        if (!decoder)
            return Problem(PreflightSubject::SigningKey,
                           L"The key file " + path + L" cannot be read: " + OpenSslReason());
        OSSL_DECODER_CTX_set_passphrase(decoder.get(), reinterpret_cast<const unsigned char*>(password.data()),
                                        password.size());
        const bool read = OSSL_DECODER_from_bio(decoder.get(), MemoryBio(*bytes).get()) == 1;
        key.reset(decoded);
        opened = read && key;
    }
    if (opened) {
        ERR_clear_error();
        return std::nullopt;
    }
    const std::wstring reason = OpenSslReason();
    if (bytes->find("ENCRYPTED") != std::string::npos)
        return Problem(PreflightSubject::SigningPassword,
                       L"The key file " + path + L" does not open with the password given.");
    return Problem(PreflightSubject::SigningKey,
                   L"The key file " + path + L" holds no private key that OpenSSL reads (" + reason + L").");
}

std::optional<PreflightProblem> CheckTokenKey(const PackageOptions& options, Key& key)
{
    ENGINE_load_builtin_engines();
    EngineHold hold;
    hold.engine = ENGINE_by_id("pkcs11");
    if (hold.engine == nullptr) {
        ERR_clear_error();
        return Problem(PreflightSubject::SigningEngine,
                       L"A key on a token needs OpenSSL's pkcs11 engine, which is not installed (Debian package "
                       L"libengine-pkcs11-openssl).");
    }
    // The engine loads the module only when it first needs it, and then says nothing of why.
    const std::string module = Platform::NarrowHostText(options.GetSignModule());
    if (!Bio(BIO_new_file(module.c_str(), "rb"))) {
        ERR_clear_error();
        return Problem(PreflightSubject::SigningEngine,
                       L"The token's PKCS#11 module " + options.GetSignModule() + L" cannot be read.");
    }
    // Quiet: its own messages would go to standard error, beside the run's.
    ENGINE_ctrl_cmd_string(hold.engine, "QUIET", nullptr, 0);
    hold.initialised =
        ENGINE_ctrl_cmd_string(hold.engine, "MODULE_PATH", module.c_str(), 0) == 1 && ENGINE_init(hold.engine) == 1;
    if (!hold.initialised)
        return Problem(PreflightSubject::SigningEngine, L"The token's PKCS#11 module " + options.GetSignModule() +
                                                            L" cannot be loaded: " + OpenSslReason() + L".");
    if (!options.GetSignPassword().empty() &&
        ENGINE_ctrl_cmd_string(hold.engine, "PIN", options.GetSignPassword().c_str(), 0) != 1)
        return Problem(PreflightSubject::SigningEngine,
                       L"The pkcs11 engine does not take a PIN: " + OpenSslReason() + L".");
    // No prompt: a missing or wrong PIN is a refusal, not a question on the terminal.
    key.reset(ENGINE_load_private_key(hold.engine, Platform::NarrowHostText(options.GetSignKey()).c_str(),
                                      const_cast<UI_METHOD*>(UI_null()), nullptr));
    if (!key) {
        ERR_clear_error();
        return Problem(PreflightSubject::SigningPassword, L"The key " + options.GetSignKey() +
                                                              L" does not open with the PIN given, or is not on the "
                                                              L"token of the module " +
                                                              options.GetSignModule() + L".");
    }
    return std::nullopt;
}

}  // namespace

std::optional<PreflightProblem> CheckSigningKey(const PackageOptions& options)
{
    ERR_clear_error();
    if (!options.GetSignPkcs12().empty())
        return CheckPkcs12(options.GetSignPkcs12(), options.GetSignPassword());
    Key key;
    const bool token = AsciiLowerCase(options.GetSignKey()).starts_with(kTokenKey);
    if (auto problem =
            token ? CheckTokenKey(options, key) : ReadKeyFile(options.GetSignKey(), options.GetSignPassword(), key))
        return problem;
    const std::wstring& path = options.GetSignCertificate();
    const std::optional<std::string> bytes = ReadAll(path);
    if (!bytes)
        return Problem(PreflightSubject::SigningFile, L"The certificate file " + path + L" cannot be read.");
    const Certificate certificate = ReadCertificate(*bytes);
    if (!certificate)
        return Problem(PreflightSubject::SigningCertificate,
                       L"The certificate file " + path + L" holds no certificate.");
    return CheckCertificate(certificate.get(), key.get(), path);
}
