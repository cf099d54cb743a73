#include "core/SecretRedaction.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/Logging.h"
#include "support/LogLines.h"

namespace {

TEST(SecretRedaction, HidesEverySecretAttributeOfAPkcs11Uri)
{
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"pkcs11:token=t;object=k?pin-value=S3cr3t", L"pkcs11:token=t;object=k?pin-value=(hidden)"},
        {L"pkcs11:object=k?module-name=softhsm2&pin-source=file:/pin.txt&x=1",
         L"pkcs11:object=k?module-name=softhsm2&pin-source=(hidden)&x=1"},
        {L"PKCS11:token=t;PIN-VALUE=1234;object=k", L"PKCS11:token=t;PIN-VALUE=(hidden);object=k"},
        {L"pkcs11:object=k?pin%2Dvalue=1234", L"pkcs11:object=k?pin%2Dvalue=(hidden)"},
        {L"key pkcs11:object=k?pin-value=1 and pkcs11:?pin-value=2 done",
         L"key pkcs11:object=k?pin-value=(hidden) and pkcs11:?pin-value=(hidden) done"},
        {L"pin-value=not in a URI", L"pin-value=not in a URI"},
        {L"pkcs11:object=pin-value", L"pkcs11:object=pin-value"},
    };
    for (const auto& [given, shown] : cases)
        EXPECT_EQ(RedactPkcs11Secrets(given), shown) << std::string(given.begin(), given.end());
}

// Wide and narrow items alike: whatever logs a key, the file never holds its PIN.
TEST(SecretRedaction, TheLogNeverHoldsAPin)
{
    LogLines log;
    GetLogging() << "Signing key set to:" << std::wstring(L"pkcs11:object=k?pin-value=S3cr3t") << "\n";
    GetLogging() << "Found parameter: pkcs11:object=k?pin-source=/run/pin" << "\n";
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"Signing key set to: pkcs11:object=k?pin-value=(hidden) ",
                                                    "Found parameter: pkcs11:object=k?pin-source=(hidden) "}));
}

}  // namespace
