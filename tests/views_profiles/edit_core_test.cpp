// The edit-profile form against the stand-in core: the core judges an edited
// text and an uploaded file; with the core gone the editor stays open with
// the failure shown.

#include "app/store/global_state.h"
#include "app/views/profiles/profile_editors.h"
#include "tests/actions/core_fixture.h"
#include "tests/support/scripted_dialog_host.h"
#include "tests/support/task_await.h"
#include "tests/views_profiles/upload_wait.h"

#include <QFile>

#include <gtest/gtest.h>

namespace brisel {
namespace {

class EditCoreTest : public test::CoreFixture {};

TEST_F(EditCoreTest, TheCoreJudgesTheEditedTextAndTheUploadedFile) {
    test::ScriptedDialogHost dialogs(GlobalState::instance().dialogs());
    std::vector<Profile> put;
    std::optional<QByteArray> picked;
    EditProfileForm::Hooks hooks;
    hooks.putProfile = [&put](Profile p) { put.push_back(p); };
    hooks.pickFile = [&picked]() -> QCoro::Task<std::optional<QByteArray>> { co_return picked; };
    hooks.onClosed = [] {};
    EditProfileForm form;
    form.setHooks(hooks);
    Profile profile = Profile::normal("Edited");
    form.open(profile);

    // The editor's Save: refused with the core's message, then accepted.
    dialogs.push(true);
    EXPECT_FALSE(test::await(form.handleSaveEdit(QStringLiteral("proxies: [\n"))).has_value());
    ASSERT_EQ(dialogs.seen().size(), 1u);
    EXPECT_FALSE(dialogs.seen()[0].message.isEmpty());
    const QString valid = QString::fromUtf8(test::kSmallProfile);
    EXPECT_EQ(test::await(form.handleSaveEdit(valid)), valid);

    // An uploaded file the core refuses: nothing stored, the error shown.
    picked = QByteArray("proxies: [\n");
    test::upload(form);
    dialogs.push(true);
    EXPECT_FALSE(test::await(form.confirm()));
    EXPECT_TRUE(put.empty());
    EXPECT_EQ(dialogs.seen().size(), 2u);

    // A valid one replaces the profile's file.
    picked = QByteArray(test::kSmallProfile);
    test::upload(form);
    EXPECT_TRUE(test::await(form.confirm()));
    ASSERT_EQ(put.size(), 1u);
    QFile file(appPath().getProfilePath(profile.id));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(test::kSmallProfile));

    // The core gone: the check fails, the editor stays with the failure shown.
    test::await(coreController().close());
    dialogs.push(true);
    EXPECT_FALSE(test::await(form.handleSaveEdit(valid)).has_value());
    EXPECT_EQ(dialogs.seen().size(), 3u);
}

}  // namespace
}  // namespace brisel
