// The file dialog's filter string, parsed into (label, pattern) pairs.
#include "CFileDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Each case pairs a filter with the (label, pattern) pairs ParseFilter should give. Text after the
// double bar is ignored, a trailing label without a pattern gives no pair, and an empty or null
// filter gives none.
TEST(FileDialogFilterTest, FilterStringIsReadUpToTheDoubleBar) {
    struct Case {
        const char* filter;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const Case cases[] = {
        {"Fichiers txt(*.txt)|*.txt||)", {{"Fichiers txt(*.txt)", "*.txt"}}},
        {"Texte|*.txt;*.asc|Tout|*||", {{"Texte", "*.txt;*.asc"}, {"Tout", "*"}}},
        {"Texte|*.txt", {{"Texte", "*.txt"}}},
        {"Texte|", {}},
        {"", {}},
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        // A null filter is traced as "(null)" because the trace needs a string. The trace names
        // the failing case in gtest's output.
        SCOPED_TRACE(c.filter ? c.filter : "(null)");
        std::vector<std::pair<std::string, std::string>> got;
        // Labels and patterns are turned into std::string so the whole list compares against the
        // expected vector in one EXPECT_EQ.
        for (const FILTERSPEC& f : CFileDialog::ParseFilter(c.filter))
            got.emplace_back(f.label.Str(), f.pattern.Str());
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
