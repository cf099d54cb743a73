#include "cli/UrlCracking.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlCracking, SplitsSchemeCredentialsHostPortPathAndExtra)
{
    struct Case {
        std::wstring url;
        UrlScheme scheme;
        std::wstring host;
        unsigned port;
        std::wstring user, password, path, extra;
    };
    const Case cases[] = {
        {L"http://server", UrlScheme::Http, L"server", 80, L"", L"", L"", L""},
        {L"HTTPS://Server:8443/", UrlScheme::Https, L"Server", 8443, L"", L"", L"/", L""},
        {L"http://server/updates/x?y=1#top", UrlScheme::Http, L"server", 80, L"", L"", L"/updates/x", L"?y=1#top"},
        {L"http://server?y", UrlScheme::Http, L"server", 80, L"", L"", L"", L"?y"},
        {L"http://server#top", UrlScheme::Http, L"server", 80, L"", L"", L"", L"#top"},
        {L"ftp://ann:s3cret@files.example:2121/pub", UrlScheme::Ftp, L"files.example", 2121, L"ann", L"s3cret", L"/pub",
         L""},
        {L"http://ann@server", UrlScheme::Http, L"server", 80, L"ann", L"", L"", L""},
        {L"http://[fe80::1]:8080/x", UrlScheme::Http, L"[fe80::1]", 8080, L"", L"", L"/x", L""},
        {L"http://server:80abc/x", UrlScheme::Http, L"server", 80, L"", L"", L"/x", L""},
        {L"http://server:/x", UrlScheme::Http, L"server", 80, L"", L"", L"/x", L""},
        {L"http:/only/a/path", UrlScheme::Http, L"", 80, L"", L"", L"/only/a/path", L""},
        {L"socks:proxy", UrlScheme::Socks, L"proxy", 1080, L"", L"", L"", L""},
        {L"mailto:someone@example.org", UrlScheme::Mailto, L"example.org", 0, L"someone", L"", L"", L""},
        {L"file://server/share/a?b#c", UrlScheme::File, L"", 0, L"", L"", L"server/share/a?b#c", L""},
        {L"gopher://h", UrlScheme::Gopher, L"h", 70, L"", L"", L"", L""},
        {L"ldap://directory", UrlScheme::Unknown, L"directory", 0, L"", L"", L"", L""},
        {L"http://h%41st/%7Euser/caf%C3%A9", UrlScheme::Http, L"hAst", 80, L"", L"", L"/~user/caf\u00E9", L""},
    };
    for (const auto& c : cases) {
        const auto parts = CrackUrl(c.url);
        ASSERT_TRUE(parts) << std::string(c.url.begin(), c.url.end());
        EXPECT_EQ(parts->scheme, c.scheme);
        EXPECT_EQ(parts->hostName, c.host);
        EXPECT_EQ(parts->port, c.port);
        EXPECT_EQ(parts->userName, c.user);
        EXPECT_EQ(parts->password, c.password);
        EXPECT_EQ(parts->urlPath, c.path);
        EXPECT_EQ(parts->extraInfo, c.extra);
    }
}

TEST(UrlCracking, RefusesWhatItCannotRead)
{
    const std::wstring refused[] = {
        L"",
        L"server",
        L"server/path:x",
        L"server?x:y",
        L"http://:secret@server",
        L"http://a@b@server",
        L"mailto://someone",
        L"http://server:65536/",
        L"http://server:" + std::wstring(129, L'1'),
        L"http://server/%zz",
        L"http://server/%4",
        L"http://server/%00",
        L"http://server?%",
        L"http://ann%2@server",
        std::wstring(33, L'a').append(L"://server"),
        L"http://" + std::wstring(257, L'h'),
        L"http://server/" + std::wstring(2048, L'p'),
    };
    for (const auto& url : refused)
        EXPECT_FALSE(CrackUrl(url)) << std::string(url.begin(), url.begin() + std::min<std::size_t>(url.size(), 40));
}

TEST(UrlCracking, LimitsAllowTheLongestComponents)
{
    const auto parts =
        CrackUrl(std::wstring(32, L'a').append(L"://").append(256, L'h').append(L"/").append(2047, L'p'));
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, UrlScheme::Unknown);
    EXPECT_EQ(parts->hostName.size(), 256u);
    EXPECT_EQ(parts->urlPath.size(), 2048u);
}

}  // namespace
