#pragma once

// The edit-profile sheet's Upload button as a test presses it: returns once
// the picked file is pending on the form.

#include "app/views/profiles/profile_editors.h"
#include "tests/support/task_await.h"

#include <QObject>

#include <gtest/gtest.h>

namespace brisel::test {

inline void upload(EditProfileForm& form) {
    int changes = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&form, &EditProfileForm::fileInfoChanged, [&changes] { ++changes; });
    form.upload();
    EXPECT_TRUE(waitFor([&] { return changes > 0; }, std::chrono::seconds(20)));
    QObject::disconnect(counting);
}

}  // namespace brisel::test
