#include "app/widgets/dialogs/field_check.h"
#include "app/widgets/editors/entry_list_model.h"
#include "app/widgets/menus/popup_placement.h"
#include "app/widgets/reorder/reorder_rules.h"
#include "app/widgets/rows/item_rules.h"
#include "app/widgets/wrappers/wrapper_rules.h"
#include "tests/support/model_check.h"

#include <QJSEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace brisel {
namespace {

TEST(RowRules, PositionOfEachRowInItsGroup) {
    using P = ItemPositions;
    struct Row {
        int index, count;
        P::Value want;
    };
    const Row rows[] = {{0, 1, P::startAndEnd}, {0, 2, P::start},  {1, 2, P::end},
                        {0, 3, P::start},       {1, 3, P::middle}, {2, 3, P::end},
                        {-1, 3, P::none},       {3, 3, P::none},   {0, 0, P::none}};
    for (const Row& r : rows) EXPECT_EQ(itemPosition(r.index, r.count), r.want) << r.index << "/" << r.count;
}

TEST(RowRules, DividerAndHeader) {
    RowRules rules;
    using P = ItemPositions;
    struct Row {
        int position;
        bool invalid, proxy, want;
    };
    const Row rows[] = {{P::None, false, false, true},         {P::Start, false, false, true},
                        {P::Middle, false, false, true},       {P::End, false, false, false},
                        {P::StartAndEnd, false, false, false}, {P::Start, true, false, false},
                        {P::Middle, false, true, false}};
    for (const Row& r : rows)
        EXPECT_EQ(rules.showsDivider(r.position, r.invalid, r.proxy), r.want) << r.position;
    EXPECT_FALSE(rules.showsHeader(QStringLiteral("DNS"), 0));
    EXPECT_FALSE(rules.showsHeader(QString(), 2));
    EXPECT_TRUE(rules.showsHeader(QStringLiteral("DNS"), 1));
    EXPECT_EQ(openRowMode(true), 0);
    EXPECT_EQ(openRowMode(false), 1);
}

TEST(FieldCheck, InputDialogButtonsByResetValue) {
    struct Row {
        QString value;
        std::optional<QString> reset;
        InputFirstAction want;
    };
    const Row rows[] = {{QStringLiteral("a"), std::nullopt, InputFirstAction::Cancel},
                        {QStringLiteral("a"), QStringLiteral("a"), InputFirstAction::Cancel},
                        {QStringLiteral("a"), QStringLiteral("b"), InputFirstAction::Reset},
                        {QString(), QString(), InputFirstAction::Cancel},
                        {QStringLiteral(" a"), QStringLiteral("a"), InputFirstAction::Reset}};
    for (const Row& r : rows) EXPECT_EQ(inputFirstAction(r.value, r.reset), r.want) << r.value.toStdString();
    DialogRules rules;
    EXPECT_FALSE(rules.showsReset(QStringLiteral("a"), QVariant()));
    EXPECT_TRUE(rules.showsReset(QStringLiteral("a"), QStringLiteral("b")));
}

TEST(FieldCheck, EmptyAndUniqueChecks) {
    EXPECT_EQ(emptyFieldError(QString(), QStringLiteral("value")), QStringLiteral("Value cannot be empty"));
    EXPECT_EQ(emptyFieldError(QString(), QStringLiteral("key")), QStringLiteral("Key cannot be empty"));
    EXPECT_TRUE(
        emptyFieldError(QStringLiteral("   "), QStringLiteral("key")).isEmpty());  // blanks are not empty
    EXPECT_TRUE(emptyFieldError(QString(), QString()).isEmpty());

    const QStringList taken{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(uniqueFieldError(taken, QStringLiteral("a"), std::nullopt, QStringLiteral("value")),
              QStringLiteral("Current Value already exists"));
    EXPECT_TRUE(
        uniqueFieldError(taken, QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("value")).isEmpty());
    EXPECT_FALSE(
        uniqueFieldError(taken, QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("key")).isEmpty());
    EXPECT_TRUE(uniqueFieldError(taken, QStringLiteral("c"), std::nullopt, QStringLiteral("key")).isEmpty());
}

TEST(FieldCheck, FieldRunsTheCallersCheckBeforeTheEmptyCheck) {
    UniqueValidator unique(QStringList{QStringLiteral("x")}, std::nullopt, QStringLiteral("key"));
    DialogField field;
    field.setEmptyNameKey(QStringLiteral("key"));
    EXPECT_FALSE(field.errorShown());
    EXPECT_EQ(field.shownError(), QString());
    EXPECT_FALSE(field.validate());  // empty
    EXPECT_EQ(field.shownError(), QStringLiteral("Key cannot be empty"));
    field.setValidator(QVariant::fromValue<QObject*>(&unique));
    field.setText(QStringLiteral("x"));
    EXPECT_EQ(field.error(), QStringLiteral("Current Key already exists"));
    field.setText(QStringLiteral(" "));
    EXPECT_TRUE(field.validate());

    // A function check: its text comes first, even for an empty text.
    QJSEngine engine;
    field.setValidator(QVariant::fromValue(engine.evaluate(QStringLiteral("(t => 'refused: ' + t.length)"))));
    field.setText(QString());
    EXPECT_EQ(field.error(), QStringLiteral("refused: 0"));
    EXPECT_EQ(field.limited(QStringLiteral("abcdef"), 4), QStringLiteral("abcd"));
    EXPECT_EQ(field.limited(QStringLiteral("abcdef"), -1), QStringLiteral("abcdef"));
}

TEST(FieldCheck, ErrorShowsAfterTheUserEdits) {
    DialogField field;
    field.setEmptyNameKey(QStringLiteral("value"));
    QSignalSpy changed(&field, &DialogField::errorChanged);
    field.edit(QStringLiteral("a"));
    EXPECT_TRUE(field.errorShown());
    field.edit(QString());
    EXPECT_EQ(field.shownError(), QStringLiteral("Value cannot be empty"));
    EXPECT_GE(changed.count(), 2);
}

// ---------------------------------------------------------------------------

QVariantList pairs(std::initializer_list<std::pair<const char*, const char*>> list) {
    QVariantList out;
    for (const auto& [k, v] : list) {
        out.push_back(QVariantMap{{QStringLiteral("key"), QString::fromUtf8(k)},
                                  {QStringLiteral("value"), QString::fromUtf8(v)}});
    }
    return out;
}

QStringList ids(const EntryListModel& model) {
    QStringList out;
    for (const EditorEntry& e : model.entries()) out.push_back(e.id);
    return out;
}

TEST(EntryListModel, RepeatedTextsAreRowsOfTheirOwn) {
    EntryListModel model;
    test::ModelCheck check(&model);
    model.open({QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_EQ(model.count(), 3);
    const QStringList rowIds = ids(model);
    EXPECT_NE(rowIds[0], rowIds[1]);
    model.toggleSelected(rowIds[1]);
    EXPECT_EQ(model.selectedCount(), 1);
    EXPECT_FALSE(model.data(model.index(0), EntryListModel::SelectedRole).toBool());
    EXPECT_TRUE(model.data(model.index(1), EntryListModel::SelectedRole).toBool());
    model.removeSelected();
    EXPECT_EQ(model.texts(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(ids(model).first(), rowIds[0]);
    EXPECT_FALSE(model.editing());
}

TEST(EntryListModel, ListChangesAndRestoreHideTheReset) {
    EntryListModel model;
    test::ModelCheck check(&model);
    model.open({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_FALSE(model.modified());
    QSignalSpy modified(&model, &EntryListModel::modifiedChanged);
    model.apply(QString(), QStringLiteral("c"));
    EXPECT_TRUE(model.modified());
    const QString cId = ids(model).last();
    model.toggleSelected(cId);
    model.removeSelected();
    EXPECT_FALSE(model.modified());  // texts compare by content
    model.apply(ids(model).first(), QStringLiteral("z"));
    EXPECT_TRUE(model.modified());
    model.apply(ids(model).first(), QStringLiteral("a"));
    EXPECT_FALSE(model.modified());
    EXPECT_EQ(modified.count(), 4);
    // Editing without a change keeps the row in place.
    const QStringList before = ids(model);
    model.apply(before[1], QStringLiteral("b"));
    EXPECT_EQ(ids(model), before);
    EXPECT_EQ(model.texts(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Nothing from a dismissed dialog.
    model.apply(QString(), QVariant());
    EXPECT_EQ(model.count(), 2);
}

TEST(EntryListModel, PairsCompareByIdentityButOrderRestores) {
    EntryListModel model;
    model.setIsMap(true);
    test::ModelCheck check(&model);
    model.open(pairs({{"a.com", "1.1.1.1"}, {"b.com", "2.2.2.2"}}));
    EXPECT_FALSE(model.modified());
    ASSERT_TRUE(model.move(0, 1));
    EXPECT_TRUE(model.modified());
    ASSERT_TRUE(model.move(1, 0));
    EXPECT_FALSE(model.modified());  // dragged back into its order
    const QString first = ids(model).first();
    model.apply(first, QVariantMap{{QStringLiteral("key"), QStringLiteral("x.com")},
                                   {QStringLiteral("value"), QStringLiteral("9")}});
    model.apply(ids(model).first(), QVariantMap{{QStringLiteral("key"), QStringLiteral("a.com")},
                                                {QStringLiteral("value"), QStringLiteral("1.1.1.1")}});
    EXPECT_TRUE(model.modified());  // the same key and value, but a new pair
    EXPECT_EQ(model.result(), pairs({{"a.com", "1.1.1.1"}, {"b.com", "2.2.2.2"}}));
    model.reset();
    EXPECT_FALSE(model.modified());
}

TEST(EntryListModel, SelectAllTogglesAndBackClearsFirst) {
    EntryListModel model;
    test::ModelCheck check(&model);
    model.open({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    model.toggleSelected(ids(model)[1]);
    model.selectAll();
    EXPECT_EQ(model.selectedCount(), 3);
    model.selectAll();
    EXPECT_EQ(model.selectedCount(), 0);
    model.toggleSelected(ids(model)[0]);
    model.toggleSelected(ids(model)[2]);
    EXPECT_TRUE(model.back());
    EXPECT_EQ(model.selectedCount(), 0);
    EXPECT_FALSE(model.back());
    EXPECT_EQ(model.result(), (QVariantList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    model.toggleSelected(ids(model)[0]);
    model.toggleSelected(ids(model)[2]);
    model.removeSelected();
    EXPECT_EQ(model.texts(), QStringList{QStringLiteral("b")});
    EXPECT_EQ(model.data(model.index(0), EntryListModel::PositionRole).toInt(), ItemPositions::StartAndEnd);
}

TEST(EntryListModel, UniqueCheckKnowsTheEditedRow) {
    EntryListModel model;
    model.open({QStringLiteral("a"), QStringLiteral("b")});
    UniqueValidator* adding = model.uniqueValidator(QString());
    EXPECT_FALSE(adding->check(QStringLiteral("a")).isEmpty());
    UniqueValidator* editing = model.uniqueValidator(ids(model)[0]);
    EXPECT_TRUE(editing->check(QStringLiteral("a")).isEmpty());
    EXPECT_FALSE(editing->check(QStringLiteral("b")).isEmpty());
    EXPECT_TRUE(editing->check(QStringLiteral("c")).isEmpty());
}

TEST(EntryListModel, MovesOfAHundredRowsKeepTheModelSound) {
    EntryListModel model;
    test::ModelCheck check(&model);
    QVariantList rows;
    for (int i = 0; i < 200; ++i) rows.push_back(QStringLiteral("row %1").arg(i));
    model.open(rows);
    ASSERT_TRUE(model.move(199, 0));
    EXPECT_EQ(model.texts().first(), QStringLiteral("row 199"));
    EXPECT_EQ(model.texts().at(1), QStringLiteral("row 0"));
    ASSERT_TRUE(model.move(0, 199));
    EXPECT_EQ(model.texts().last(), QStringLiteral("row 199"));
    EXPECT_FALSE(model.move(0, 200));
    EXPECT_FALSE(model.move(-1, 0));
    EXPECT_TRUE(model.move(5, 5));
    EXPECT_EQ(model.data(model.index(0), EntryListModel::PositionRole).toInt(), ItemPositions::Start);
    EXPECT_EQ(model.data(model.index(199), EntryListModel::PositionRole).toInt(), ItemPositions::End);
}

// ---------------------------------------------------------------------------

TEST(PopupPlacement, KeepsTheMarginAndOpensLeftAndDown) {
    struct Row {
        const char* name;
        QSizeF area, popup;
        QPointF anchor;
        QRectF want;
    };
    const Row rows[] = {
        {"room", {800, 600}, {200, 100}, {400, 100}, {200, 100, 200, 100}},
        {"near the left edge", {800, 600}, {200, 100}, {100, 100}, {0, 100, 200, 100}},
        {"near the right edge", {800, 600}, {200, 100}, {900, 100}, {584, 100, 200, 100}},
        {"near the bottom", {800, 600}, {200, 100}, {400, 550}, {200, 484, 200, 100}},
        {"above the top", {800, 600}, {200, 100}, {400, -8}, {200, 0, 200, 100}},
        {"wider than the area", {300, 600}, {400, 100}, {250, 40}, {0, 40, 284, 100}},
        {"taller than the area", {800, 200}, {200, 400}, {400, 40}, {200, 0, 200, 184}},
    };
    for (const Row& r : rows) EXPECT_EQ(placePopup(r.area, r.popup, r.anchor), r.want) << r.name;
    PopupGeometry geometry;
    // A 48-pixel button at (700, 20): right edge 748, 8 above the button.
    EXPECT_EQ(geometry.place(800, 600, 200, 100, 700, 20), QRectF(548, 12, 200, 100));
    // After the window narrows, the same target keeps the margin.
    EXPECT_EQ(geometry.place(600, 600, 200, 100, 560, 20), QRectF(384, 12, 200, 100));
}

TEST(PopupMenuRules, DisabledAndSubMenus) {
    QJSEngine engine;
    PopupMenuRules rules;
    const QJSValue plain = engine.evaluate(QStringLiteral("({label: 'a'})"));
    const QJSValue action = engine.evaluate(QStringLiteral("({label: 'a', onPressed: () => 1})"));
    const QJSValue sub = engine.evaluate(QStringLiteral("({label: 'a', subItems: [{label: 'b'}]})"));
    const QJSValue emptySub = engine.evaluate(QStringLiteral("({label: 'a', subItems: []})"));
    EXPECT_FALSE(rules.isEnabled(plain));
    EXPECT_TRUE(rules.isEnabled(action));
    EXPECT_TRUE(rules.isEnabled(sub));
    EXPECT_FALSE(rules.isEnabled(emptySub));
    EXPECT_TRUE(rules.hasSubItems(sub));
    EXPECT_EQ(rules.subItems(sub).property(QStringLiteral("length")).toInt(), 1);
}

TEST(ReorderRules, EdgeScrollAndKeyboardMoves) {
    EXPECT_EQ(autoScrollStep(200, 400), 0);
    EXPECT_LT(autoScrollStep(10, 400), 0);
    EXPECT_GT(autoScrollStep(390, 400), 0);
    EXPECT_DOUBLE_EQ(autoScrollStep(-20, 400), -kAutoScrollMaxStep);
    EXPECT_DOUBLE_EQ(autoScrollStep(420, 400), kAutoScrollMaxStep);
    EXPECT_LT(autoScrollStep(40, 400), 0);
    EXPECT_GT(autoScrollStep(40, 400), autoScrollStep(10, 400));  // slower away from the edge
    EXPECT_EQ(autoScrollStep(10, 0), 0);
    EXPECT_EQ(dropIndex(-5, 50, 0, 10), 0);
    EXPECT_EQ(dropIndex(75, 50, 0, 10), 1);
    EXPECT_EQ(dropIndex(5000, 50, 0, 10), 9);
    EXPECT_EQ(dropIndex(10, 50, 0, 0), -1);
    ReorderRules rules;
    EXPECT_EQ(rules.keyboardTarget(0, -1, 3), -1);
    EXPECT_EQ(rules.keyboardTarget(0, 1, 3), 1);
    EXPECT_EQ(rules.keyboardTarget(2, 1, 3), -1);
    EXPECT_EQ(rules.keyboardTarget(-1, 1, 3), -1);
}

TEST(WrapperRules, DismissTimings) {
    using E = DismissEffects;
    struct Row {
        int effect;
        double t;  // of 400 ms
        double slide, opacity, height;
    };
    const Row rows[] = {
        {E::Normal, 0.0, 0.0, 1.0, 1.0}, {E::Normal, 0.3, -1, 1.0, 1.0},  // collapse begins at 120 ms
        {E::Normal, 1.0, 1.0, 1.0, 0.0}, {E::Resize, 0.0, 0.0, 1.0, 1.0},
        {E::Resize, 0.2, 0.0, -1, 1.0},  {E::Resize, 0.6, 0.0, 0.0, -1},  // invisible at 240 ms
        {E::Resize, 1.0, 0.0, 0.0, 0.0},
    };
    for (const Row& r : rows) {
        const DismissFrame f = dismissFrame(r.effect, r.t);
        if (r.slide >= 0) EXPECT_DOUBLE_EQ(f.slide, r.slide) << r.effect << " " << r.t;
        if (r.opacity >= 0) EXPECT_DOUBLE_EQ(f.opacity, r.opacity) << r.effect << " " << r.t;
        if (r.height >= 0) EXPECT_DOUBLE_EQ(f.heightFactor, r.height) << r.effect << " " << r.t;
    }
    EXPECT_GT(dismissFrame(E::Normal, 0.3).slide, 0.3);  // the standard curve runs ahead
    EXPECT_LT(dismissFrame(E::Normal, 0.5).heightFactor, 1.0);
    EXPECT_GT(dismissFrame(E::Resize, 0.5).heightFactor, 0.0);
    EXPECT_DOUBLE_EQ(curvedInterval(0.5, 0.5, 0.5), 1.0);
}

TEST(WrapperRules, SameEntriesElementByElement) {
    WrapperRules rules;
    const QVariantList a{1, 2, 3};
    EXPECT_TRUE(rules.sameEntries(a, QVariantList{1, 2, 3}));
    EXPECT_FALSE(rules.sameEntries(a, QVariantList{1, 2, 3, 4}));
    EXPECT_FALSE(rules.sameEntries(a, QVariantList{1, 3, 2}));
    EXPECT_FALSE(rules.sameEntries(QVariant(), a));
}

}  // namespace
}  // namespace brisel
