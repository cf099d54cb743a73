// The installer configuration as halvex writes it and as the module finds and reads it.
#include <gtest/gtest.h>

#include "packageformat/SfxConfig.h"

namespace {

TEST(SfxConfig, WritesFiveLinesTheModuleReads)
{
    const std::string text = SfxConfigText();
    EXPECT_EQ(text,
              ";!@Install@!UTF-8!\r\nInstallPath=\"%temp%\\halvex_temp\"\r\nExecuteFile=\"setup.vbs\"\r\n"
              "Progress=\"No\"\r\n;!@InstallEnd@!");
    const auto [search, block] = FindSfxConfig("MZ module" + text + "7z archive");
    ASSERT_EQ(search, SfxConfigSearch::Found);
    EXPECT_EQ(block.start, 9u);
    EXPECT_EQ(block.end, 9u + text.size());
    const auto pairs = ParseSfxConfig(block.body);
    ASSERT_TRUE(pairs);
    EXPECT_EQ(*pairs, (SfxConfigPairs{
                          {"InstallPath", "%temp%\\halvex_temp"}, {"ExecuteFile", "setup.vbs"}, {"Progress", "No"}}));
}

// The module takes the first block in its file, up to the first end marker; a NUL byte
// inside it, or no end, and it refuses to run.
TEST(SfxConfig, FindsTheBlockTheModuleFinds)
{
    const std::string ours = SfxConfigText();
    const std::string theirs = ";!@Install@!UTF-8!\r\nExecuteFile=\"evil.bat\"\r\n;!@InstallEnd@!";
    const struct {
        const char* name;
        std::string file;
        SfxConfigSearch search;
        std::string body;
    } cases[] = {
        {"a block before ours", "MZ" + theirs + ours, SfxConfigSearch::Found, "\r\nExecuteFile=\"evil.bat\"\r\n"},
        {"an end marker inside the body ends it", "MZ;!@Install@!UTF-8!a;!@InstallEnd@!b;!@InstallEnd@!",
         SfxConfigSearch::Found, "a"},
        {"no start", "MZ module only", SfxConfigSearch::NoStart, ""},
        {"no end", "MZ;!@Install@!UTF-8!\r\nExecuteFile=\"x\"", SfxConfigSearch::Unterminated, ""},
        {"a NUL byte before the end", std::string("MZ;!@Install@!UTF-8!a\0b;!@InstallEnd@!", 37),
         SfxConfigSearch::Unterminated, ""},
        {"a start past the module's scan", std::string(kSfxConfigScanLimit, 'x') + ours, SfxConfigSearch::NoStart, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [search, block] = FindSfxConfig(c.file);
        EXPECT_EQ(search, c.search);
        EXPECT_EQ(block.body, c.body);
    }
}

// Pairs, not lines; keys exactly as the module compares them; its escapes and comments.
TEST(SfxConfig, ReadsPairsAsTheModuleDoes)
{
    const struct {
        const char* name;
        std::string body;
        std::optional<SfxConfigPairs> pairs;
    } cases[] = {
        {"two pairs on one line", "InstallPath=\"x\" ExecuteFile=\"evil.bat\"",
         SfxConfigPairs{{"InstallPath", "x"}, {"ExecuteFile", "evil.bat"}}},
        {"blanks and line ends around =", "\r\n Key \t=\r\n \"v\"", SfxConfigPairs{{"Key", "v"}}},
        {"a comment to the line's end", "; ExecuteFile=\"a\"\nKey=\"v\" ;x=\"y\"", SfxConfigPairs{{"Key", "v"}}},
        {"a comment between = and the value", "Key= ;c\n\"v\"", SfxConfigPairs{{"Key", "v"}}},
        {"escapes", "Key=\"a\\\"b\\\\c\\nd\\te\\q\"", SfxConfigPairs{{"Key", "a\"b\\c\nd\te\\q"}}},
        {"a line end inside a value", "Key=\"a\r\nb\"", SfxConfigPairs{{"Key", "a\r\nb"}}},
        {"a key with odd characters", "K;\"ey=\"v\"", SfxConfigPairs{{"K;\"ey", "v"}}},
        {"empty", "\r\n", SfxConfigPairs{}},
        {"no value", "Key=", std::nullopt},
        {"no quotes", "Key=v", std::nullopt},
        {"no =", "Key \"v\"", std::nullopt},
        {"an open value", "Key=\"v", std::nullopt},
        {"a backslash at the end", "Key=\"v\\", std::nullopt},
        {"= without a key", "=\"v\"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseSfxConfig(c.body), c.pairs);
    }
    const SfxConfigPairs pairs{{"EXECUTEFILE", "setup.vbs"}, {"ExecuteFile", "first"}, {"ExecuteFile", "second"}};
    EXPECT_EQ(SfxConfigValue(pairs, "ExecuteFile"), "first");
    EXPECT_EQ(SfxConfigValue(pairs, "executefile"), std::nullopt);
}

}  // namespace
