// The main of every Qt test program: offscreen unless a platform is asked for, a throw-away HOME
// (Qt's file dialog writes its history there, and nothing else may), one QApplication and the
// one application object. At the end every window must be gone and HOME hold nothing but that
// history file.
#pragma once

#include "TestApp.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zentrope_test {

class NothingLeftBehind : public ::testing::Environment {
public:
    explicit NothingLeftBehind(std::filesystem::path home) : m_home(std::move(home)) {}
    void TearDown() override {
        for (const QWidget* w : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(w->isVisible()) << "a window was left open: " << w->metaObject()->className();
        }
        const auto allowed = m_home / ".config" / "QtProject.conf";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_home)) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(entry.path(), allowed) << "a file was written: " << entry.path();
            }
        }
    }

private:
    std::filesystem::path m_home;
};

// homePrefix names the temporary HOME, e.g. "zentrope-qt-home".
inline int RunQtTests(int argc, char** argv, const char* homePrefix) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string home =
        (std::filesystem::temp_directory_path() / (std::string(homePrefix) + "-XXXXXX")).string();
    if (!mkdtemp(home.data())) return 1;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    // fontconfig may refresh its cache under the cache home: keep that out of the HOME we check.
    std::string cache;
    if (!std::getenv("XDG_CACHE_HOME")) {
        cache = (std::filesystem::temp_directory_path() / (std::string(homePrefix) + "-cache-XXXXXX")).string();
        if (!mkdtemp(cache.data())) return 1;
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    }

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new NothingLeftBehind(home));
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        TestApp application;
        result = RUN_ALL_TESTS();
    }
    std::filesystem::remove_all(home);
    if (!cache.empty()) std::filesystem::remove_all(cache);
    return result;
}

}  // namespace zentrope_test
