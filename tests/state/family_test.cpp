/*
 * Checks keyed sets of cells, where watching a key returns a shared handle to that key's member.
 * Members are created on watch and dropped with their last handle, unless the family is built with
 * true as its third argument. Peeking looks a member up without keeping it. The last case drives
 * the same families through CellHandle, which picks its member from a family pointer and a key
 * given as text.
 */
#include "app/state/family.h"

#include "app/enum/enum.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace brisel {
namespace {

// The generic key parameter lets one factory serve both string and LoadingTag families. Members
// start false, so a true value shows that an earlier member is still the one in use.
auto boolMembers() {
    return [](const QString& name, const auto&) { return std::make_unique<Cell<bool>>(name, false); };
}

TEST(Family, EqualKeysReachOneMemberNamedAfterFamilyAndKey) {
    Family<std::string, Cell<bool>> updating("isUpdatingProvider", boolMembers());
    auto a = updating.watch("profile_1");
    auto b = updating.watch("profile_1");
    auto c = updating.watch("provider_x");
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    EXPECT_EQ(a->name(), "isUpdatingProvider(profile_1)");

    Family<LoadingTag, Cell<bool>> loading("loadingProvider", boolMembers(), true);
    EXPECT_EQ(loading.watch(LoadingTag::backup_restore)->name(), "loadingProvider(backup_restore)");
}

TEST(Family, MemberLivesWhileAHandleLivesAndStartsAfreshAfter) {
    Family<std::string, Cell<bool>> updating("isUpdatingProvider", boolMembers());
    auto handle = updating.watch("profile_1");
    handle->set(true);
    auto second = updating.watch("profile_1");
    handle.reset();
    EXPECT_TRUE(updating.peek("profile_1")->value());  // one handle still holds it

    second.reset();
    EXPECT_EQ(updating.peek("profile_1"), nullptr);
    EXPECT_EQ(updating.liveCount(), 0u);
    EXPECT_FALSE(updating.watch("profile_1")->value());
}

TEST(Family, KeptAliveMembersOutliveTheirHandles) {
    Family<LoadingTag, Cell<bool>> loading("loadingProvider", boolMembers(), true);
    // The temporary handle dies at the end of this statement, leaving the keep-alive flag as the
    // reason the member and its true value survive.
    loading.watch(LoadingTag::profiles)->set(true);
    ASSERT_NE(loading.peek(LoadingTag::profiles), nullptr);
    EXPECT_TRUE(loading.watch(LoadingTag::profiles)->value());
}

TEST(Family, HandleMayOutliveTheFamily) {
    std::shared_ptr<Cell<bool>> handle;
    {
        Family<std::string, Cell<bool>> items("itemProvider", boolMembers());
        handle = items.watch("scripts");
    }
    // The family is already destroyed here, so the handle alone must keep the cell usable.
    EXPECT_TRUE(handle->set(true));
}

TEST(CellHandle, HoldsTheMemberOfItsKeyAndFollowsItsValue) {
    Family<LoadingTag, Cell<bool>> loading("loadingProvider", boolMembers());
    CellHandle qmlHandle;
    QSignalSpy valueSpy(&qmlHandle, &CellHandle::valueChanged);
    // The handle is given the family's address, so the family is declared first and is destroyed
    // last.
    qmlHandle.setFamily(&loading);
    qmlHandle.setKey(QStringLiteral("proxies"));
    ASSERT_NE(qmlHandle.cell(), nullptr);
    EXPECT_EQ(qmlHandle.cell()->name(), "loadingProvider(proxies)");
    EXPECT_EQ(loading.liveCount(), 1u);

    // Setting the family and key may already have signalled; clearing leaves just the change made
    // through the second handle.
    valueSpy.clear();
    loading.watch(LoadingTag::proxies)->set(true);
    EXPECT_EQ(valueSpy.count(), 1);
    EXPECT_TRUE(qmlHandle.value().toBool());

    // Text that names no tag must give a null cell and also release the member held for the
    // previous key.
    qmlHandle.setKey(QStringLiteral("not a tag"));
    EXPECT_EQ(qmlHandle.cell(), nullptr);
    EXPECT_EQ(loading.liveCount(), 0u);  // the member went with its last handle
}

}  // namespace
}  // namespace brisel
