// Names a shell or a careless path handler would trip on. The path goes to open() as its bytes
// and nowhere else: each of these opens and plays, and nothing else appears in the folder.
#include "FaultFixture.h"

#include <ostream>

#include <filesystem>
#include <set>

namespace {

const char kAnimation[] = "--------\nA\nB\n--------\nC\nD\n";

struct NameRow {
    const char* test;
    const char* name;
};

const NameRow kRows[] = {
    {"Spaces", "my  animation .txt"},
    {"Quotes", "it's \"quoted\" `too`.txt"},
    {"Newline", "first line\nsecond line.txt"},
    {"NonAsciiLetters", "\xC3\xA9t\xC3\xA9 \xC3\xBC\xC3\xB1\xC3\xAE \xE6\x97\xA5\xE6\x9C\xAC.txt"},
    {"Latin1Bytes", "caf\xE9.txt"},  // not UTF-8: a file system name is bytes
    {"ShellSyntax", "$(touch injected); `touch injected` | > injected &.txt"},
    {"Wildcards", "*?[a-z].txt"},
    {"LeadingDash", "-rf --help.txt"},
    {"Backslashes", "back\\slash\\.txt"},
};

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

void PrintTo(const NameRow& row, std::ostream* os) {
    *os << row.test;
}

class PathNameTest : public FaultTest, public ::testing::WithParamInterface<NameRow> {};

TEST_P(PathNameTest, OpensAndPlays) {
    const std::string path = dir.Write(GetParam().name, kAnimation);
    const std::set<std::string> before = Names(dir.Path());

    Choose(path);
    ASSERT_TRUE(dlg.m_bFileOpen);
    EXPECT_EQ(dlg.m_strPath.Str(), path);
    EXPECT_EQ(PathBox(), path);
    EXPECT_EQ(dlg.m_nFrameLines, 2);

    fake.Click(IDC_STEP);
    EXPECT_EQ(Display(), "--------\r\nA\r\nB\r\n");
    fake.Click(IDC_PLAY);
    EXPECT_EQ(PlayToStop(), std::vector<std::string>{"\r\n\r\nC\r\nD\r\n"});
    ExpectStoppedAndClosed();
    EXPECT_EQ(Names(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, PathNameTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<NameRow>& p) { return p.param.test; });

}  // namespace
