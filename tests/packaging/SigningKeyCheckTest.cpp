// The signing key, its password or PIN and its certificate, checked before any work, with a
// throw-away authority: every kind of key that signs passes, and each way it would fail the
// signature after the whole build is named, with what to correct.
#include "packaging/SigningKeyCheck.h"

#include <optional>

#include "core/PackageOptions.h"
#include "packaging/PackagingTestSupport.h"
#include "platform/TextConversion.h"
#include "support/SigningFixture.h"

namespace {

using namespace PackagingTest;

class SigningKeyCheck : public testing::Test {
protected:
    void SetUp() override { fixture.emplace(ScratchFolder() / "keys"); }

    static PackageOptions Options(const fs::path& pkcs12, const fs::path& certificate, const std::string& key,
                                  const std::string& password, const std::string& module = SigningFixture::kTokenModule)
    {
        PackageOptions options;
        options.SetSignPkcs12(pkcs12.wstring());
        options.SetSignCertificate(certificate.wstring());
        options.SetSignKey(Platform::WidenHostText(key));
        if (key.starts_with("pkcs11:"))
            options.SetSignModule(Platform::WidenHostText(module));
        options.SetSignPassword(password);
        return options;
    }

    std::optional<SigningFixture> fixture;
};

TEST_F(SigningKeyCheck, EveryKindOfKeyThatSignsPasses)
{
    const std::string password = SigningFixture::kPassword;
    const struct {
        const char* name;
        PackageOptions options;
    } cases[] = {
        {"PKCS#12 file", Options(fixture->pkcs12, {}, "", password)},
        {"PEM certificate and key", Options({}, fixture->certificate, fixture->key.string(), "")},
        {"PEM certificate and encrypted key",
         Options({}, fixture->certificate, fixture->encryptedKey.string(), password)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto problem = CheckSigningKey(c.options);
        EXPECT_FALSE(problem) << Platform::NarrowHostText(problem->sentence);
    }
}

TEST_F(SigningKeyCheck, EachFaultIsNamedWithWhatToCorrect)
{
    const std::string password = SigningFixture::kPassword;
    const fs::path garbage = fixture->folder / "garbage.p12";
    WriteBytes(garbage, "not a PKCS#12 file");
    const struct {
        const char* name;
        PackageOptions options;
        PreflightSubject subject;
        std::string sentence;
    } cases[] = {
        {"a wrong PKCS#12 password", Options(fixture->pkcs12, {}, "", "not the password"),
         PreflightSubject::SigningPassword,
         "The PKCS#12 file " + fixture->pkcs12.string() + " does not open with the password given."},
        {"a file that is no PKCS#12 file", Options(garbage, {}, "", password), PreflightSubject::SigningFile,
         "The file " + garbage.string() + " is not a PKCS#12 file."},
        {"no password for an encrypted key", Options({}, fixture->certificate, fixture->encryptedKey.string(), ""),
         PreflightSubject::SigningPassword,
         "The key file " + fixture->encryptedKey.string() + " does not open with the password given."},
        {"a wrong password for an encrypted key",
         Options({}, fixture->certificate, fixture->encryptedKey.string(), "not the password"),
         PreflightSubject::SigningPassword,
         "The key file " + fixture->encryptedKey.string() + " does not open with the password given."},
        {"a PEM file holding only a certificate, as the key",
         Options({}, fixture->certificate, fixture->certificate.string(), ""), PreflightSubject::SigningKey,
         "The key file " + fixture->certificate.string() + " holds no private key, only a certificate."},
        {"a certificate of another key", Options({}, fixture->certificate, fixture->tsaKey.string(), ""),
         PreflightSubject::SigningCertificate,
         "The signing certificate CN = Halvex Test Signer, O = Halvex Tests in " + fixture->certificate.string() +
             " does not belong to the signing key."},
        {"an expired certificate", Options({}, fixture->expiredCertificate, fixture->key.string(), ""),
         PreflightSubject::SigningCertificate, "The signing certificate "},
        {"a certificate that is not for code signing",
         Options({}, fixture->serverCertificate, fixture->key.string(), ""), PreflightSubject::SigningCertificate,
         "The signing certificate CN = Halvex Server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto problem = CheckSigningKey(c.options);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->subject, c.subject);
        const std::string sentence = Platform::NarrowHostText(problem->sentence);
        EXPECT_TRUE(sentence.starts_with(c.sentence)) << sentence;
        EXPECT_EQ(sentence.find(password), std::string::npos) << "no secret in the sentence";
    }
    // The two certificate faults say which.
    EXPECT_NE(Platform::NarrowHostText(
                  CheckSigningKey(Options({}, fixture->expiredCertificate, fixture->key.string(), ""))->sentence)
                  .find(" expired on "),
              std::string::npos);
    EXPECT_NE(Platform::NarrowHostText(
                  CheckSigningKey(Options({}, fixture->serverCertificate, fixture->key.string(), ""))->sentence)
                  .find(" is not meant for code signing."),
              std::string::npos);
}

// A key on a token, through OpenSSL's pkcs11 engine: a wrong PIN, then the right one. The
// token stays logged in for the rest of the process once its key has opened, so the wrong
// PIN comes first.
TEST_F(SigningKeyCheck, AKeyOnATokenOpensWithItsPinOnly)
{
    const std::string token = fixture->TokenKey();
    const fs::path missing = fixture->folder / "nothing.so";
    auto problem = CheckSigningKey(Options({}, fixture->certificate, token, "", missing.string()));
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->subject, PreflightSubject::SigningEngine);
    EXPECT_EQ(Platform::NarrowHostText(problem->sentence),
              "The token's PKCS#11 module " + missing.string() + " cannot be read.");
    problem = CheckSigningKey(Options({}, fixture->certificate, token, "not the PIN"));
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->subject, PreflightSubject::SigningPassword);
    EXPECT_EQ(Platform::NarrowHostText(problem->sentence),
              "The key " + token + " does not open with the PIN given, or is not on the token of the module " +
                  SigningFixture::kTokenModule + ".");
    problem = CheckSigningKey(Options({}, fixture->certificate, token, SigningFixture::kPassword));
    EXPECT_FALSE(problem) << Platform::NarrowHostText(problem->sentence);
}

}  // namespace
