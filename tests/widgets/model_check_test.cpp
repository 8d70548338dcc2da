#include "tests/support/model_check.h"

#include <QStringListModel>

#include <gtest/gtest.h>

namespace brisel {
namespace {

// The helper watches a model through inserts, moves and removals.
TEST(ModelCheck, WatchesAModelWhileATestDrivesIt) {
    QStringListModel model;
    test::ModelCheck check(&model);
    model.setStringList({"a", "b", "c"});
    model.insertRows(1, 2);
    model.moveRows({}, 0, 1, {}, 4);
    model.removeRows(0, 2);
    EXPECT_EQ(model.rowCount(), 3);
}

}  // namespace
}  // namespace brisel
