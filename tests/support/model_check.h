#pragma once

// Checks a list model while a test drives it: QAbstractItemModelTester in
// fatal mode watches every signal the model sends and aborts the test
// program on the first broken rule (row counts, parents, data roles, the
// order of begin/end notifications). Every list model of the views is
// driven under one:
//
//     ModelCheck check(&model);
//     model.setRows(...);            // any change the test makes
//     EXPECT_EQ(model.rowCount(), 3);

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>

#include <memory>

namespace brisel::test {

class ModelCheck {
  public:
    explicit ModelCheck(QAbstractItemModel* model)
        : tester_(std::make_unique<QAbstractItemModelTester>(
              model, QAbstractItemModelTester::FailureReportingMode::Fatal)) {}

  private:
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

}  // namespace brisel::test
