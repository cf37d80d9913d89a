#pragma once

#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {

// A picture of a program's real window, grabbed as the offscreen platform draws it, for the
// README. With UPDATE_SCREENSHOTS=<folder> set it is written there as "<name>.png" (the
// pictures in docs/ are made so, with the folder docs/); otherwise only the grab is checked.
inline void TakeScreenshot(QWidget& window, const std::string& name)
{
    const QPixmap picture = window.grab();
    ASSERT_FALSE(picture.isNull()) << name;
    EXPECT_EQ(picture.size() / picture.devicePixelRatio(), window.size()) << name;
    const char* folder = std::getenv("UPDATE_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0')
        return;
    const std::filesystem::path file = std::filesystem::path(folder) / (name + ".png");
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG")) << file;
}

}  // namespace testing_support
