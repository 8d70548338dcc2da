#include "app/views/connection/connections_model.h"
#include "tests/views_live/live_test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace brisel {
namespace {

using test::connection;

// A plain list view over the model, as the connections view lays it out:
// rows of one height, scrolled and with a current row.
class ListOverModel {
  public:
    explicit ListOverModel(ConnectionsModel* model) {
        QQmlComponent component(&engine_);
        component.setData(QByteArrayLiteral("import QtQuick\n"
                                            "ListView { width: 200; height: 200;\n"
                                            "  delegate: Item { width: 200; height: 20 } }\n"),
                          QUrl());
        object_.reset(component.create());
        list_ = qobject_cast<QQuickItem*>(object_.get());
        if (list_ == nullptr) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        list_->setParentItem(window_.contentItem());
        list_->setProperty("model", QVariant::fromValue<QObject*>(model));
        layout();
    }
    bool valid() const { return list_ != nullptr; }
    QQuickItem* list() const { return list_; }
    void layout() { QMetaObject::invokeMethod(list_, "forceLayout"); }
    void scrollTo(double y) {
        list_->setProperty("contentY", y);
        layout();
    }
    int currentIndex() const { return list_->property("currentIndex").toInt(); }
    void setCurrentIndex(int row) { list_->setProperty("currentIndex", row); }
    // The row drawn at the top edge.
    int topRow() const {
        int row = -1;
        const double y = list_->property("contentY").toDouble() + 1;
        QMetaObject::invokeMethod(list_, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, 10.0),
                                  Q_ARG(qreal, y));
        return row;
    }

  private:
    QQmlEngine engine_;
    QQuickWindow window_;
    std::unique_ptr<QObject> object_;
    QQuickItem* list_ = nullptr;
};

QString idAt(const ConnectionsModel& model, int row) {
    return model.data(model.index(row), ConnectionsModel::IdRole).toString();
}

TEST(ConnectionsViewTest, ChurnKeepsTheCurrentRowAndTheScrollPosition) {
    ConnectionsModel model;
    test::ModelWatch watch(&model);
    std::vector<TrackerInfo> list;
    for (int i = 0; i < 200; ++i) list.push_back(connection("c" + std::to_string(i)));
    int nextId = 200;
    model.apply(list, {});
    ListOverModel view(&model);
    ASSERT_TRUE(view.valid());
    view.scrollTo(95 * 20);
    view.setCurrentIndex(100);
    view.layout();
    ASSERT_EQ(idAt(model, view.topRow()), QStringLiteral("c95"));
    const QString top = QStringLiteral("c95");
    const QString current = QStringLiteral("c100");

    std::mt19937 random(11);
    for (int poll = 0; poll < 100; ++poll) {
        // Entries come and go everywhere, above the shown rows too; the two
        // watched ones stay open. Byte counts move.
        std::erase_if(list, [&](const TrackerInfo& info) {
            const QString id = QString::fromStdString(info.id);
            return id != top && id != current && random() % 10 == 0;
        });
        const int added = static_cast<int>(random() % 40);
        for (int k = 0; k < added; ++k) {
            const auto at = random() % (list.size() + 1);
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at),
                        connection("c" + std::to_string(nextId++)));
        }
        for (auto& info : list) {
            if (random() % 3 == 0) info.download += 100;
        }
        model.apply(list, {});
        view.layout();
        ASSERT_EQ(idAt(model, view.currentIndex()), current) << "poll " << poll;
        // The list does not jump: it stays where it was scrolled, and the
        // row at its top then is still in view (a row opened just before it
        // may show above it).
        ASSERT_EQ(view.list()->property("contentY").toDouble(), 95 * 20) << "poll " << poll;
        const int shown = model.rowOf(top) - view.topRow();
        ASSERT_TRUE(shown >= 0 && shown < 10) << "poll " << poll << ": " << shown;
    }
    EXPECT_EQ(watch.resets(), 0);
}

}  // namespace
}  // namespace brisel
